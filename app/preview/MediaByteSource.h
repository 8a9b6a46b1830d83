#pragma once
// The found bytes a media player reads, answered here: a sound or video held in memory, or its
// copy in the preview cache, read at offsets as the player asks.

#include "MediaPlayerProcess.h"
#include "PreviewImageCodec.h"

#include <QString>

#include <cstdint>
#include <optional>

struct MediaByteSource {
  uint64_t size = 0;
  MediaPlayerProcess::ByteReader read;
};

MediaByteSource MediaBytesInMemory(PreviewBytes bytes);
// nullopt when the file cannot be opened.
std::optional<MediaByteSource> MediaBytesOfFile(const QString& path);
