/*
 * Fills a CFileSignTree with signatures, each tied to a handler number, and looks up data that
 * begins with them. AddTreeTrunk returns false when another handler already holds the place, and
 * SearchFileSig gives the handler's number, or -1 for no match. Signatures and probed data are
 * built by the same helper.
 */
#include "CFileSignTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The record starts zeroed, so the bytes after the signature are 0 and it can serve as probe data
// too. The bytes must fit into the Sign array, as nothing here checks their length.
SUPERREC_SIMPLETYPE Sign(const std::string& bytes)
{
    SUPERREC_SIMPLETYPE sign{};
    std::memcpy(sign.Sign, bytes.data(), bytes.size());
    sign.SignLen = static_cast<int32_t>(bytes.size());
    return sign;
}

// kScanProbeBytes bytes of data beginning with the given ones.
const uint8_t* Probe(const SUPERREC_SIMPLETYPE& record) { return record.Sign; }
} // namespace

TEST(SignTree, FindsTheHandlerWhoseWholeSignatureTheDataBeginsWith)
{
    CFileSignTree tree;
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("\x89PNG\r\n\x1a\n"), 1));
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("\xFF\xD8\xFF"), 3));
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("BM"), 8));
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("\x89PNG\r\n\x1a\nrest"))), 1);
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("\xFF\xD8\xFF\xE0"))), 3);
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("BMx"))), 8);
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("\x89PNx"))), -1);
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("B"))), -1);
}

TEST(SignTree, ConflictKeepsTheFirstHandlerAndSameHandlerTwiceIsAccepted)
{
    CFileSignTree tree;
    EXPECT_TRUE(tree.AddTreeTrunk(Sign("MSCF"), 0));
    // The refused handler must not replace the first: the lookup below still gives 0.
    EXPECT_FALSE(tree.AddTreeTrunk(Sign("MSCF"), 5));
    EXPECT_TRUE(tree.AddTreeTrunk(Sign("MSCF"), 0));
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("MSCF"))), 0);
}

TEST(SignTree, LengthZeroAndOneEndAtTheFirstByte)
{
    CFileSignTree tree;
    SUPERREC_SIMPLETYPE empty = Sign("Q");
    // Length 0 still claims the node of the first byte, "Q". So the one-byte signature meets
    // handler 4 there: the same number is accepted, 6 is refused.
    empty.SignLen = 0;
    EXPECT_TRUE(tree.AddTreeTrunk(empty, 4));
    EXPECT_TRUE(tree.AddTreeTrunk(Sign("Q"), 4));
    EXPECT_FALSE(tree.AddTreeTrunk(Sign("Q"), 6));
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("Qz"))), 4);
}

TEST(SignTree, DeepestNodeReachedDecides)
{
    CFileSignTree tree;
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("ABCD"), 2));
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("AB"), 7)); // takes the inner node
    // "X" has no branch below "AB", so the search stops on that inner node and gives its handler,
    // 7.
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("ABX"))), 7);
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("ABCD"))), 2);
    // Follows the longer path past the inner node and stops where nothing ends.
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("ABCX"))), -1);
}

TEST(SignTree, FullLengthPathReadsExactly256Bytes)
{
    CFileSignTree tree;
    SUPERREC_SIMPLETYPE sign{};
    for (int i = 0; i < 256; ++i)
        sign.Sign[i] = static_cast<uint8_t>(i);
    sign.SignLen = 256;
    ASSERT_TRUE(tree.AddTreeTrunk(sign, 9));
    EXPECT_EQ(tree.SearchFileSig(sign.Sign), 9);
}

TEST(SignTree, EmptyAndClearedTreesAnswerNothing)
{
    CFileSignTree tree;
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign(""))), -1);
    ASSERT_TRUE(tree.AddTreeTrunk(Sign("%PDF"), 22));
    // Clearing must leave a tree that can be filled again, even with the same signature.
    tree.Clear();
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("%PDF"))), -1);
    EXPECT_TRUE(tree.AddTreeTrunk(Sign("%PDF"), 22));
    EXPECT_EQ(tree.SearchFileSig(Probe(Sign("%PDF"))), 22);
}
