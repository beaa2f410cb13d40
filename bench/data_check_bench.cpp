// Figures for the data checker: every listing of both programs on the shipped data from the
// disk, against the hotel listing alone with a name file of 2,000 lines held in memory, once
// clean and once with two fields on its last line but one, which has every line end placed
// in its field; and the hotel listing with an address file of 4 GiB of NULs, every byte of
// which the checker looks at. Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/memory_file.hpp"
#include "listings/all_listings.hpp"
#include "listings/listing_checker.hpp"
#include "platform/posix_file_system.hpp"

namespace {

using kestrova::FileSystem;
using kestrova::OpenResult;
using kestrova::bench::MemoryFile;
using kestrova::bench::NulFile;

constexpr int longFileLines = 2000;

std::filesystem::path shippedDataFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

std::string shippedFile(std::string_view name) {
    std::ifstream in(shippedDataFolder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped files on the disk, in the tree's data folder.
class DataFolder : public kestrova::PosixFileSystem {
public:
    std::string currentDirectory() override { return shippedDataFolder().string(); }
};

// The hotel files in memory: the shipped addresses and phones, and a name file of 2,000 lines.
class HotelFiles : public FileSystem {
public:
    explicit HotelFiles(bool commaOnALateLine, std::uint64_t addressNuls = 0)
        : addressNuls_(addressNuls) {
        const kestrova::ListingDef& hotels = kestrova::hotelListing;
        std::string names;
        for (int line = 1; line <= longFileLines; ++line)
            names += "Hotel number " + std::to_string(line) +
                     (commaOnALateLine && line == longFileLines - 1 ? ", Annex" : "") + "\r\n";
        files_["/guide/" + std::string(hotels.nameFile)] = names;
        for (std::string_view name : {hotels.addressFile, hotels.phoneFile})
            files_["/guide/" + std::string(name)] = shippedFile(name);
    }
    std::string currentDirectory() override { return "/guide"; }
    OpenResult openRead(const std::string& hostPath) override {
        if (addressNuls_ > 0 &&
            hostPath == "/guide/" + std::string(kestrova::hotelListing.addressFile))
            return std::make_unique<NulFile>(addressNuls_);
        const auto found = files_.find(hostPath);
        if (found == files_.end()) return kestrova::Refusal::NotFound;
        return std::make_unique<MemoryFile>(found->second);
    }

private:
    std::map<std::string, std::string> files_;
    std::uint64_t addressNuls_;  // when not 0, the address file is this many NULs
};

// Every listing of the registry, all their files, from the disk.
void BM_DataCheck_ShippedData_Disk(benchmark::State& state) {
    DataFolder files;
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrova::checkListings(files, kestrova::allListings));
}
BENCHMARK(BM_DataCheck_ShippedData_Disk)->Unit(benchmark::kMillisecond);

void checkHotels(benchmark::State& state, bool commaOnALateLine) {
    HotelFiles files(commaOnALateLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrova::checkListing(files, kestrova::hotelListing));
}

// A clean name file of 2,000 lines: read to its end, nothing to place.
void BM_DataCheck_Hotels2000Lines_Memory(benchmark::State& state) { checkHotels(state, false); }
BENCHMARK(BM_DataCheck_Hotels2000Lines_Memory)->Unit(benchmark::kMillisecond);

// The same with two fields on line 1,999: every line end is placed in its field.
void BM_DataCheck_Hotels2000LinesOneOff_Memory(benchmark::State& state) {
    checkHotels(state, true);
}
BENCHMARK(BM_DataCheck_Hotels2000LinesOneOff_Memory)->Unit(benchmark::kMillisecond);

// The address file is 4 GiB of NULs (a sparse file reads so): the listing fails at its first
// field, and the file is read no further. velcheck gives its report this much after its start.
void BM_DataCheck_HotelsWith4GiBOfNuls_Memory(benchmark::State& state) {
    HotelFiles files(false, std::uint64_t{4} << 30);
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrova::checkListing(files, kestrova::hotelListing));
}
BENCHMARK(BM_DataCheck_HotelsWith4GiBOfNuls_Memory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
