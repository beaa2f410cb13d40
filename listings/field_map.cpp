// FieldMap: each single read of the file starts where the one before stopped, so the offset
// before a read is where its field begins. A read that meets the end of the file finds no
// field; any other failure ends the pass inside the field being read, which is counted.
#include "listings/field_map.hpp"

#include <algorithm>

#include "runtime/data_channel.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {

FieldMap FieldMap::of(FileSystem& files, std::string_view name) {
    constexpr int channel = DataChannel::firstChannel;
    FieldMap map;
    DataChannel channels(files);
    try {
        channels.openInput(channel, name);
    } catch (const RunTimeError&) {
        return map;
    }
    for (;;) {
        map.starts_.push_back(channels.bytesConsumed(channel));
        try {
            (void)channels.readField(channel);
        } catch (const RunTimeError& error) {
            // The blanks before the end of the file are no field.
            if (error.number == errorNumber::inputPastEndOfFile) map.starts_.pop_back();
            break;
        }
    }
    return map;
}

int FieldMap::fieldOfByte(std::size_t offset) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                            starts_.begin());
}

}  // namespace kestrova
