#pragma once
// A found picture is parsed and decoded only in a reader process of its own, started for the one
// picture from `libexec/MirendalePictureReader`: as root it gives up root before it reads a byte,
// it can open no file and reach no socket beyond the one it is given, the kernel holds its memory
// to a ceiling, and this process kills it past its time. It reads the picture's bytes only
// through the caller, by reads at offsets that `read` answers, up to a total. Neither program
// links a picture library: both act on the one answer the reader gives.

#include "PictureVerdict.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class PictureReaderTask : uint8_t {
  judge = 1,     // the verdict and where the header and the data end; nothing decoded
  fit = 2,       // the verdict and, for one drawn, the picture fitted to width x height (RGBA)
  compress = 3,  // the picture fitted to 1024 x 1024 and encoded as a JPEG for aimKB
};

struct PictureReaderLimits {
  // The reader's memory beyond what it maps as it starts (its libraries): the kernel's ceiling.
  uint64_t memoryBytes = 0;
  // Its own time; the time this process spends answering its reads (a slow disk) does not count.
  std::chrono::milliseconds time{0};
  // All the bytes it may read of the picture; reads beyond answer nothing.
  uint64_t mostReadBytes = 0;
};

struct PictureReaderRequest {
  PictureReaderTask task = PictureReaderTask::judge;
  // The bytes `read` reaches: all of the file, or its start.
  uint64_t size = 0;
  // The whole file's size when `size` is only its start (the header sent of a picture not
  // drawn); 0 when the bytes are the whole file.
  uint64_t fileBytes = 0;
  // fit: the room the picture is shown in (never enlarged).
  uint32_t width = 0;
  uint32_t height = 0;
  // compress: the size aimed at.
  int64_t aimKB = 0;
  PictureReaderLimits limits;
};

// How the reader ended.
enum class PictureReaderEnd {
  answered,     // it gave its answer
  outOfMemory,  // it ran into its memory ceiling: too large
  outOfTime,    // killed at its time limit: too large
  died,         // ended otherwise (a fault, a signal, a malformed answer): no picture
  notStarted,   // the program could not be started: no picture
};

struct PictureReaderAnswer {
  PictureReaderEnd end = PictureReaderEnd::notStarted;
  // draw, tooLarge or notPicture; never unjudged: a format that no reader decodes is notPicture.
  PictureVerdict verdict = PictureVerdict::notPicture;
  PictureFormat format = PictureFormat::unknown;
  // The picture's own sides as its header says (0 when unknown).
  uint32_t width = 0;
  uint32_t height = 0;
  // The bytes from the start that hold its header: what is sent of a picture not drawn.
  uint64_t headerBytes = 0;
  // Where its data end (at most the file): what is sent of a picture drawn.
  uint64_t dataEnd = 0;
  // fit: the picture shown, shownWidth x shownHeight RGBA rows, top row first; compress: the
  // JPEG's bytes. Empty otherwise.
  uint32_t shownWidth = 0;
  uint32_t shownHeight = 0;
  std::vector<uint8_t> bytes;
  // What the reader held at its peak (its own resident bytes as the kernel counts them, VmHWM):
  // looked at once it has answered, before it is killed, and while it reads; one that exits for
  // want of memory is told at its last read (its ceiling bounds it anyway).
  uint64_t readerPeakBytes = 0;
};

// Reads the picture in a reader process; waits for it (never longer than its time, plus the
// reads it asked for). Safe to call from several threads at once.
PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read);
// The same with another reader program (tests: one that crashes or hangs).
PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const std::string& program);
// The reader program beside this executable: <its folder>/../libexec/MirendalePictureReader.
std::string PictureReaderProgram();
// A program of libexec/ beside this executable: <its folder>/../libexec/<name>.
std::string LibexecProgram(const std::string& name);
