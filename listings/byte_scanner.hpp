// ByteScanner: the faults of one data file that lie in its bytes rather than in its fields:
// lines ended by LF alone, control bytes, an end-of-file marker with more after it, and the
// line where fields and lines part. Each is placed by line and by the field the reader puts
// it in. Looks at bytes held in memory; never opens a file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "listings/check_report.hpp"
#include "listings/field_map.hpp"

namespace kestrova {

class ByteScanner {
public:
    // `bytes` is the whole file; `fieldsInFile` the count of its fields when it was read to
    // its end. `locate` gives the file's field map; it is asked for only when a byte needs
    // placing, and at most once.
    ByteScanner(std::string_view bytes, std::optional<int> fieldsInFile,
                std::function<FieldMap()> locate);

    // Adds the problems found to `problems`. Nothing after the first end-of-file marker is
    // ever read by the guide, so nothing after it is looked at.
    void scan(FileProblems& problems);

private:
    int lineOf(std::size_t offset) const;
    bool lfAlone(std::size_t i) const;
    int fieldOfByte(std::size_t offset);
    void findWhereFieldsLeaveLines(FileProblems& problems);

    std::string_view bytes_;
    std::optional<int> fieldsInFile_;
    std::function<FieldMap()> locate_;
    std::optional<FieldMap> fields_;
    std::size_t marker_;  // the first end-of-file marker, or npos
    std::size_t end_;     // where the guide stops reading: the marker or the end of the bytes
    // The byte that ends each line: an LF, or a CR without an LF after it.
    std::vector<std::size_t> lineEnds_;
};

}  // namespace kestrova
