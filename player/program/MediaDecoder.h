#pragma once
// One found sound or video demuxed and decoded with FFmpeg's libraries, of the kinds the previews
// show alone (PlayableKinds.h): its bytes come only
// through the parent (ParentReads.h), its frames are scaled to 32-bit pixels (PlayerWire.h) no larger than the sides it is given, its
// sound resampled to the wire's rate and layout (PlayerWire.h), each unit written to `out`.

#include "FrameRotation.h"
#include "ParentReads.h"
#include "PlayerWire.h"

#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

class MediaDecoder {
 public:
  // `memoryBytes`: the player's ceiling, which bounds a frame's pixels (PlayableKinds.h).
  MediaDecoder(ParentBytes& bytes, uint32_t maxWidth, uint32_t maxHeight, uint64_t memoryBytes, uint8_t* out,
               uint64_t outBytes);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  player_wire::Reply Open();
  player_wire::Reply Next();
  player_wire::Reply Seek(int64_t timeUs);

 private:
  struct Stream {
    int index = -1;
    AVCodecContext* codec = nullptr;
    bool drained = false;
  };
  bool OpenStream(Stream& stream, int index);
  // The frame the decoder gave as a unit; kind 0 when it is dropped (before a seek's time).
  player_wire::Reply VideoUnit();
  player_wire::Reply AudioUnit();
  bool ResamplerFits();
  int64_t FrameTimeUs(const Stream& stream) const;

  static int ReadPacket(void* self, uint8_t* into, int size);
  static int64_t SeekBytes(void* self, int64_t offset, int whence);

  ParentBytes& bytes_;
  uint32_t maxWidth_;
  uint32_t maxHeight_;
  uint64_t mostPixels_;
  uint8_t* out_;
  uint64_t outBytes_;
  uint64_t position_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  Stream video_;
  Stream audio_;
  Stream* pending_ = nullptr;  // a decoder that may hold more frames
  bool draining_ = false;
  int64_t dropBeforeUs_ = INT64_MIN;
  uint32_t width_ = 0;  // upright
  uint32_t height_ = 0;
  FrameRotation rotation_;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int resamplerRate_ = 0;
  int resamplerFormat_ = -1;
  uint64_t resamplerLayout_ = 0;
  int resamplerChannels_ = 0;
};
