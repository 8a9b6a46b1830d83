#pragma once
// Files of kinds the previews do not show, whatever FFmpeg could make of them: a session
// description and a streaming manifest (whose demuxers would reach for the addresses they name), a
// binaural-beats text (an hour of synthesised sound) and a GIF named as a video.
#include "MediaBytes.h"

#include <string>
#include <vector>

struct RefusedKind {
  const char* name;
  std::vector<uint8_t> bytes;
};

inline std::vector<RefusedKind> RefusedKinds() {
  const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  return {
      {"an SDP", text("v=0\no=- 0 0 IN IP4 127.0.0.1\ns=found\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n")},
      {"a DASH manifest",
       text("<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
            "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
            "mediaPresentationDuration=\"PT10S\"><Period><AdaptationSet mimeType=\"audio/mp4\"><Representation "
            "id=\"1\" bandwidth=\"64000\"><BaseURL>http://127.0.0.1:9/a.mp4</BaseURL></Representation>"
            "</AdaptationSet></Period></MPD>\n")},
      {"an SBaGen text", text("-SE\nalpha: 200+10/50\nNOW alpha\n")},
      {"a GIF", FixtureBytes("carving/sample.gif")},
  };
}
