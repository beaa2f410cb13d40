// ListingDef: the constant description of one listing, with ListingRecord and PagePlan, and the
// compile-time rules every row must keep. Plain data and checks; never touches a screen or a file.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

enum class LineForm { NameAddressPhone, NameAddress, NamePhone };
enum class FirstPagePrompt { PromptLine, BlankLine, None };
enum class FirstPageSetup { FullSetup, ClearOnly };
enum class LoadPoint { AfterFrame, AfterBanner };
// The data files of a listing, in the order they are opened and their channels are listed.
// A role is also the field of a record its file fills: roleRows below is the one mapping from a
// role to its name, its file and its field.
enum class FileRole { Name, Address, Phone, Note };
inline constexpr std::size_t fileRoleCount = 4;
inline constexpr std::array<FileRole, fileRoleCount> fileRoles{FileRole::Name, FileRole::Address,
                                                               FileRole::Phone, FileRole::Note};
constexpr std::size_t roleIndex(FileRole role) { return static_cast<std::size_t>(role); }

namespace rowRules {
// Deliberately not constexpr: a row given to validRow that breaks a rule stops the compiler at
// one of these calls, and the function's name states the rule. At run time they answer false.
inline bool listHasMoreEntriesThanItsCapacity() { return false; }
inline bool bannerMustBeGiven() { return false; }
inline bool columnsMustLieIn1To80() { return false; }
inline bool headerGoesWithAKindLabel() { return false; }
inline bool nameAddressListingHasNoHeader() { return false; }
inline bool nameFileMustBeGiven() { return false; }
inline bool addressFileExactlyWhenTheLineShowsAnAddress() { return false; }
inline bool phoneFileExactlyWhenTheLineShowsAPhone() { return false; }
inline bool recordCountMustBeAtLeast1() { return false; }
inline bool pageEntriesMustBeAtLeast1() { return false; }
inline bool pagePlanMustAddUpToRecordCount() { return false; }
inline bool readStepsMustReadAtLeast1Field() { return false; }
inline bool readStepOfAnAbsentFile() { return false; }
inline bool readStepsOfEachFileMustAddUpToRecordCount() { return false; }
inline bool oneChannelPerPresentFile() { return false; }
inline bool channelsMustLieIn1To255() { return false; }
inline bool channelsOfOneListingMustDiffer() { return false; }
inline bool channelUsedByTwoListings() { return false; }
inline bool channelOfTheSystemLeftUnused() { return false; }
inline bool channelOutsideTheSystemsRange() { return false; }
}  // namespace rowRules

// An ordered list of at most Capacity entries, written as a braced list in a constant row.
// More entries than the capacity fail to compile in a constant row.
template <typename T, std::size_t Capacity>
class FixedList {
public:
    constexpr FixedList() = default;
    constexpr FixedList(std::initializer_list<T> entries) {
        for (const T& entry : entries) pushBack(entry);
    }

    constexpr void pushBack(const T& entry) {
        if (size_ == Capacity) {
            overflowed_ = !rowRules::listHasMoreEntriesThanItsCapacity();
            return;
        }
        entries_[size_++] = entry;
    }

    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr bool overflowed() const { return overflowed_; }
    constexpr const T& operator[](std::size_t i) const { return entries_[i]; }
    constexpr const T* begin() const { return entries_.data(); }
    constexpr const T* end() const { return entries_.data() + size_; }

private:
    std::array<T, Capacity> entries_{};
    std::size_t size_ = 0;
    bool overflowed_ = false;
};

// One read statement of the load: the next fieldCount fields of one file.
struct ReadStep {
    FileRole file = FileRole::Name;
    int fieldCount = 0;
};

inline constexpr std::size_t maxChannels = fileRoleCount;
inline constexpr std::size_t maxReadSteps = 24;
inline constexpr std::size_t maxPages = 13;

using ChannelList = FixedList<int, maxChannels>;
using ReadPlan = FixedList<ReadStep, maxReadSteps>;
// How many records each page shows, in page order; page k starts after the records of pages
// 1 to k-1.
using PagePlan = FixedList<int, maxPages>;

// The read plan of a listing that reads its files one after the other, each with the same
// statements: for files {Name, Address} and steps {12, 11}: name 12, name 11, address 12,
// address 11.
constexpr ReadPlan eachFileInTurn(std::initializer_list<FileRole> files,
                                  std::initializer_list<int> steps) {
    ReadPlan plan;
    for (FileRole file : files)
        for (int count : steps) plan.pushBack(ReadStep{file, count});
    return plan;
}

// One listing. Texts and file names left empty are absent: no subtitle, no kind label (a
// listing without a header), no address, phone or note file. Every member has an initialiser
// that holds for most listings (address at column 28, phone at 56, name, address and phone on
// the record line, the prompt line on page 1, the full setup, the load after the whole first
// page heading), so a row names only what it has and where it differs.
struct ListingDef {
    std::string_view banner = {};     // row 2 from column 10, light red, on every page
    std::string_view subtitle = {};   // light green on row 4, an empty row after it
    bool hasHeader = true;            // the column header line, an empty row after it
    std::string_view kindLabel = {};  // the header's first label, at column 1
    int addressColumn = 28;           // in a NamePhone line, the first tab stop
    int phoneColumn = 56;
    LineForm lineForm = LineForm::NameAddressPhone;
    std::string_view nameFile = {};
    std::string_view addressFile = {};
    std::string_view phoneFile = {};
    std::string_view noteFile = {};  // when present, a note line follows every record line
    ChannelList channels = {};       // one per present file: name, address, phone, note
    int recordCount = 0;
    ReadPlan readPlan = {};  // the read statements of the load, in the order performed
    PagePlan pagePlan = {};
    FirstPagePrompt firstPagePrompt = FirstPagePrompt::PromptLine;  // page 1 only, yellow
    FirstPageSetup firstPageSetup = FirstPageSetup::FullSetup;
    // AfterFrame: once the whole frame of page 1 is printed, that is its heading (banner,
    // subtitle, header): the page's frame, not a frame sent to the terminal. AfterBanner: right
    // after the banner line.
    LoadPoint loadPoint = LoadPoint::AfterFrame;

    constexpr std::string_view file(FileRole role) const;
    constexpr bool hasFile(FileRole role) const { return !file(role).empty(); }
    // The channel of a present file: the entry of `channels` at its place among the present files.
    constexpr int channelOf(FileRole role) const {
        std::size_t index = 0;
        for (std::size_t r = 0; r < roleIndex(role); ++r)
            if (hasFile(fileRoles[r])) ++index;
        return index < channels.size() ? channels[index] : 0;
    }
};

// One listed place. A field whose file is absent stays empty and is never shown.
struct ListingRecord {
    std::string name;
    std::string address;
    std::string phone;
    std::string note;
};

// What each role is, indexed by roleIndex: its name (the word the data checker's messages use
// and the key of the field in the launcher's output), the member of a listing that names its
// data file, and the field of a record that file fills.
struct RoleRow {
    FileRole role;
    std::string_view name;
    std::string_view ListingDef::*file;
    std::string ListingRecord::*field;
};
inline constexpr std::array<RoleRow, fileRoleCount> roleRows{{
    {FileRole::Name, "name", &ListingDef::nameFile, &ListingRecord::name},
    {FileRole::Address, "address", &ListingDef::addressFile, &ListingRecord::address},
    {FileRole::Phone, "phone", &ListingDef::phoneFile, &ListingRecord::phone},
    {FileRole::Note, "note", &ListingDef::noteFile, &ListingRecord::note},
}};

constexpr bool roleRowsInRoleOrder() {
    for (std::size_t i = 0; i < fileRoleCount; ++i)
        if (roleIndex(roleRows[i].role) != i || fileRoles[i] != roleRows[i].role) return false;
    return true;
}
static_assert(roleRowsInRoleOrder());

constexpr std::string_view roleName(FileRole role) { return roleRows[roleIndex(role)].name; }

constexpr std::string_view ListingDef::file(FileRole role) const {
    return this->*roleRows[roleIndex(role)].file;
}

// The text of one field of a record.
inline const std::string& fieldText(const ListingRecord& record, FileRole role) {
    return record.*roleRows[roleIndex(role)].field;
}
inline std::string& fieldText(ListingRecord& record, FileRole role) {
    return record.*roleRows[roleIndex(role)].field;
}

// The title words of a listing's banner, as the data checker and the launcher name the listing:
// the banner without its stars and blanks ("HOTELS").
constexpr std::string_view listingTitle(const ListingDef& def) {
    std::string_view title = def.banner;
    const std::size_t first = title.find_first_not_of("* ");
    if (first == std::string_view::npos) return title;
    title.remove_prefix(first);
    title.remove_suffix(title.size() - 1 - title.find_last_not_of("* "));
    return title;
}

// Whether a row keeps every rule of a listing. Used in a static_assert beside each row, so a
// broken row does not compile; the failing call names the rule.
constexpr bool validRow(const ListingDef& def) {
    using namespace rowRules;
    if (def.channels.overflowed() || def.readPlan.overflowed() || def.pagePlan.overflowed())
        return listHasMoreEntriesThanItsCapacity();
    if (def.banner.empty()) return bannerMustBeGiven();
    if (def.addressColumn < 1 || def.addressColumn > 80 || def.phoneColumn < 1 ||
        def.phoneColumn > 80)
        return columnsMustLieIn1To80();
    if (def.hasHeader == def.kindLabel.empty()) return headerGoesWithAKindLabel();
    if (def.lineForm == LineForm::NameAddress && def.hasHeader)
        return nameAddressListingHasNoHeader();
    if (def.nameFile.empty()) return nameFileMustBeGiven();
    if (def.hasFile(FileRole::Address) != (def.lineForm != LineForm::NamePhone))
        return addressFileExactlyWhenTheLineShowsAnAddress();
    if (def.hasFile(FileRole::Phone) != (def.lineForm != LineForm::NameAddress))
        return phoneFileExactlyWhenTheLineShowsAPhone();
    if (def.recordCount < 1) return recordCountMustBeAtLeast1();

    int pagedRecords = 0;
    for (int count : def.pagePlan) {
        if (count < 1) return pageEntriesMustBeAtLeast1();
        pagedRecords += count;
    }
    if (pagedRecords != def.recordCount) return pagePlanMustAddUpToRecordCount();

    std::array<int, fileRoleCount> fieldsRead{};
    for (const ReadStep& step : def.readPlan) {
        if (step.fieldCount < 1) return readStepsMustReadAtLeast1Field();
        if (!def.hasFile(step.file)) return readStepOfAnAbsentFile();
        fieldsRead[roleIndex(step.file)] += step.fieldCount;
    }
    std::size_t presentFiles = 0;
    for (FileRole role : fileRoles) {
        if (!def.hasFile(role)) continue;
        ++presentFiles;
        if (fieldsRead[roleIndex(role)] != def.recordCount)
            return readStepsOfEachFileMustAddUpToRecordCount();
    }

    if (def.channels.size() != presentFiles) return oneChannelPerPresentFile();
    for (std::size_t i = 0; i < def.channels.size(); ++i) {
        if (def.channels[i] < 1 || def.channels[i] > 255) return channelsMustLieIn1To255();
        for (std::size_t j = 0; j < i; ++j)
            if (def.channels[i] == def.channels[j]) return channelsOfOneListingMustDiffer();
    }
    return true;
}

// Whether no channel is used twice among the rows, and every one lies in lowest to highest.
constexpr bool channelsDistinct(std::span<const ListingDef* const> rows, int lowest, int highest) {
    using namespace rowRules;
    std::array<int, 256> uses{};
    for (const ListingDef* row : rows)
        for (int channel : row->channels) {
            if (channel < lowest || channel > highest) return channelOutsideTheSystemsRange();
            if (++uses[static_cast<std::size_t>(channel)] > 1) return channelUsedByTwoListings();
        }
    return true;
}

// Whether the rows together use every channel from lowest to highest exactly once, and no other:
// each listing of the system has channel numbers of its own.
constexpr bool channelsUsedOnce(std::span<const ListingDef* const> rows, int lowest, int highest) {
    if (!channelsDistinct(rows, lowest, highest)) return false;
    int used = 0;
    for (const ListingDef* row : rows) used += static_cast<int>(row->channels.size());
    if (used != highest - lowest + 1) return rowRules::channelOfTheSystemLeftUnused();
    return true;
}

// The highest channel any of the rows uses; 0 for no rows.
constexpr int highestChannelOf(std::span<const ListingDef* const> rows) {
    int highest = 0;
    for (const ListingDef* row : rows)
        for (int channel : row->channels) highest = channel > highest ? channel : highest;
    return highest;
}

// The first channel of the whole system; the last is the highest the rows of both programs use
// (highestChannel, beside the list of every row).
inline constexpr int lowestChannel = 1;

}  // namespace kestrova
