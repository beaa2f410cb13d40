// The listings as a command line names them: the rules that the short names and the guide's
// words of the registry (listings/all_listings.hpp) keep, and the listings a given name stands
// for. A check and a lookup; never reads a file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "listings/all_listings.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

// Calls `visit` with each word of a list of words separated by blanks, in order (an empty word
// where two blanks meet or a blank begins the list).
template <class Visit>
constexpr void forEachWord(std::string_view words, Visit visit) {
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        visit(words.substr(0, blank));
        if (blank == std::string_view::npos) return;
        words.remove_prefix(blank + 1);
    }
}

namespace listing_names_detail {

constexpr bool typedAsShown(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!ascii::isLower(c) && c != '-') return false;
    return true;
}

// The listing of that name, or null.
constexpr const NamedListing* findNamed(std::string_view name) {
    for (const NamedListing& named : namedListings)
        if (named.name == name) return &named;
    return nullptr;
}

constexpr bool isListingName(std::string_view name) { return findNamed(name) != nullptr; }

// Whether the words are single blanks apart, each typed as shown and none a listing's name
// (a word names every listing that holds it; a name, one).
constexpr bool wordsKeepTheRules(std::string_view words) {
    bool kept = words.empty() || (words.front() != ' ' && words.back() != ' ');
    forEachWord(words, [&kept](std::string_view word) {
        kept = kept && typedAsShown(word) && !isListingName(word);
    });
    return kept;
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
