#pragma once
// A device open for reading, read at any offset: what the header judgement and the row decoders
// read a picture's bytes through.

#include "PictureSource.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>

class PictureDeviceSource final : public PictureSource {
 public:
  explicit PictureDeviceSource(QIODevice& device) : device_(device) {}
  uint64_t Size() const override { return static_cast<uint64_t>(std::max<qint64>(device_.size(), 0)); }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    if (at >= Size() || !device_.seek(static_cast<qint64>(at))) return 0;
    const qint64 got =
        device_.read(reinterpret_cast<char*>(out), static_cast<qint64>(std::min<uint64_t>(count, INT32_MAX)));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  QIODevice& device_;
};
