#include "CFileOtherSupport.h"
#include "CFormatIndex.h"
#include "CarvingTestSupport.h"
#include "FormatModuleList.h"
#include "TestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

extern const file_hint file_hint_sig;

namespace {
int g_calls[4];

int AcceptAs(int which, file_recovery* candidate, const char* ext)
{
    ++g_calls[which];
    reset_file_recovery(candidate);
    candidate->extension = ext;
    return 1;
}
int check_a(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) { return AcceptAs(0, c, "a"); }
int check_b(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) { return AcceptAs(1, c, "b"); }
int check_none(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) { return AcceptAs(2, c, "n"); }
int check_reject(const unsigned char*, unsigned int, const file_recovery*, file_recovery*)
{
    ++g_calls[3];
    return 0;
}

void register_a(file_stats_entry* s) { register_header_check(0, "SAME", 4, check_a, s); }
void register_b(file_stats_entry* s) { register_header_check(0, "SAME", 4, check_b, s); }
void register_none(file_stats_entry* s) { register_header_check(3, nullptr, 0, check_none, s); }
void register_reject(file_stats_entry* s)
{
    register_header_check(8, "LATE", 4, check_reject, s);
    register_header_check(2, "AMEZ", 4, check_reject, s);
}

const file_hint hint_a = {"a", "module a", 100, register_a};
const file_hint hint_b = {"b", "module b", 100, register_b};
const file_hint hint_none = {"n", "module without bytes", 100, register_none};
const file_hint hint_reject = {"r", "module that rejects", 100, register_reject};

std::array<uint8_t, kHeaderCheckBytes> Probe(const std::string& start)
{
    std::array<uint8_t, kHeaderCheckBytes> probe{};
    std::memcpy(probe.data(), start.data(), start.size());
    return probe;
}
} // namespace

TEST(FormatIndex, LaterModuleWinsATieAndEntriesAreOrderedByOffset)
{
    const file_hint* list[] = {&hint_reject, &hint_a, &hint_b, &hint_none};
    CFormatIndex index;
    index.Build(list);
    std::vector<uint32_t> offsets;
    for (const auto& entry : index.Entries())
        offsets.push_back(entry.offset);
    // "SAME" at 0 sits under the entry at 2, which its bytes cover; the check without bytes comes last.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{2, 8, 3}));

    file_recovery current{};
    file_recovery candidate{};
    std::memset(g_calls, 0, sizeof g_calls);
    auto probe = Probe("SAME");
    ASSERT_TRUE(index.Match(probe.data(), current, candidate));
    EXPECT_STREQ(candidate.extension, "b");
    EXPECT_EQ(candidate.stats_entry->file_hint, &hint_b);
    EXPECT_EQ(g_calls[0], 0);
}

TEST(FormatIndex, CheckWithoutBytesIsTriedOnlyOnAZeroByte)
{
    const file_hint* list[] = {&hint_none};
    CFormatIndex index;
    index.Build(list);
    file_recovery current{};
    file_recovery candidate{};
    auto zero = Probe("xyz");
    EXPECT_TRUE(index.Match(zero.data(), current, candidate));
    auto nonzero = Probe("xyzQ");
    EXPECT_FALSE(index.Match(nonzero.data(), current, candidate));
}

TEST(FormatIndex, RebuildStartsFromAnEmptyIndex)
{
    const file_hint* list[] = {&hint_a, &hint_reject};
    CFormatIndex index;
    index.Build(list);
    const size_t first = index.Entries().size();
    index.Build(list);
    size_t checks = 0;
    for (const auto& entry : index.Entries())
        for (const auto& bucket : entry.buckets)
            checks += bucket.size();
    EXPECT_EQ(index.Entries().size(), first);
    EXPECT_EQ(checks, 3u);
}

TEST(FormatIndex, CatalogueRegistryIsSane)
{
    std::set<std::string> descriptions;
    std::set<const file_hint*> records;
    for (const file_hint* hint : list_file_enable()) {
        ASSERT_NE(hint, nullptr);
        ASSERT_NE(hint->extension, nullptr);
        EXPECT_GT(std::strlen(hint->extension), 0u);
        EXPECT_LE(std::strlen(hint->extension), 20u);
        ASSERT_NE(hint->description, nullptr);
        EXPECT_GT(std::strlen(hint->description), 0u);
        EXPECT_GT(hint->max_file_size, 0u);
        EXPECT_LE(hint->max_file_size, 0x280000000ULL);
        EXPECT_NE(hint->register_function, nullptr);
        if (records.insert(hint).second) {
            EXPECT_TRUE(descriptions.insert(hint->description).second) << hint->description;
        }
    }

    const std::string text = "k1 0 \"K1\"\nk2 17 0x0102\n";
    TempFile conf(std::vector<uint8_t>(text.begin(), text.end()), "filesig.conf");
    CFileOtherSupport bridge;
    InFolder(conf.Folder(), [&] { bridge.LoadingFile(); });
    size_t checks = 0;
    uint32_t previous = 0;
    for (const auto& entry : bridge.Index().Entries()) {
        EXPECT_LT(entry.offset, kHeaderCheckBytes);
        EXPECT_GE(entry.offset, previous);
        previous = entry.offset;
        for (const auto& bucket : entry.buckets)
            for (const auto& check : bucket) {
                if (check.owner && check.owner->file_hint == &file_hint_sig)
                    ++checks;
                EXPECT_FALSE(check.bytes.empty());
                EXPECT_NE(check.header_check, nullptr);
                ASSERT_NE(check.owner, nullptr);
                EXPECT_TRUE(records.count(check.owner->file_hint));
            }
    }
    EXPECT_EQ(checks, 2u);
}

TEST(FormatIndex, MatchStateBelongsToEachBridge)
{
    // Two engines' bridges: a match in one is not seen by the other.
    CFileOtherSupport first(TestModuleList());
    CFileOtherSupport second(TestModuleList());
    first.LoadingFile();
    second.LoadingFile();
    auto tsz = MakeTszFile(9000, 7);
    std::array<uint8_t, kScanProbeBytes> probe{};
    std::memcpy(probe.data(), tsz.data(), 16);
    ASSERT_TRUE(first.GetComplexFileType(probe.data()));
    EXPECT_EQ(first.CurrentMatch().expected_size, 9000u);
    EXPECT_EQ(second.CurrentMatch().stats_entry, nullptr);
}
