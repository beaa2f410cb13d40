// The output formats. The text layout of records works on the data bytes, one column each, and
// turns each finished line into UTF-8 glyphs at the end.
#include "apps/cli/export_format.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kestrova {
namespace {

constexpr std::size_t lineWidth = 80;
constexpr int noteColumn = 3;

// A text to be printed from a column (1-80).
struct Placed {
    std::string_view text;
    int column = 1;
};

void trimEnd(std::string& line) {
    const std::size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
}

// Where a text longer than `room` is broken: at its last blank that fits and follows a
// character of its own (blanks it starts with, as a quoted field keeps them, are no place to
// break), else at the room's end. Whether the blank is dropped goes with it.
struct Break {
    std::size_t cut;
    std::size_t skip;
};
Break breakOf(std::string_view text, std::size_t room) {
    const std::size_t cut = text.rfind(' ', room);
    const std::size_t first = text.find_first_not_of(' ');
    if (cut == std::string_view::npos || first == std::string_view::npos || cut < first)
        return {room, 0};
    return {cut, 1};
}

// Lays texts out at their columns on lines of at most 80 columns. A text starts a new line when
// the one before has left no blank before its column; a text longer than the rest of its line
// is broken where breakOf says and goes on at the same column of the next lines.
void layOut(std::vector<std::string>& lines, std::span<const Placed> texts) {
    std::string line;
    for (const Placed& placed : texts) {
        const auto start = static_cast<std::size_t>(placed.column - 1);
        if (!line.empty() && line.size() >= start) {
            trimEnd(line);
            lines.push_back(std::move(line));
            line.clear();
        }
        line.resize(start, ' ');
        const std::size_t room = lineWidth - start;
        std::string_view rest = placed.text;
        while (rest.size() > room) {
            const auto [cut, skip] = breakOf(rest, room);
            line.append(rest.substr(0, cut));
            trimEnd(line);
            lines.push_back(std::move(line));
            line.assign(start, ' ');
            rest.remove_prefix(cut + skip);
        }
        line.append(rest);
    }
    trimEnd(line);
    lines.push_back(std::move(line));
}

std::vector<Placed> headerLine(const ListingDef& def) {
    if (def.lineForm == LineForm::NamePhone)
        return {{def.kindLabel, 1}, {"Phone", def.phoneColumn}};
    return {{def.kindLabel, 1}, {"Address", def.addressColumn}, {"Phone", def.phoneColumn}};
}

std::vector<Placed> recordLine(const ListingDef& def, const ListingRecord& record) {
    switch (def.lineForm) {
    case LineForm::NameAddressPhone:
        return {
            {record.name, 1}, {record.address, def.addressColumn}, {record.phone, def.phoneColumn}};
    case LineForm::NameAddress: return {{record.name, 1}, {record.address, def.addressColumn}};
    case LineForm::NamePhone: return {{record.name, 1}, {record.phone, def.phoneColumn}};
    }
    return {};
}

// The header row of the CSV records: the listing's name, then a column per role, named by it.
std::string csvRecordsHeader() {
    std::string header = "listing";
    for (FileRole role : fileRoles) header.append(",").append(roleName(role));
    return header + "\r\n";
}

}  // namespace

std::string recordsAsText(std::span<const ListingRecords> listings) {
    std::string out;
    for (const ListingRecords& shown : listings) {
        const ListingDef& def = *shown.listing->def;
        if (!out.empty()) out += '\n';
        out += std::string(listingTitle(def)) + " (" + std::string(shown.listing->name) + ")\n\n";
        std::vector<std::string> lines;
        if (def.hasHeader) layOut(lines, headerLine(def));
        for (const ListingRecord& record : shown.records) {
            layOut(lines, recordLine(def, record));
            if (def.hasFile(FileRole::Note) && !record.note.empty()) {
                const std::array<Placed, 1> note{{{record.note, noteColumn}}};
                layOut(lines, note);
            }
        }
        for (const std::string& line : lines) out += glyphsAsUtf8(line) + '\n';
    }
    return out;
}

std::string recordsAsCsv(std::span<const ListingRecords> listings) {
    std::string out = csvRecordsHeader();
    for (const ListingRecords& shown : listings)
        for (const ListingRecord& record : shown.records) {
            out += csvCell(std::string(shown.listing->name));
            for (FileRole role : fileRoles)
                out += ',' + csvCell(glyphsAsUtf8(fieldText(record, role)));
            out += "\r\n";
        }
    return out;
}

std::string recordsAsJson(std::span<const ListingRecords> listings) {
    auto array = nlohmann::ordered_json::array();
    for (const ListingRecords& shown : listings)
        for (const ListingRecord& record : shown.records) {
            nlohmann::ordered_json object;
            object["listing"] = shown.listing->name;
            for (FileRole role : fileRoles)
                if (shown.listing->def->hasFile(role))
                    object[std::string(roleName(role))] = glyphsAsUtf8(fieldText(record, role));
            array.push_back(std::move(object));
        }
    return array.dump(2) + '\n';
}

std::string listingsAsText(std::span<const NamedListing> listings) {
    std::string out = "NAME\tTITLE\tRECORDS\tALIASES\n";
    for (const NamedListing& named : listings)
        out += std::string(named.name) + '\t' + std::string(listingTitle(*named.def)) + '\t' +
               std::to_string(named.def->recordCount) + '\t' + std::string(named.guideWords) + '\n';
    return out;
}

std::string listingsAsCsv(std::span<const NamedListing> listings) {
    std::string out = "name,title,records,aliases\r\n";
    for (const NamedListing& named : listings)
        out += csvCell(named.name) + ',' + csvCell(listingTitle(*named.def)) + ',' +
               std::to_string(named.def->recordCount) + ',' + csvCell(named.guideWords) + "\r\n";
    return out;
}

std::string listingsAsJson(std::span<const NamedListing> listings) {
    auto array = nlohmann::ordered_json::array();
    for (const NamedListing& named : listings) {
        nlohmann::ordered_json object;
        object["name"] = named.name;
        object["title"] = listingTitle(*named.def);
        object["records"] = named.def->recordCount;
        auto words = nlohmann::ordered_json::array();
        forEachWord(named.guideWords, [&words](std::string_view word) { words.push_back(word); });
        object["aliases"] = std::move(words);
        array.push_back(std::move(object));
    }
    return array.dump(2) + '\n';
}

std::string csvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        cell = '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

const OutputFormat* outputFormatNamed(std::string_view name) {
    for (const OutputFormat& format : outputFormats)
        if (format.name == name) return &format;
    return nullptr;
}

}  // namespace kestrova
