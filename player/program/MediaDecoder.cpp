/*
 * Demuxes and decodes one file with FFmpeg into video frames and runs of stereo samples, each
 * written at the start of the output memory and described by a Reply. Open comes first and picks
 * at most one video and one audio stream; Next and Seek follow. FFmpeg pulls the file's bytes
 * through ReadPacket and SeekBytes, which share position_. Next feeds packets to the decoders and
 * passes each frame to VideoUnit or AudioUnit, whose Reply of kind 0 means there is nothing to
 * hand over. What pending_, draining_ and dropBeforeUs_ hold carries over from one call to the
 * next.
 */
#include "MediaDecoder.h"

#include "PlayableKinds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using player_wire::Reply;

constexpr int kIoBufferBytes = 64 * 1024;
// Decoder threads: each costs memory under the ceiling; four hold 1080p H.264 in real time.
constexpr int kMostDecoderThreads = 4;
// Corrupt packets skipped in a row before the file counts as unreadable.
constexpr int kMostBadPackets = 1000;

Reply Failed() { return Reply{player_wire::kFailed}; }

// Counts the processors this process may run on, not those of the machine: 16 give 4 threads, 2
// give 2, and a failed query gives 1.
int DecoderThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(cpus, 1, kMostDecoderThreads);
}

}  // namespace

// `out` must hold maxWidth x maxHeight x 4 bytes, as player_wire::SharedBytes works out: only
// AudioUnit measures what it writes against outBytes.
MediaDecoder::MediaDecoder(ParentBytes& bytes, uint32_t maxWidth, uint32_t maxHeight, uint64_t memoryBytes,
                           uint8_t* out, uint64_t outBytes)
    : bytes_(bytes),
      maxWidth_(maxWidth),
      maxHeight_(maxHeight),
      mostPixels_(playable::MostPixels(memoryBytes)),
      out_(out),
      outBytes_(outBytes) {}

MediaDecoder::~MediaDecoder() {
  sws_freeContext(scaler_);
  swr_free(&resampler_);
  avcodec_free_context(&video_.codec);
  avcodec_free_context(&audio_.codec);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  // The format context goes before the I/O context it reads through. With AVFMT_FLAG_CUSTOM_IO,
  // closing it leaves io_ to be freed here.
  avformat_close_input(&format_);
  // Freed through io_ and not through the pointer Open allocated, because FFmpeg may have replaced
  // the buffer meanwhile.
  if (io_ != nullptr) av_freep(&io_->buffer);
  avio_context_free(&io_);
}

int MediaDecoder::ReadPacket(void* self, uint8_t* into, int size) {
  auto* decoder = static_cast<MediaDecoder*>(self);
  if (size <= 0) return 0;
  // A short read is passed on as it is and position_ moves only by what came. Zero bytes must
  // become AVERROR_EOF, as FFmpeg does not take 0 for the end.
  const uint64_t got = decoder->bytes_.Read(decoder->position_, into, static_cast<uint64_t>(size));
  decoder->position_ += got;
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t MediaDecoder::SeekBytes(void* self, int64_t offset, int whence) {
  auto* decoder = static_cast<MediaDecoder*>(self);
  const int64_t size = static_cast<int64_t>(std::min<uint64_t>(decoder->bytes_.Size(), INT64_MAX));
  int64_t base = 0;
  // AVSEEK_FORCE is a flag mixed into `whence`, so it is masked out before the cases are compared.
  // AVSEEK_SIZE only asks for the size and must not move position_.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<int64_t>(decoder->position_);
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // Checked before adding, since signed overflow is undefined. A negative offset cannot overflow
  // against a base of 0 or more, but can lead to before the start, which is refused with position_
  // unchanged.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  decoder->position_ = static_cast<uint64_t>(base + offset);
  return base + offset;
}

bool MediaDecoder::OpenStream(Stream& stream, int index) {
  if (index < 0) return false;
  const AVCodecParameters* parameters = format_->streams[index]->codecpar;
  // Only a codec of the previews' kinds, a picture's sides checked before its decoder holds one.
  if (!playable::Stream(*parameters, mostPixels_)) return false;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return false;
  stream.codec = avcodec_alloc_context3(codec);
  if (stream.codec == nullptr || avcodec_parameters_to_context(stream.codec, parameters) < 0) return false;
  stream.codec->thread_count = DecoderThreads();
  // Lets the decoder read packet times in the stream's own units.
  stream.codec->pkt_timebase = format_->streams[index]->time_base;
  // A stream whose frames grow past the budget midway has them refused by the decoder itself.
  stream.codec->max_pixels = static_cast<int64_t>(mostPixels_);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", playable::DecoderNames().c_str(), 0);
  const int opened = avcodec_open2(stream.codec, codec, &options);
  // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed whether or
  // not the open succeeded.
  av_dict_free(&options);
  if (opened < 0) {
    avcodec_free_context(&stream.codec);
    return false;
  }
  // Set last: an index of 0 or more tells the other methods that this stream has an open decoder.
  stream.index = index;
  return true;
}

Reply MediaDecoder::Open() {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return Failed();
  io_ =
      avio_alloc_context(buffer, kIoBufferBytes, 0, this, &MediaDecoder::ReadPacket, nullptr, &MediaDecoder::SeekBytes);
  if (io_ == nullptr) {
    // Until avio_alloc_context succeeds the buffer belongs to nobody else; afterwards the
    // destructor frees it through io_.
    av_free(buffer);
    return Failed();
  }
  format_ = avformat_alloc_context();
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (format_ == nullptr || packet_ == nullptr || frame_ == nullptr) return Failed();
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A playlist or a reference names other files or addresses: none is opened (the filter would
  // refuse it too). Only the found bytes are read.
  format_->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); };
  // Only the containers and codecs of the previews' kinds: a probe that names another demuxer ends
  // the open before that demuxer reads the header (an SDP's or a manifest's addresses, a text
  // synthesised into sound, a picture).
  format_->format_whitelist = av_strdup(playable::FormatNames());
  format_->codec_whitelist = av_strdup(playable::DecoderNames().c_str());
  if (format_->format_whitelist == nullptr || format_->codec_whitelist == nullptr) return Failed();
  // Closed on failure by FFmpeg itself.
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return Failed();
  // The streams' own decoders look at a few packets: none of a codec or of sides the player refuses.
  std::vector<AVDictionary*> probing(format_->nb_streams, nullptr);
  for (unsigned k = 0; k < format_->nb_streams; ++k) {
    if (!playable::Stream(*format_->streams[k]->codecpar, mostPixels_)) format_->streams[k]->discard = AVDISCARD_ALL;
    av_dict_set_int(&probing[k], "max_pixels", static_cast<int64_t>(mostPixels_), 0);
  }
  const int found = avformat_find_stream_info(format_, probing.data());
  // The vector has one dictionary for each stream known before the probe, and FFmpeg leaves unused
  // entries in them.
  for (AVDictionary*& options : probing) av_dict_free(&options);
  if (found < 0) return Failed();

  // A sound's cover art is a picture, not the video: never decoded here.
  int videoIndex = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex >= 0 && (format_->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
    videoIndex = -1;
  const int audioIndex = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (videoIndex >= 0) {
    const AVCodecParameters* p = format_->streams[videoIndex]->codecpar;
    if (p->width > 0 && p->height > 0 && OpenStream(video_, videoIndex)) {
      rotation_ = FrameRotation(format_->streams[videoIndex]);
      uint32_t uprightWidth = static_cast<uint32_t>(p->width), uprightHeight = static_cast<uint32_t>(p->height);
      rotation_.Turn(uprightWidth, uprightHeight);
      // Fitted upright within the largest sides, never enlarged; even sides suit the scaler.
      const double scale = std::min({1.0, double(maxWidth_) / uprightWidth, double(maxHeight_) / uprightHeight});
      // A phone's 1920x1080 video turned by 90 is 1080x1920 upright. Within 1920x1080 the scale is
      // 1080 / 1920 = 0.5625, which gives 607.5 x 1080, cut to 606x1080. A very thin picture's
      // side that would come to 0 or 1 becomes 2.
      width_ = std::max<uint32_t>(2, static_cast<uint32_t>(uprightWidth * scale) & ~1u);
      height_ = std::max<uint32_t>(2, static_cast<uint32_t>(uprightHeight * scale) & ~1u);
    }
  }
  // The result is not needed: a file with only one usable stream still plays, and the next line
  // fails the open when there is neither.
  OpenStream(audio_, audioIndex);
  if (video_.index < 0 && audio_.index < 0) return Failed();
  for (unsigned k = 0; k < format_->nb_streams; ++k) {
    if (int(k) != video_.index && int(k) != audio_.index) format_->streams[k]->discard = AVDISCARD_ALL;
  }

  Reply info{player_wire::kInfo};
  info.timeUs = -1;
  // The container's length is already in microseconds. Without one, the longer of the chosen
  // streams' own lengths is taken, converted from its time base: 96000 at 1/48000 is 2000000. With
  // neither, -1 stays.
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    info.timeUs = format_->duration;
  } else {
    for (const Stream* s : {&video_, &audio_}) {
      if (s->index < 0) continue;
      const AVStream* stream = format_->streams[s->index];
      if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.timeUs = std::max(info.timeUs, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
  }
  info.width = width_;
  info.height = height_;
  info.hasVideo = video_.index >= 0;
  info.hasAudio = audio_.index >= 0;
  return info;
}

// Gives the frame's time counted from the start of the file, -1 when it has none. With a start
// time of 1400000, a timestamp of 135000 at 1/90000 is 1500000 and comes out as 100000. Seek adds
// the same start time back.
int64_t MediaDecoder::FrameTimeUs(const Stream& stream) const {
  const int64_t at = frame_->best_effort_timestamp;
  if (at == AV_NOPTS_VALUE) return -1;
  int64_t us = av_rescale_q(at, format_->streams[stream.index]->time_base, AV_TIME_BASE_Q);
  if (format_->start_time != AV_NOPTS_VALUE) us -= format_->start_time;
  return us;
}

Reply MediaDecoder::VideoUnit() {
  const int64_t at = FrameTimeUs(video_);
  // After a seek, decoding resumes at or before the time asked for, so earlier frames are decoded
  // but not handed over. A frame without a time cannot be compared and is kept.
  if (at != -1 && at < dropBeforeUs_) return {};
  if (frame_->width <= 0 || frame_->height <= 0 || frame_->format < 0) return {};
  // Scaled at its coded orientation, then turned upright.
  uint32_t scaledWidth = width_, scaledHeight = height_;
  rotation_.Turn(scaledWidth, scaledHeight);
  // Reuses the scaler while the frame's sides and format stay the same and makes a new one when
  // they change midway. The output keeps the sides Open announced, since the parent kills a player
  // whose frames have others.
  scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                 static_cast<int>(scaledWidth), static_cast<int>(scaledHeight), AV_PIX_FMT_RGB32,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* scaled = rotation_.ScaledInto(out_, width_, height_);
  if (scaler_ == nullptr || scaled == nullptr) return {};
  uint8_t* planes[4] = {scaled, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(scaledWidth * 4), 0, 0, 0};
  if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) <= 0) return {};
  rotation_.Upright(out_, width_, height_);
  Reply unit{player_wire::kVideo};
  unit.timeUs = std::max<int64_t>(at, 0);
  unit.width = width_;
  unit.height = height_;
  // Fits in 32 bits: ParseArguments caps the sides at 8192, and 8192 * 8192 * 4 is 268435456.
  unit.bytes = width_ * height_ * 4;
  return unit;
}

// Makes the resampler as well as checking it: one is kept while rate, format and channels match
// the frame, else it is replaced. On false resampler_ is null, so the next frame tries afresh.
bool MediaDecoder::ResamplerFits() {
  const uint64_t layout = frame_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame_->ch_layout.u.mask : 0;
  if (resampler_ != nullptr && resamplerRate_ == frame_->sample_rate && resamplerFormat_ == frame_->format &&
      resamplerLayout_ == layout && resamplerChannels_ == frame_->ch_layout.nb_channels)
    return true;
  swr_free(&resampler_);
  if (frame_->sample_rate <= 0 || frame_->ch_layout.nb_channels <= 0) return false;
  AVChannelLayout in{};
  if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0) return false;
  // A layout that gives only a channel count is taken as FFmpeg's usual one for that count, so
  // that the resampler knows how to mix it to stereo.
  if (in.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, in.nb_channels);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const int made = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, player_wire::kSampleRate, &in,
                                       static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (made < 0 || swr_init(resampler_) < 0) {
    swr_free(&resampler_);
    return false;
  }
  resamplerRate_ = frame_->sample_rate;
  resamplerFormat_ = frame_->format;
  resamplerLayout_ = layout;
  resamplerChannels_ = frame_->ch_layout.nb_channels;
  return true;
}

Reply MediaDecoder::AudioUnit() {
  const int64_t at = FrameTimeUs(audio_);
  if (frame_->nb_samples <= 0 || !ResamplerFits()) return {};
  // ResamplerFits has made sure the rate is above zero before this division. 1024 samples at 44100
  // Hz last 23219 us.
  const int64_t frameUs = int64_t{frame_->nb_samples} * 1000000 / frame_->sample_rate;
  // Judged by the frame's end, unlike video: after a seek to 1000000, a frame at 980000 lasting
  // 23219 us ends at 1003219 and is kept whole.
  if (at != -1 && at + frameUs < dropBeforeUs_) return {};
  // Room for what this frame makes, not for all the shared memory: the resampler sizes its own
  // buffers by the room it is given.
  const int wanted = swr_get_out_samples(resampler_, frame_->nb_samples);
  // Counted in stereo sample frames of 4 bytes, so 1 MiB of shared memory holds at most 262144. An
  // error from swr_get_out_samples is negative and becomes no room.
  const int room = static_cast<int>(
      std::min<uint64_t>(outBytes_ / player_wire::kBytesPerSampleFrame, static_cast<uint64_t>(std::max(wanted, 0))));
  uint8_t* planes[1] = {out_};
  const int samples =
      swr_convert(resampler_, planes, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
  if (samples <= 0) return {};
  Reply unit{player_wire::kAudio};
  unit.timeUs = std::max<int64_t>(at, 0);
  unit.bytes = static_cast<uint32_t>(samples) * player_wire::kBytesPerSampleFrame;
  return unit;
}

Reply MediaDecoder::Next() {
  if (format_ == nullptr) return Failed();
  int badPackets = 0;
  for (;;) {
    // One packet can give several frames, so the decoder that took the last packet is emptied,
    // over several calls if need be, before another packet is read.
    if (pending_ != nullptr) {
      const int got = avcodec_receive_frame(pending_->codec, frame_);
      if (got == 0) {
        const Reply unit = pending_ == &video_ ? VideoUnit() : AudioUnit();
        av_frame_unref(frame_);
        // A frame that was dropped or gave no output does not end the call: the same decoder is
        // asked for its next one.
        if (unit.kind != 0) return unit;
        continue;
      }
      // EOF comes only once a decoder has been drained; EAGAIN merely means that it wants another
      // packet.
      if (got == AVERROR_EOF) pending_->drained = true;
      pending_ = nullptr;
      if (got != AVERROR(EAGAIN) && got != AVERROR_EOF && ++badPackets > kMostBadPackets) return Failed();
    }
    if (draining_) {
      Stream* next = nullptr;
      for (Stream* s : {&video_, &audio_}) {
        // Video is drained before audio. Once both are drained every further call returns kEnd,
        // until Seek clears the flags.
        if (s->index >= 0 && !s->drained && next == nullptr) next = s;
      }
      if (next == nullptr) return Reply{player_wire::kEnd};
      // A decoder asked to drain twice answers EOF at once.
      avcodec_send_packet(next->codec, nullptr);
      pending_ = next;
      continue;
    }
    const int read = av_read_frame(format_, packet_);
    if (read < 0) {
      if (read != AVERROR_EOF && ++badPackets <= kMostBadPackets && !avio_feof(format_->pb)) continue;
      // Decoders still hold frames when the packets run out, so the end of the file starts the
      // draining and is not itself the end of the units.
      draining_ = true;
      continue;
    }
    Stream* stream = packet_->stream_index == video_.index   ? &video_
                     : packet_->stream_index == audio_.index ? &audio_
                                                             : nullptr;
    if (stream != nullptr) {
      if (avcodec_send_packet(stream->codec, packet_) == 0) {
        pending_ = stream;
        badPackets = 0;
      } else if (++badPackets > kMostBadPackets) {
        av_packet_unref(packet_);
        return Failed();
      }
    }
    // The decoder keeps its own reference to the data it needs, so the packet is released here for
    // the next read, whether it was sent, refused or of another stream.
    av_packet_unref(packet_);
  }
}

Reply MediaDecoder::Seek(int64_t timeUs) {
  if (format_ == nullptr) return Failed();
  timeUs = std::max<int64_t>(timeUs, 0);
  int64_t target = timeUs;
  // Units count from 0 but the demuxer's timestamps from start_time, which FrameTimeUs takes away.
  if (format_->start_time != AV_NOPTS_VALUE) target += format_->start_time;
  // A file that cannot seek is read again from its start: the units before the time are dropped.
  if (av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_, -1, format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0,
                    AVSEEK_FLAG_BACKWARD) < 0 &&
      avio_seek(format_->pb, 0, SEEK_SET) < 0)
    return Failed();
  for (Stream* s : {&video_, &audio_}) {
    // Drops frames held from the old position. It also lets a drained decoder take packets again,
    // which it refuses until flushed.
    if (s->codec != nullptr) avcodec_flush_buffers(s->codec);
    s->drained = false;
  }
  // The resampler may hold samples from before the jump; the next audio frame makes a new one.
  swr_free(&resampler_);
  pending_ = nullptr;
  draining_ = false;
  // With a key frame at 5 s and a seek to 7 s, the frames between are decoded, as later ones build
  // on them, and VideoUnit drops them.
  dropBeforeUs_ = timeUs;
  return Reply{player_wire::kSeeked};
}
