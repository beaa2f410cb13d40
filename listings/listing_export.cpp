// loadListing and the word search. The load is the listing engine's own (loadRecords on a
// channel table of its own), so the field rules, the channel checks and every failure are the
// guide's; only the file that failed is noted on the way. The search matches each word looked
// for at the start of a word of a field, never inside one.
#include "listings/listing_export.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "listings/load_records.hpp"
#include "runtime/data_channel.hpp"
#include "runtime/run_time_error.hpp"
#include "terminal/ascii.hpp"
#include "terminal/cp437.hpp"

namespace kestrova {
namespace {

bool isWordByte(char c) {
    return ascii::isLetter(c) || ascii::isDigit(c) || static_cast<std::uint8_t>(c) >= 0x80;
}

// Whether the phrase's words start words of the field one for one, in a row (no words: any
// field).
bool holdsPhrase(const std::vector<std::string>& field, const std::vector<std::string>& phrase) {
    const auto startsWith = [](const std::string& word, const std::string& start) {
        return word.starts_with(start);
    };
    return phrase.empty() || std::search(field.begin(), field.end(), phrase.begin(), phrase.end(),
                                         startsWith) != field.end();
}

}  // namespace

LoadResult loadListing(FileSystem& files, const ListingDef& def) {
    DataChannel channels(files);
    FileRole current = FileRole::Name;
    try {
        std::vector<ListingRecord> records = loadRecords(channels, def, &current);
        channels.closeAll();
        return records;
    } catch (const RunTimeError& error) {
        channels.closeAll();
        return LoadFailure{error.number, error.message, std::string(def.file(current))};
    }
}

std::string glyphsAsUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) text += c;
        else text += cp437Glyph(byte);
    }
    return text;
}

std::vector<std::string> searchWords(std::string_view utf8) {
    std::vector<std::string> words;
    std::string word;
    for (char c : utf8) {
        if (isWordByte(c)) {
            word += ascii::toLower(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool holdsEveryPhrase(const ListingRecord& record,
                      std::span<const std::vector<std::string>> phrases) {
    const std::array<std::vector<std::string>, 3> fields{searchWords(glyphsAsUtf8(record.name)),
                                                         searchWords(glyphsAsUtf8(record.address)),
                                                         searchWords(glyphsAsUtf8(record.note))};
    return std::all_of(phrases.begin(), phrases.end(), [&](const std::vector<std::string>& phrase) {
        return std::any_of(
            fields.begin(), fields.end(),
            [&](const std::vector<std::string>& field) { return holdsPhrase(field, phrase); });
    });
}

}  // namespace kestrova
