// ByteScanner: the faults of one data file that lie in its bytes rather than in its fields:
// lines ended by LF alone, control bytes, an end-of-file marker with more after it, and the
// line where fields and lines part. Each is placed by line and by the field the reader puts
// it in. Takes the file's bytes as they are read, in order, and holds only those of the field
// being read (and at most about as many again already placed); never opens a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "listings/check_report.hpp"

namespace kestrova {

class ByteScanner {
public:
    // The bytes after an end-of-file marker that are read to tell how many follow it; beyond
    // them, the file is only said to hold more.
    static constexpr std::uint64_t bytesCheckedAfterMarker = std::uint64_t{1} << 20;

    // The next bytes of the file, from its first on: what a read of it returned.
    void take(std::span<const std::uint8_t> bytes);
    // The reader found a field that began at `offset` (the count of bytes read before it): a
    // field it read, or one it failed in for another reason than the end of the file. Bytes
    // before it lie in the fields found before; the first field begins at 0.
    void fieldAt(std::uint64_t offset);
    // The reader has found its last field: every byte not yet placed, and every byte taken
    // from now on, lies in it (in none for a file without fields). With `end`, the reader
    // stopped there, on a failure, and the file is not read further: the bytes taken from
    // `end` on (the rest of the reader's last block) are not looked at.
    void readerDone(std::optional<std::uint64_t> end = std::nullopt);
    // The offset of the first end-of-file marker among the bytes placed, if any.
    std::optional<std::uint64_t> marker() const { return marker_; }
    // Adds the problems found to `problems`, once the file has been taken to its end, or
    // (`toEnd` false) to more than bytesCheckedAfterMarker bytes after its marker. `fieldsInFile` is the
    // count of its fields when the reader reached its end. Nothing after the first end-of-file
    // marker is ever read by the guide, so nothing after it is looked at but its length.
    void finish(std::optional<int> fieldsInFile, FileProblems& problems, bool toEnd = true);

private:
    // Bytes of one field, from `offset_` on.
    void place(const std::uint8_t* bytes, std::size_t count, int field);
    void placeByte(std::uint8_t byte, int field);
    void lineEnd(std::uint64_t offset, int field, bool lfAlone);
    void endRunOn();

    // Bytes taken but not yet placed, from offset_ on: those of pending_ from pendingUsed_.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingUsed_ = 0;
    int fieldsFound_ = 0;
    bool readerDone_ = false;

    std::uint64_t offset_ = 0;  // of the next byte placed
    // A CR placed last: it ends a line unless an LF follows. Its offset and field.
    std::optional<std::uint64_t> carriageReturn_;
    int carriageReturnField_ = 0;

    int lineEnds_ = 0;
    std::uint64_t afterLastLineEnd_ = 0;  // the offset after the last line end
    std::size_t lfOnly_ = 0, controls_ = 0;
    std::vector<DataProblem> listed_;  // the bytes at fault listed one by one, in file order

    std::optional<std::uint64_t> marker_;  // the first end-of-file marker
    int markerField_ = 0, markerLine_ = 0;
    bool moreAfterMarker_ = false;  // a byte other than 0x1A after it

    // The first line whose end does not end field number `line`, found as the ends come.
    enum class Parting { Looking, RunningOn, Found };
    Parting parting_ = Parting::Looking;
    bool previousEndLfAlone_ = false;
    int partField_ = 0, partLine_ = 0, partLastLine_ = 0;
    std::optional<DataProblem> parted_;
};

}  // namespace kestrova
