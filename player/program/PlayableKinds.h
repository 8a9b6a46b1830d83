#pragma once
// The containers and codecs the player opens: those of the sound and video kinds the previews
// show (NSFilePreviewFormat's video and sound names), nothing else FFmpeg could read. No network,
// playlist or text demuxer, no picture demuxer or pipe, no tracker module: a found file of any
// other kind is no media here, refused before its demuxer reads a byte past the probe.

#include <cstdint>
#include <string>

struct AVCodecParameters;

namespace playable {

// FFmpeg's `format_whitelist`: the demuxers by their names.
const char* FormatNames();
// FFmpeg's `codec_whitelist`: the names of every decoder of an allowed codec.
const std::string& DecoderNames();
// Whether a stream's codec is one the previews play.
bool Codec(int codecId);

// The most pixels a frame may have, for a player of `memoryBytes`: the decoders' reference
// frames and threads' frames of that size, at four bytes a pixel, stay within its ceiling.
// 4K video (3840 x 2160) fits a player of 1 GiB.
uint64_t MostPixels(uint64_t memoryBytes);
// The most either side may have, whatever the pixel budget.
inline constexpr int kMostSide = 8192;
// Whether a video stream's sides (0 when not known yet) are within those bounds.
bool SidesWithin(const AVCodecParameters& parameters, uint64_t mostPixels);
// Whether a stream is one the player decodes: a codec the previews play, and a video's sides
// within those bounds.
bool Stream(const AVCodecParameters& parameters, uint64_t mostPixels);

}  // namespace playable
