// The listings as a command line names them: the rules that the short names and the guide's
// words of the registry (museum/all_listings.hpp) keep, and the listings a given name stands
// for. A check and a lookup; never reads a file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "museum/all_listings.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

// The word of a list of words separated by single blanks at `index`; empty past the last.
constexpr std::string_view wordAt(std::string_view words, std::size_t index) {
    for (; index > 0 && !words.empty(); --index) {
        const std::size_t blank = words.find(' ');
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return words.substr(0, words.find(' '));
}

namespace listing_names_detail {

constexpr bool typedAsShown(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!ascii::isLower(c) && c != '-') return false;
    return true;
}

constexpr bool isListingName(std::string_view name) {
    for (const NamedListing& named : namedListings)
        if (named.name == name) return true;
    return false;
}

// Whether the words are single blanks apart, each typed as shown and none a listing's name
// (a word names every listing that holds it; a name, one).
constexpr bool wordsKeepTheRules(std::string_view words) {
    std::size_t length = 0;
    for (std::size_t k = 0; !wordAt(words, k).empty(); ++k) {
        const std::string_view word = wordAt(words, k);
        if (!typedAsShown(word) || isListingName(word)) return false;
        length += (k > 0 ? 1 : 0) + word.size();
    }
    return length == words.size();
}

}  // namespace listing_names_detail

// Whether no row is in the registry twice (rows are told apart by their name files, which no
// two listings share), the names differ, and every name and guide word keeps the rules above.
constexpr bool everyListingNamedOnce() {
    using namespace listing_names_detail;
    for (std::size_t i = 0; i < namedListings.size(); ++i) {
        const NamedListing& named = namedListings[i];
        if (!typedAsShown(named.name) || !wordsKeepTheRules(named.guideWords)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (named.name == namedListings[j].name ||
                named.def->nameFile == namedListings[j].def->nameFile)
                return false;
    }
    return true;
}
static_assert(everyListingNamedOnce());

// What a name given on a command line stands for. Letter case does not count.
struct NameMatch {
    // The listings named, each once, in the table's order; empty for an unknown or an
    // ambiguous name.
    std::vector<const NamedListing*> listings;
    // For an ambiguous name, the names and words it begins, in the table's order.
    std::vector<std::string_view> candidates;
};

// A listing's name or a guide word given in full stands for what it names. Otherwise the given
// text is a prefix: first of the listings' names (one listing: that one; several: ambiguous),
// and only when it begins none of them, of the guide words (ambiguous when the words it begins
// name different listings).
NameMatch matchListingName(std::string_view given);

}  // namespace kestrova
