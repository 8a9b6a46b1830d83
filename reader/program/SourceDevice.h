#pragma once
// A picture's bytes as Qt's image readers and the PDF renderer read them: only the Qt reader
// program links this.

#include "PictureSource.h"

#include <QIODevice>

#include <cstdint>

// A source as a random-access device, for Qt's image readers and the PDF renderer.
class SourceDevice final : public QIODevice {
 public:
  explicit SourceDevice(PictureSource& source) : source_(source) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(source_.Size()); }
  // The end of the furthest bytes read.
  uint64_t Furthest() const { return furthest_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PictureSource& source_;
  uint64_t furthest_ = 0;
};
