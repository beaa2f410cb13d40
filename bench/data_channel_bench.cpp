// Figures for reading data files through the channel table: the 53 names of the museum
// listing from memory and from the disk, the whole museum load of four files, and the first
// field of a file of 4 GiB of NULs, which fails at the field limit.
// Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/memory_file.hpp"
#include "platform/posix_file_system.hpp"
#include "runtime/data_channel.hpp"

namespace {

using kestrova::DataChannel;
using kestrova::FileSystem;
using kestrova::OpenResult;
using kestrova::bench::MemoryFile;
using kestrova::bench::NulFile;

constexpr int recordCount = 53;
// The read statements of the museum listing, for each file.
constexpr std::array<int, 6> readPlan{12, 8, 10, 10, 10, 3};
constexpr std::array<const char*, 4> museumFiles{"MUSEUM.DAT", "MUSEUMAD.DAT", "MUSEUMFO.DAT",
                                                 "MUSENOTE.DAT"};
constexpr int firstChannel = 10;

// The shipped data files, found from this source file's place in the tree.
std::filesystem::path shippedDataFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

// The file's bytes; where the tree has no such file, 53 lines of the same kind.
std::string contentsOf(const char* name) {
    std::ifstream in(shippedDataFolder() / name, std::ios::binary);
    if (in) return std::string(std::istreambuf_iterator<char>(in), {});
    std::string made;
    for (int i = 1; i <= recordCount; ++i)
        made += "\"Museum number " + std::to_string(i) + ", on Fifth Avenue\"\r\n";
    return made;
}

// Files held in memory, so that the figure is the field rules and the channel table alone.
class MemoryFiles : public FileSystem {
public:
    MemoryFiles() {
        for (const char* name : museumFiles)
            files_["/guide/" + std::string(name)] = contentsOf(name);
    }
    std::string currentDirectory() override { return "/guide"; }
    OpenResult openRead(const std::string& hostPath) override {
        const auto found = files_.find(hostPath);
        if (found == files_.end()) return kestrova::Refusal::NotFound;
        return std::make_unique<MemoryFile>(found->second);
    }

private:
    std::map<std::string, std::string> files_;
};

// The real files on the disk, in the tree's data folder.
class DataFolder : public kestrova::PosixFileSystem {
public:
    std::string currentDirectory() override { return shippedDataFolder().string(); }
};

// One file's 53 fields in the listing's read statements.
void readFile(DataChannel& channels, int channel) {
    std::array<std::string, 12> fields;
    for (int count : readPlan) {
        channels.readFields(channel, std::span(fields.data(), static_cast<std::size_t>(count)));
        benchmark::DoNotOptimize(fields);
    }
}

void readNames(benchmark::State& state, FileSystem& files) {
    for (auto _ : state) {
        DataChannel channels(files);
        channels.openInput(firstChannel, museumFiles[0]);
        readFile(channels, firstChannel);
        channels.closeAll();
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// Open, 53 fields, close: "MUSEUM.DAT" from memory.
void BM_DataChannel_Read53Fields_Memory(benchmark::State& state) {
    MemoryFiles files;
    readNames(state, files);
}
BENCHMARK(BM_DataChannel_Read53Fields_Memory);

// The same from the disk: the open, the block reads and the close of the host included.
void BM_DataChannel_Read53Fields_Disk(benchmark::State& state) {
    DataFolder files;
    readNames(state, files);
}
BENCHMARK(BM_DataChannel_Read53Fields_Disk);

// The whole load of the museum listing: four files opened, 53 fields read from each in turn.
void BM_DataChannel_MuseumLoad_Disk(benchmark::State& state) {
    DataFolder files;
    for (auto _ : state) {
        DataChannel channels(files);
        for (std::size_t i = 0; i < museumFiles.size(); ++i)
            channels.openInput(firstChannel + static_cast<int>(i), museumFiles[i]);
        for (std::size_t i = 0; i < museumFiles.size(); ++i)
            readFile(channels, firstChannel + static_cast<int>(i));
        channels.closeAll();
    }
    state.SetItemsProcessed(state.iterations() * recordCount *
                            static_cast<std::int64_t>(museumFiles.size()));
}
BENCHMARK(BM_DataChannel_MuseumLoad_Disk);

// A file of 4 GiB of NULs: the first read fails with 5 once the field limit is passed, without
// reading on to the end. The guide shows its error report this much after the key.
class NulFiles : public FileSystem {
public:
    std::string currentDirectory() override { return "/guide"; }
    OpenResult openRead(const std::string&) override {
        return std::make_unique<NulFile>(std::uint64_t{4} << 30);
    }
};

void BM_DataChannel_FirstFieldOf4GiBOfNuls_Memory(benchmark::State& state) {
    NulFiles files;
    for (auto _ : state) {
        DataChannel channels(files);
        channels.openInput(firstChannel, "HOTELADD.DAT");
        std::array<std::string, 1> field;
        benchmark::DoNotOptimize(channels.readFieldsUntilFailure(firstChannel, field));
        channels.closeAll();
    }
}
BENCHMARK(BM_DataChannel_FirstFieldOf4GiBOfNuls_Memory);

}  // namespace

BENCHMARK_MAIN();
