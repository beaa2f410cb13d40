// matchListingName: a name or word in full, then a prefix of the names, then of the words.
#include "listings/listing_names.hpp"

#include <algorithm>
#include <string>

#include "terminal/ascii.hpp"

namespace kestrova {
namespace {

bool holdsWord(const NamedListing& named, std::string_view word) {
    bool held = false;
    forEachWord(named.guideWords, [&](std::string_view own) { held = held || own == word; });
    return held;
}

// Every listing that holds the guide word.
std::vector<const NamedListing*> holdingWord(std::string_view word) {
    std::vector<const NamedListing*> found;
    for (const NamedListing& named : namedListings)
        if (holdsWord(named, word)) found.push_back(&named);
    return found;
}

}  // namespace

NameMatch matchListingName(std::string_view given) {
    const std::string wanted = ascii::toLower(given);
    if (wanted.empty()) return {};
    if (const NamedListing* named = listing_names_detail::findNamed(wanted)) return {{named}, {}};
    if (std::vector<const NamedListing*> found = holdingWord(wanted); !found.empty())
        return {std::move(found), {}};

    NameMatch byName;
    for (const NamedListing& named : namedListings)
        if (named.name.starts_with(wanted)) {
            byName.listings.push_back(&named);
            byName.candidates.push_back(named.name);
        }
    if (byName.listings.size() == 1) return {std::move(byName.listings), {}};
    if (!byName.listings.empty()) return {{}, std::move(byName.candidates)};

    // The words begun, each once, and the listings they name together.
    std::vector<std::string_view> words;
    for (const NamedListing& named : namedListings)
        forEachWord(named.guideWords, [&](std::string_view word) {
            if (word.starts_with(wanted) &&
                std::find(words.begin(), words.end(), word) == words.end())
                words.push_back(word);
        });
    if (words.empty()) return {};
    const std::vector<const NamedListing*> first = holdingWord(words.front());
    for (std::string_view word : words)
        if (holdingWord(word) != first) return {{}, std::move(words)};
    return {first, {}};
}

}  // namespace kestrova
