// Reads random file bytes through DataChannel on the memory file system, by random read
// statements, with the host's reads cut short at random and an optional read failure. Checks
// that no field exceeds 32766 characters or holds a NUL, that every field read consumes a
// byte and no read more than the field limit and the bytes that end a field, that only the errors a file can cause are raised, that the end stays the end, and that
// neither the grouping into statements nor the host's block sizes change what is read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/data_channel.hpp"
#include "runtime/run_time_error.hpp"
#include "tests/support/test_rig.hpp"
// The test doubles are built into this target: it links only the guide's libraries.
#include "tests/support/test_rig.cpp"

namespace {

using kestrova::DataChannel;
using kestrova::RunTimeError;
using kestrova::testing::MemoryFileSystem;

constexpr int maxStatements = 16;
constexpr int maxFieldsPerStatement = 64;
constexpr std::size_t maxReadChunk = 600;
constexpr std::size_t maxFailureOffset = 70000;
// The host's read refusals and the error each is reported as.
struct HostReadFailure {
    kestrova::Refusal refusal;
    int number;
};
constexpr HostReadFailure hostReadFailures[] = {
    {kestrova::Refusal::DeviceFailed, 57}, {kestrova::Refusal::InUse, 70},
    {kestrova::Refusal::NoPermission, 75}, {kestrova::Refusal::NoMedium, 71},
    {kestrova::Refusal::WrongMedium, 72},
};
// A read consumes at most the field limit and the bytes that end a field: a closing quote, CR
// and LF.
constexpr std::size_t mostBytesOfARead = DataChannel::maxFieldLength + 3;
constexpr int inputPastEnd = 62;
constexpr int fieldTooLong = 5;
const char* const path = "/guide/FUZZ.DAT";

void check(bool condition) {
    if (!condition) std::abort();
}

struct Outcome {
    std::vector<std::string> values;
    int error = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome read(const std::string& bytes, const std::vector<int>& statements, std::size_t chunk,
             int failureNumber, std::size_t failureOffset) {
    MemoryFileSystem files;
    files.files[path] = bytes;
    files.readChunk = chunk;
    for (const HostReadFailure& failure : hostReadFailures)
        if (failure.number == failureNumber)
            files.readFailures[path] = {failureOffset, failure.refusal};
    DataChannel channels(files);
    channels.openInput(1, "FUZZ.DAT");
    Outcome outcome;
    for (int count : statements) {
        std::vector<std::string> destinations(static_cast<std::size_t>(count));
        const std::uint64_t before = channels.bytesConsumed(1);
        const kestrova::FieldsRead read = channels.readFieldsUntilFailure(1, destinations);
        check(read.filled <= destinations.size());
        check(read.failure.has_value() == (read.filled < destinations.size()));
        const std::size_t reads = read.filled + (read.failure ? 1 : 0);
        check(channels.bytesConsumed(1) - before <= reads * mostBytesOfARead);
        for (std::size_t i = 0; i < read.filled; ++i)
            outcome.values.push_back(std::move(destinations[i]));
        if (read.failure) {
            outcome.error = read.failure->number;
            break;
        }
    }
    // At the end of the file, the end stays: one more read fails the same way.
    if (outcome.error == inputPastEnd) {
        try {
            channels.readField(1);
            check(false);
        } catch (const RunTimeError& error) {
            check(error.number == inputPastEnd);
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<int> statements(
        static_cast<std::size_t>(input.ConsumeIntegralInRange<int>(0, maxStatements)));
    int total = 0;
    for (int& count : statements) {
        count = input.ConsumeIntegralInRange<int>(0, maxFieldsPerStatement);
        total += count;
    }
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(0, maxReadChunk);
    int failureNumber = 0;
    std::size_t failureOffset = 0;
    if (input.ConsumeBool()) {
        failureOffset = input.ConsumeIntegralInRange<std::size_t>(0, maxFailureOffset);
        failureNumber = input.PickValueInArray(hostReadFailures).number;
    }
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const Outcome grouped = read(bytes, statements, 0, failureNumber, failureOffset);
    check(grouped.error == 0 || grouped.error == inputPastEnd || grouped.error == failureNumber ||
          (grouped.error == fieldTooLong && bytes.size() > DataChannel::maxFieldLength));
    check(grouped.values.size() <= static_cast<std::size_t>(total));
    check(grouped.values.size() <= bytes.size());  // every field consumes at least one byte
    std::size_t collected = 0;
    for (const std::string& value : grouped.values) {
        check(value.size() <= DataChannel::maxFieldLength);
        check(value.find('\0') == std::string::npos);
        collected += value.size();
    }
    check(collected <= bytes.size());

    // Single reads through short host reads find the same fields and the same error.
    const Outcome single = read(bytes, std::vector<int>(static_cast<std::size_t>(total), 1), chunk,
                                failureNumber, failureOffset);
    check(single == grouped);
    return 0;
}
