// RunTimeError: the message table, the printed address and what raiseError throws.
#include "runtime/run_time_error.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrova {
namespace {

TEST(RunTimeErrorTest, EveryNumberHasItsMessage) {
    struct Case {
        int number;
        std::string_view message;
    };
    constexpr Case cases[] = {
        {5, "Illegal function call"},   {6, "Overflow"},
        {7, "Out of memory"},           {13, "Type mismatch"},
        {14, "Out of string space"},    {52, "Bad file name or number"},
        {53, "File not found"},         {55, "File already open"},
        {57, "Device I/O error"},       {62, "Input past end of file"},
        {64, "Bad file name"},          {67, "Too many files"},
        {68, "Device unavailable"},     {70, "Permission denied"},
        {71, "Disk not ready"},         {72, "Disk-media error"},
        {75, "Path/File access error"}, {76, "Path not found"},
        {0, "Unprintable error"},       {1, "Unprintable error"},
        {54, "Unprintable error"},      {255, "Unprintable error"},
        {-5, "Unprintable error"},      {261, "Unprintable error"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorMessage(c.number), c.message) << c.number;
}

TEST(RunTimeErrorTest, AddressIsTwoGroupsOfFourUpperCaseDigits) {
    EXPECT_EQ(formatAddress(0), "0000:0000");
    EXPECT_EQ(formatAddress(0xDEADBEEF), "DEAD:BEEF");
    EXPECT_EQ(formatAddress(0x0012AB34), "0012:AB34");
}

TEST(RunTimeErrorTest, SiteDependsOnlyOnBaseNameAndLine) {
    // Pinned: an address must not change from build to build.
    EXPECT_EQ(siteOf("menu_prompt.cpp", 120), 0xF7E1564Eu);
    EXPECT_EQ(siteOf("/work/a/runtime/menu_prompt.cpp", 120), siteOf("menu_prompt.cpp", 120));
    EXPECT_EQ(siteOf("C:\\src\\menu_prompt.cpp", 120), siteOf("menu_prompt.cpp", 120));
    EXPECT_NE(siteOf("menu_prompt.cpp", 121), siteOf("menu_prompt.cpp", 120));
    EXPECT_NE(siteOf("data_channel.cpp", 120), siteOf("menu_prompt.cpp", 120));
}

TEST(RunTimeErrorTest, RaiseThrowsNumberMessageAndCallSite) {
    const auto here = CallSite::current();
    try {
        raiseError(53, here);
        FAIL() << "no throw";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, 53);
        EXPECT_EQ(e.message, "File not found");
        EXPECT_EQ(e.site, siteOf("run_time_error_test.cpp", here.line));
    }
}

TEST(RunTimeErrorTest, RaiseTakesTheCallersLineByDefault) {
    std::uint32_t first = 0, second = 0;
    // clang-format off
    try { raiseError(5); } catch (const RunTimeError& e) { first = e.site; }
    try { raiseError(5); } catch (const RunTimeError& e) { second = e.site; }
    // clang-format on
    EXPECT_NE(first, second);
    EXPECT_EQ(first, siteOf("run_time_error_test.cpp", __LINE__ - 4));
}

}  // namespace
}  // namespace kestrova
