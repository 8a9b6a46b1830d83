/*
 * Checks user-written signature lines at two levels. The table feeds text straight to
 * ParseCustomSignatures and compares the whole result, while the later tests go through
 * CFileOtherSupport: LoadingFile() registers the lines of filesig.conf, GetComplexFileType() tests
 * a probe buffer, and CurrentMatch() then describes the match. Loading has to come first, and
 * CurrentMatch() is read only after a successful lookup.
 */
#include "CFileOtherSupport.h"
#include "CarvingTestSupport.h"
#include "CustomSignatureParser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

extern const file_hint file_hint_sig;

namespace {
// Checks the custom-signature module registered (the catalogue's other modules left out).
size_t CustomChecks(const CFileOtherSupport& bridge)
{
    size_t checks = 0;
    // Checks are told apart by the address of their owner's hint; the owner is tested first
    // because it may be null.
    for (const auto& entry : bridge.Index().Entries())
        for (const auto& bucket : entry.buckets)
            for (const auto& check : bucket)
                checks += check.owner && check.owner->file_hint == &file_hint_sig ? 1 : 0;
    return checks;
}
struct ParseCase {
    const char* name;
    std::string text;
    std::vector<custom_signature> expected;
};

bool Same(const std::vector<custom_signature>& a, const std::vector<custom_signature>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].extension != b[i].extension || a[i].bytes != b[i].bytes || a[i].offset != b[i].offset)
            return false;
    return true;
}

class CustomSignatureParse : public testing::TestWithParam<ParseCase> {};
} // namespace

TEST_P(CustomSignatureParse, Reads)
{
    const ParseCase& c = GetParam();
    EXPECT_TRUE(Same(ParseCustomSignatures(c.text.data(), c.text.size()), c.expected)) << c.name;
}

// An error ends the parsing but keeps earlier lines: the three digits of 0x414 also cost the valid
// line for b. The offset 4294967297 is 2^32 + 1 and comes out as 1. Tests are numbered because the
// case names contain blanks, which googletest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, CustomSignatureParse,
    testing::Values(
        ParseCase{"comments and lines without bytes", "# mine\n#more\nabc\n", {}},
        ParseCase{"hex run at a hex offset", "abc 0x10 0x414243\n", {{"abc", {0x41, 0x42, 0x43}, 16}}},
        ParseCase{"string then hex", "abc 0 \"PK\", 0x0304\n", {{"abc", {0x50, 0x4B, 0x03, 0x04}, 0}}},
        ParseCase{"escapes and a character", "e 7 \"\\n\\r\\t\\0\\b\\\\\\\"\" 'x' '\\n'\n",
                  {{"e", {10, 13, 9, 0, 8, '\\', '"', 'x', 10}, 7}}},
        ParseCase{"blank line loses the rest", "one 0 \"A\"\n\ntwo 0 \"B\"\nthree 0 \"C\"\n", {{"one", {'A'}, 0}}},
        ParseCase{"odd hex digits stop the parsing", "a 0 0x414\nb 0 \"B\"\n", {}},
        ParseCase{"lines before an error stay", "a 0 \"A\"\nb 0 junk\nc 0 \"C\"\n", {{"a", {'A'}, 0}}},
        ParseCase{"unterminated string", "a 0 \"abc", {}},
        ParseCase{"offset wraps at 32 bits", "w 4294967297 \"W\"\n", {{"w", {'W'}, 1}}},
        ParseCase{"several lines", "x1 0 \"X1\"\r\ny2 0X20 0XaBcD\n", {{"x1", {'X', '1'}, 0}, {"y2", {0xAB, 0xCD}, 32}}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return "Case" + std::to_string(info.index); });

TEST(CustomSignatureModule, FoundThroughTheBridgeWithTheLinesExtension)
{
    const std::string text = "# custom kinds\nqqq 0 \"QQMAGIC\"\nzed 4 0x5A454421\nfar 300 \"FAR\"\n";
    TempFile file(std::vector<uint8_t>(text.begin(), text.end()), "filesig.conf");
    CFileOtherSupport bridge;
    // LoadingFile() takes no path, so it has to run inside the folder that holds filesig.conf.
    InFolder(file.Folder(), [&] { bridge.LoadingFile(); });

    std::array<uint8_t, kScanProbeBytes> probe{};
    std::memcpy(probe.data(), "QQMAGIC", 7);
    ASSERT_TRUE(bridge.GetComplexFileType(probe.data()));
    EXPECT_STREQ(bridge.CurrentMatch().extension, "qqq");

    // Cleared so that only the four bytes at 4 can match; 0x5A454421 is "ZED!" in ASCII.
    probe.fill(0);
    std::memcpy(probe.data() + 4, "ZED!", 4);
    ASSERT_TRUE(bridge.GetComplexFileType(probe.data()));
    EXPECT_STREQ(bridge.CurrentMatch().extension, "zed");

    // Offsets beyond what a header check sees are not registered; a custom match carries no size.
    EXPECT_EQ(CustomChecks(bridge), 2u);
    EXPECT_EQ(bridge.CurrentMatch().expected_size, 0u);
    EXPECT_EQ(bridge.CurrentMatch().data_check, nullptr);
}

TEST(CustomSignatureModule, MissingFileRegistersNothing)
{
    TempFile folder(std::vector<uint8_t>{}, "other.txt");
    CFileOtherSupport bridge;
    InFolder(folder.Folder(), [&] { bridge.LoadingFile(); });
    // Without this, a count of zero could also mean that the index was never built.
    EXPECT_TRUE(bridge.Index().Built());
    EXPECT_EQ(CustomChecks(bridge), 0u);
}
