#pragma once
// A reader process ready for its request, with its two descriptors: started for the request (its
// numbers on its command line), or taken from the spares of the lean reader started ahead of their
// requests and given it over its socket, so that a tile waits for no program to load.

#include "PictureReader.h"
#include "ReaderProcess.h"

#include <unistd.h>

#include <optional>
#include <string>

// A descriptor closed with its holder.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset(other.fd_);
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct ReadyReader {
  std::optional<ReaderProcess> process;
  Fd socket;  // this process's end
  Fd answer;  // the reader's fd 4
};

// `program` started for `request`, or a spare of it given the request; nullopt when none could be.
std::optional<ReadyReader> StartReaderFor(const std::string& program, const PictureReaderRequest& request);

// From now on this process keeps `count` readers of `program` started ahead of their requests
// (the application and the service: of the lean reader and of the Qt one; two programs at most). Spares hold only their
// libraries; each holds no rights from its start (its spawn gave them up), is started by a thread kept for
// that alone, and takes its limits and filter once it has its request. A spare
// whose parent goes reads its socket's end and exits.
void KeepSpareReaders(const std::string& program, int count);
