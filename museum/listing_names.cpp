// listingsNamed: an exact name first, then every name the given text begins, letter case aside.
#include "museum/listing_names.hpp"

#include <algorithm>
#include <string>

namespace kestrova {

std::vector<const NamedListing*> listingsNamed(std::string_view given) {
    std::string wanted(given);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    std::vector<const NamedListing*> found;
    for (const NamedListing& named : namedListings) {
        if (named.name == wanted) return {&named};
        if (!wanted.empty() && named.name.starts_with(wanted)) found.push_back(&named);
    }
    return found;
}

}  // namespace kestrova
