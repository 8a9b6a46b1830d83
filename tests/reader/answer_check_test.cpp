// The parent's check of a reader's answer: every field held to what the request allows and to
// what fd 4 holds, a table of answers that lie in one field each.

#include "ReaderAnswerCheck.h"

#include <gtest/gtest.h>

namespace {

using reader_wire::WireAnswer;

// The sizes are small and round so that the table can step one past each: 1001 for the file's 1000
// bytes, 101 and 51 for the room. The file's whole size and the limits keep their defaults, and a
// test that needs them sets them on its copy.
PictureReaderRequest Request(PictureReaderTask task) {
  PictureReaderRequest request;
  request.task = task;
  request.size = 1000;
  request.width = 100;
  request.height = 50;
  return request;
}

// A fitted picture of 100 x 40 of a 1000-byte file, as a truthful reader answers it.
WireAnswer DrawnFit() {
  // Width binds the fit here: 100 / 1000 is less than 50 / 400, so the scale is a tenth and 400
  // rows become 40, which leaves ten rows of the room unused.
  WireAnswer answer;
  answer.verdict = static_cast<uint8_t>(PictureVerdict::draw);
  answer.format = static_cast<uint8_t>(PictureFormat::png);
  answer.width = 1000;
  answer.height = 400;
  answer.headerBytes = 33;
  answer.dataEnd = 1000;
  answer.shownWidth = 100;
  answer.shownHeight = 40;
  // Four bytes a pixel, 16000 in all, the count that fd 4 must hold exactly: the table refuses
  // 15996 and 16004.
  answer.byteCount = 100 * 40 * 4;
  return answer;
}

// The change is a plain function pointer, so the lambdas in the table can capture nothing and work
// on the answer alone.
struct CheckCase {
  const char* name;
  PictureReaderTask task;
  void (*change)(WireAnswer&);
  uint64_t fdBytes;  // what fd 4 holds
  bool taken;
};

// Each case starts from the truthful answer and spoils one thing, moving along whatever depends on
// it, so that a refusal can be laid to that one thing.
TEST(ReaderAnswerCheck, TakesOnlyAnswersEveryFieldOfWhichTheRequestAllows) {
  // The task decides which rules hold. No sides and no bytes are refused for a drawn fit but taken
  // for a judgement. A compress answer is not held to the 100 x 50 room nor to four bytes a pixel:
  // 1024 x 1024 passes with 300000 bytes.
  const CheckCase cases[] = {
      {"truthful", PictureReaderTask::fit, [](WireAnswer&) {}, 16000, true},
      {"fd 4 holds more", PictureReaderTask::fit, [](WireAnswer&) {}, 16004, false},
      {"fd 4 holds less", PictureReaderTask::fit, [](WireAnswer&) {}, 15996, false},
      {"wider than the room", PictureReaderTask::fit,
       [](WireAnswer& a) {
         a.shownWidth = 101;
         // The count and fd 4 both follow the new width, 16160 bytes, so only the room is left to
         // refuse it.
         a.byteCount = 101 * 40 * 4;
       },
       101 * 40 * 4, false},
      {"taller than the room", PictureReaderTask::fit,
       [](WireAnswer& a) {
         a.shownHeight = 51;
         // Again the bytes agree with the sides, 20400, and only the 51st row is too many.
         a.byteCount = 100 * 51 * 4;
       },
       100 * 51 * 4, false},
      {"bytes not its sides'", PictureReaderTask::fit, [](WireAnswer& a) { a.byteCount = 100; }, 100, false},
      {"drawn without a picture", PictureReaderTask::fit,
       [](WireAnswer& a) { a.shownWidth = a.shownHeight = 0, a.byteCount = 0; }, 0, false},
      {"unjudged", PictureReaderTask::fit,
       [](WireAnswer& a) { a.verdict = static_cast<uint8_t>(PictureVerdict::unjudged); }, 16000, false},
      {"a verdict of no kind", PictureReaderTask::fit, [](WireAnswer& a) { a.verdict = 9; }, 16000, false},
      {"a format of no kind", PictureReaderTask::fit, [](WireAnswer& a) { a.format = 8; }, 16000, false},
      {"a header past the file", PictureReaderTask::fit, [](WireAnswer& a) { a.headerBytes = 1001; }, 16000, false},
      {"data past the file", PictureReaderTask::fit, [](WireAnswer& a) { a.dataEnd = 1001; }, 16000, false},
      {"not drawn, with a picture", PictureReaderTask::fit,
       [](WireAnswer& a) { a.verdict = static_cast<uint8_t>(PictureVerdict::tooLarge); }, 16000, false},
      {"not drawn", PictureReaderTask::fit,
       [](WireAnswer& a) {
         a.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
         // An answer that draws nothing must also show no sides and leave fd 4 empty; the case
         // before it keeps its picture and is refused.
         a.shownWidth = a.shownHeight = 0, a.byteCount = 0;
       },
       0, true},
      {"a judgement with a picture", PictureReaderTask::judge, [](WireAnswer&) {}, 16000, false},
      {"a judgement", PictureReaderTask::judge,
       [](WireAnswer& a) { a.shownWidth = a.shownHeight = 0, a.byteCount = 0; }, 0, true},
      {"a JPEG of the kept sides", PictureReaderTask::compress,
       [](WireAnswer& a) { a.shownWidth = 1024, a.shownHeight = 1024, a.byteCount = 300000; }, 300000, true},
      {"a JPEG past the kept sides", PictureReaderTask::compress,
       [](WireAnswer& a) { a.shownWidth = 1025, a.byteCount = 300000; }, 300000, false},
      {"a JPEG past its bound", PictureReaderTask::compress,
       [](WireAnswer& a) { a.byteCount = reader_wire::kMostJpegBytes + 1; }, reader_wire::kMostJpegBytes + 1, false},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew each turn, so no case inherits the change of the one before.
    WireAnswer wire = DrawnFit();
    c.change(wire);
    PictureReaderAnswer answer;
    EXPECT_EQ(TakeCheckedAnswer(wire, Request(c.task), c.fdBytes, answer), c.taken);
    // After a refusal the fields of the answer are not looked at, so this test promises nothing
    // about them.
    if (c.taken) {
      EXPECT_EQ(answer.verdict, static_cast<PictureVerdict>(wire.verdict));
      EXPECT_EQ(answer.shownWidth, wire.shownWidth);
      EXPECT_EQ(answer.dataEnd, wire.dataEnd);
    }
  }
}

TEST(ReaderAnswerCheck, APartOfALargerFileMayTellEndsWithinTheWholeFile) {
  PictureReaderRequest request = Request(PictureReaderTask::judge);
  // The request still holds 1000 bytes, but the ends are now measured against 50000. In the table,
  // where this field is left alone, 1001 is already refused.
  request.fileBytes = 50000;
  WireAnswer wire = DrawnFit();
  // A judgement that carries a picture is refused, so it must go before the data's end can be what
  // decides.
  wire.shownWidth = wire.shownHeight = 0;
  wire.byteCount = 0;
  wire.dataEnd = 50000;
  PictureReaderAnswer answer;
  EXPECT_TRUE(TakeCheckedAnswer(wire, request, 0, answer));
  // The same answer with one byte more, so the refusal can come only from the end passing the
  // whole file.
  wire.dataEnd = 50001;
  EXPECT_FALSE(TakeCheckedAnswer(wire, request, 0, answer));
}

// A reader's word that its decode needs more than its share is taken only as that: more than the
// share, within the bound, and nothing else said or written.
TEST(ReaderAnswerCheck, TakesANeedOnlyPastTheShareAndAlone) {
  constexpr uint64_t kShare = 128 * 1024 * 1024;
  struct NeedCase {
    const char* name;
    void (*change)(WireAnswer&);
    uint64_t fdBytes;
    // Zero can stand for a refusal because a need of zero bytes is itself refused.
    uint64_t taken;  // 0: refused
  };
  // Both edges are tried: a need equal to the share is refused, one equal to the bound is taken.
  // The 1 x 1 picture agrees with its own 4 bytes and is refused all the same.
  const NeedCase cases[] = {
      {"past the share", [](WireAnswer&) {}, 0, 2 * kShare},
      {"at the bound", [](WireAnswer& a) { a.neededBytes = reader_wire::kMostNeededBytes; }, 0,
       reader_wire::kMostNeededBytes},
      {"past the bound", [](WireAnswer& a) { a.neededBytes = reader_wire::kMostNeededBytes + 1; }, 0, 0},
      {"within the share", [](WireAnswer& a) { a.neededBytes = kShare; }, 0, 0},
      {"nothing", [](WireAnswer& a) { a.neededBytes = 0; }, 0, 0},
      {"with bytes on fd 4", [](WireAnswer&) {}, 4, 0},
      {"with a picture", [](WireAnswer& a) { a.shownWidth = a.shownHeight = 1, a.byteCount = 4; }, 4, 0},
      {"of another verdict", [](WireAnswer& a) { a.verdict = static_cast<uint8_t>(PictureVerdict::tooLarge); }, 0, 0},
  };
  PictureReaderRequest request = Request(PictureReaderTask::fit);
  // The share that a need must exceed.
  request.limits.memoryBytes = kShare;
  for (const NeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty answer, not the drawn one, since a need must come with nothing else.
    WireAnswer wire;
    wire.verdict = reader_wire::kNeedsMemoryVerdict;
    wire.neededBytes = 2 * kShare;
    c.change(wire);
    EXPECT_EQ(CheckedNeededBytes(wire, request, c.fdBytes), c.taken);
  }
}

}  // namespace
