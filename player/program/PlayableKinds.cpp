#include "PlayableKinds.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace playable {

namespace {

// The frames a decoder may hold at once: its references, its threads' frames, the one scaled.
constexpr uint64_t kFramesHeld = 24;
constexpr uint64_t kBytesPerPixel = 4;

// Codecs of the previews' kinds that a range of ids does not cover.
constexpr AVCodecID kCodecs[] = {
    // Video: MP4, 3GP, M4V, MOV, MPEG, M2T, FLV.
    AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
    AV_CODEC_ID_H263, AV_CODEC_ID_FLV1, AV_CODEC_ID_VP6F, AV_CODEC_ID_VP6A, AV_CODEC_ID_MJPEG, AV_CODEC_ID_AV1,
    AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_PRORES, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_SVQ3,
    // Sound: MP3, MPA, AAC, M4A, WAV, AIFF, AU, CAF, FLAC, OGG, WMA, APE, AMR, RA, MMF, 3GPP.
    AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AAC_LATM, AV_CODEC_ID_AC3,
    AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS, AV_CODEC_ID_ALAC, AV_CODEC_ID_FLAC, AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS,
    AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO, AV_CODEC_ID_WMALOSSLESS, AV_CODEC_ID_WMAVOICE,
    AV_CODEC_ID_APE, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AMR_WB, AV_CODEC_ID_GSM, AV_CODEC_ID_GSM_MS, AV_CODEC_ID_MACE3,
    AV_CODEC_ID_MACE6, AV_CODEC_ID_QDM2, AV_CODEC_ID_QDMC, AV_CODEC_ID_RA_144, AV_CODEC_ID_RA_288, AV_CODEC_ID_COOK,
    AV_CODEC_ID_SIPR, AV_CODEC_ID_ATRAC3, AV_CODEC_ID_QCELP, AV_CODEC_ID_TRUESPEECH,
};

}  // namespace

const char* FormatNames() {
  return "mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,flv,"
         "mp3,aac,wav,aiff,au,caf,flac,ogg,asf,ape,amr,rm,mmf";
}

bool Codec(int codecId) {
  // Every PCM and ADPCM layout (WAV, AIFF, AU, CAF, MMF hold them).
  if (codecId >= AV_CODEC_ID_PCM_S16LE && codecId < AV_CODEC_ID_AMR_NB) return true;
  return std::find(std::begin(kCodecs), std::end(kCodecs), codecId) != std::end(kCodecs);
}

const std::string& DecoderNames() {
  static const std::string names = [] {
    std::string list;
    void* at = nullptr;
    for (const AVCodec* codec; (codec = av_codec_iterate(&at)) != nullptr;) {
      if (!av_codec_is_decoder(codec) || !Codec(codec->id)) continue;
      if (!list.empty()) list += ',';
      list += codec->name;
    }
    return list;
  }();
  return names;
}

uint64_t MostPixels(uint64_t memoryBytes) { return memoryBytes / (kFramesHeld * kBytesPerPixel); }

bool SidesWithin(const AVCodecParameters& parameters, uint64_t mostPixels) {
  if (parameters.width < 0 || parameters.height < 0) return false;
  return parameters.width <= kMostSide && parameters.height <= kMostSide &&
         uint64_t(parameters.width) * uint64_t(parameters.height) <= mostPixels;
}

bool Stream(const AVCodecParameters& parameters, uint64_t mostPixels) {
  return Codec(parameters.codec_id) &&
         (parameters.codec_type != AVMEDIA_TYPE_VIDEO || SidesWithin(parameters, mostPixels));
}

}  // namespace playable
