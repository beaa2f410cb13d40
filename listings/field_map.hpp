// FieldMap: where each field of a data file begins, as the reader divides the file, found by
// one pass of single reads over it; and so which field a byte belongs to. Reads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova {

class FileSystem;

class FieldMap {
public:
    // Reads the named data file through `files` on a channel table of its own, one field at a
    // time, to its end or to the first read that fails.
    static FieldMap of(FileSystem& files, std::string_view name);

    // The number of the field that the byte at `offset` belongs to or ends (1-based): the
    // count of fields the reader finds in the file cut off just after that byte. 0 for a byte
    // before the first field, and for a file that could not be opened.
    int fieldOfByte(std::size_t offset) const;

private:
    // The offset where the read of each field began (a field that failed for another reason
    // than the end of the file included: it holds the bytes it reached).
    std::vector<std::uint64_t> starts_;
};

}  // namespace kestrova
