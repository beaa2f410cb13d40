// loadListing and the word search. The load is the listing engine's own (loadRecords on a
// channel table of its own), so the field rules, the channel checks and every failure are the
// guide's; only the file that failed is noted on the way.
#include "listings/listing_export.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "listings/load_records.hpp"
#include "runtime/data_channel.hpp"
#include "runtime/platform/cp437.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerAscii(c); });
    return lower;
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

bool holdsAllWords(const ListingRecord& record, std::span<const std::string> words) {
    const std::array<std::string, 3> fields{lowerAscii(glyphsAsUtf8(record.name)),
                                            lowerAscii(glyphsAsUtf8(record.address)),
                                            lowerAscii(glyphsAsUtf8(record.note))};
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
        const std::string wanted = lowerAscii(word);
        return std::any_of(fields.begin(), fields.end(), [&](const std::string& field) {
            return field.find(wanted) != std::string::npos;
        });
    });
}

}  // namespace kestrova
