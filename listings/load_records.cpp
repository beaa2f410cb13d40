// loadRecords: every present file opened on its channel, then the read statements in order,
// each into its file's column, and the columns joined into records.
#include "listings/load_records.hpp"

#include <array>
#include <span>
#include <string>

#include "runtime/data_channel.hpp"

namespace kestrova {

std::vector<ListingRecord> loadRecords(DataChannel& channels, const ListingDef& def,
                                       FileRole* current) {
    FileRole ignored = FileRole::Name;
    FileRole& at = current != nullptr ? *current : ignored;
    for (FileRole role : fileRoles) {
        if (!def.hasFile(role)) continue;
        at = role;
        channels.openInput(def.channelOf(role), def.file(role));
    }

    const auto count = static_cast<std::size_t>(def.recordCount);
    std::array<std::vector<std::string>, fileRoleCount> columns;
    std::array<std::size_t, fileRoleCount> fieldsRead{};
    for (FileRole role : fileRoles)
        if (def.hasFile(role)) columns[roleIndex(role)].resize(count);
    for (const ReadStep& step : def.readPlan) {
        at = step.file;
        const std::size_t r = roleIndex(step.file);
        const auto n = static_cast<std::size_t>(step.fieldCount);
        channels.readFields(def.channelOf(step.file),
                            std::span(columns[r]).subspan(fieldsRead[r], n));
        fieldsRead[r] += n;
    }

    std::vector<ListingRecord> records(count);
    for (FileRole role : fileRoles) {
        std::vector<std::string>& column = columns[roleIndex(role)];
        if (column.empty()) continue;
        for (std::size_t k = 0; k < count; ++k) fieldText(records[k], role) = std::move(column[k]);
    }
    return records;
}

}  // namespace kestrova
