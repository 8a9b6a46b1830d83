#pragma once
// A found picture is parsed and decoded only in a reader process of its own, started for the one
// picture from `libexec/MirendalePictureReader` (the lean reader, no Qt), which hands a PDF, a
// format only Qt's readers read or a picture its decoders leave to a second reader of
// `libexec/MirendalePictureReaderQt`: as root it gives up root before it reads a byte,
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
  // Its time, the time this process spends answering its reads included: a reader ended at it
  // while this process spent most of it answering (a slow disk) is busy, not too large.
  std::chrono::milliseconds time{0};
  // All the bytes it may read of the picture; reads beyond answer nothing. What answering them
  // costs this process is bounded by it too (kReadCostFactor).
  uint64_t mostReadBytes = 0;
  // What answering may cost beyond the bytes it took (a read of one byte costs its block): past
  // it the reader is too large, however little it took, so that a reader that reads little and
  // far apart costs that much and no multiple of the picture. UINT64_MAX: only the total's bound.
  uint64_t mostUnusedReadBytes = UINT64_MAX;
};

// What answering a reader's reads may cost its parent: the blocks `read` reads for them, at most
// this many times the reader's total (ReadServing.h: the lean reader and the Qt reader it hands a
// picture to together). A request is charged every block it reaches but the one the last request
// left held (as the volume readers keep their last block), and never less than kLeastReadCharge,
// so the requests are bounded too.
inline constexpr uint64_t kReadCostFactor = 3;
inline constexpr uint64_t kLeastReadCharge = 64;
// The block of a byte source that names none: a page's worth of the reader's own blocks.
inline constexpr uint64_t kDefaultReadBlockBytes = 64 * 1024;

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
  // What one read of `read` reads at least, aligned from the file's start, the last one held:
  // a volume's cluster (or the part of one it reads), the raw reader's block (0: the default).
  // Only this process counts with it: the reader is not told.
  uint64_t readBlockBytes = 0;
  // Readable (an eventfd written, PictureReaderCancel) once the caller no longer wants the answer:
  // the reader is killed at once and the call answers `cancelled`. -1: never.
  int cancelFd = -1;
};

// How the reader ended.
enum class PictureReaderEnd {
  answered,      // it gave its answer
  outOfMemory,   // it ran into its memory ceiling: too large
  outOfTime,     // killed at its time limit: too large
  died,          // ended otherwise (a fault, a signal, a malformed answer): no picture
  tooManyReads,  // its reads cost this process more than they may: too large
  // These say nothing of the picture (its verdict is unjudged): it is asked for again later.
  notStarted,  // the program could not be started (no program, no descriptors, no room for it), or it
               // would not run unconfined
  busy,        // ended at its time while this process spent most of it answering its reads
  cancelled,   // killed at once for a caller that no longer wanted the answer
};

// Whether the end says nothing of the picture: the reader could not run for it now.
inline bool ReaderCouldNotRun(PictureReaderEnd end) {
  return end == PictureReaderEnd::notStarted || end == PictureReaderEnd::busy || end == PictureReaderEnd::cancelled;
}

struct PictureReaderAnswer {
  PictureReaderEnd end = PictureReaderEnd::notStarted;
  // draw, tooLarge or notPicture; unjudged only for a reader that could not run
  // (ReaderCouldNotRun): a format that no reader decodes is notPicture.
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
  // outOfMemory: what the reader said, before it decoded, its decode needs at least (more than its
  // ceiling); 0 when it ran out of memory decoding, or said nothing.
  uint64_t neededBytes = 0;
};

// Reads the picture in a reader process, the lean one and, when it hands the picture over, the Qt
// one for the time left; waits for them (never longer than the request's time, plus the reads
// they asked for). Safe to call from several threads at once.
PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read);
// The same with other reader programs (tests: one that crashes or hangs). With one program, a
// hand-over answer is a malformed one.
struct PictureReaderPrograms {
  std::string lean;
  std::string qt;
};
PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const PictureReaderPrograms& programs);
PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const std::string& program);
// The reader programs beside this executable: <its folder>/../libexec/MirendalePictureReader and
// MirendalePictureReaderQt.
std::string PictureReaderProgram();
std::string PictureReaderQtProgram();

// From now on this process keeps two lean readers started ahead of their requests (the
// application's two tiles at once, the service's judgements) and one Qt reader, each given its
// request over its socket: a picture waits for no program to load. For the application and the
// service only.
void KeepPictureReadersReady();

// A caller's way to end its reader at once (a preview the user moved on from): Cancel() from any
// thread; its Fd() goes in the request.
class PictureReaderCancel {
 public:
  PictureReaderCancel();
  PictureReaderCancel(const PictureReaderCancel&) = delete;
  PictureReaderCancel& operator=(const PictureReaderCancel&) = delete;
  ~PictureReaderCancel();
  void Cancel();
  bool Cancelled() const;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};
// A program of libexec/ beside this executable: <its folder>/../libexec/<name>.
std::string LibexecProgram(const std::string& name);
