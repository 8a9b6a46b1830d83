#pragma once
// What the service does with a found picture, on the word of a reader process (PictureReader.h):
// the service itself parses none of its bytes. It only answers the reader's reads, within the file
// and up to the task's total, and then sends what the answer says. Its readers share one budget
// (kServiceReaderBudget): a reader beyond it waits for room, and after kServiceReaderWait is
// refused for now, which says nothing of the picture.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PictureReader.h"
#include "PictureVerdict.h"
#include "ReaderBudget.h"

// The service's readers at once and their ceilings' share: four judgements (64 MiB each) or two
// kept thumbnails (256 MiB each), whatever the number of connections asking.
inline constexpr unsigned kServiceReaders = 4;
inline constexpr uint64_t kServiceReaderBudgetMiB = 512;
// How long a reader waits for its place: one reader's time, in which one under way ends.
inline constexpr std::chrono::milliseconds kServiceReaderWait{10000};
ReaderBudget& ServiceReaderBudget();
// The reader programs the service starts: the lean one, PictureReaderProgram(), and the Qt one
// it hands a picture over to, PictureReaderQtProgram(), both within the one place the budget
// held for the picture. Tests put others in their place (a stand-in, or one that is not there)
// while no picture is being read.
PictureReaderPrograms& ServicePictureReaderPrograms();

// The judgement of a picture of `size` bytes, read at offsets through `read` (its header where it
// lies) in blocks of `readBlockBytes` (what one read of it costs the volume), in a reader under
// the judge task's ceilings; a reader that found no place in the budget ends notStarted.
PictureReaderAnswer JudgeFoundPicture(const PictureByteReader& read, uint64_t size, uint64_t readBlockBytes);

// What is sent of a judged picture.
struct PictureToSend {
  enum class Part {
    data,     // drawn: its bytes up to where its data end
    header,   // too large: its header, from which the application's reader says so too
    nothing,  // no picture, or a format no reader draws
    busy,     // its reader could not run now: nothing is answered, so the client asks again
  };
  Part part = Part::nothing;
  uint64_t bytes = 0;  // how many from the start, for data and header
};
PictureToSend PartToSend(const PictureReaderAnswer& judged, uint64_t size);

// The kept thumbnail of a large picture whose bytes the service holds: a JPEG of at most 1024 a
// side for `aimKB`, made in a reader; nullopt when the reader draws none.
std::optional<std::vector<uint8_t>> CompressedThumbnail(const std::vector<uint8_t>& picture, int64_t aimKB);
