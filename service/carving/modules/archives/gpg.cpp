// OpenPGP messages and keys: the first packets' headers and the fields of their bodies must
// make sense together (session keys before encrypted data, a key's user id and signature).

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <array>
#include <initializer_list>

// Walks the packet chain from the start of the probe and accepts it only if the order of packets
// makes sense. For each header the check works out tag and length, has BodyFits test the first
// body fields, and steps over the body to the next header. The tags gathered on the way go to
// KnownSequence at the end. One body that doesn't fit refuses the whole file, while a byte that
// can't be a header merely ends the walk.
extern const file_hint file_hint_gpg;

namespace {
constexpr unsigned int kMostPackets = 16;
constexpr uint64_t kHeaderMargin = 20;
constexpr uint32_t kLargestMpiBits = 16384;

enum Tag : uint8_t {
  kPublicKeySession = 1,
  kSignature = 2,
  kSymmetricSession = 3,
  kOnePassSignature = 4,
  kSecretKey = 5,
  kPublicKey = 6,
  kSecretSubkey = 7,
  kEncryptedData = 9,
  kMarker = 10,
  kUserId = 13,
  kPublicSubkey = 14,
  kProtectedData = 18,
};

bool OneOf(uint8_t value, std::initializer_list<uint8_t> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool IsPublicKeyAlgorithm(uint8_t algorithm) { return OneOf(algorithm, {1, 2, 3, 16, 17, 20}); }

struct PacketLength {
  uint64_t length = 0;
  uint64_t used = 0;     // bytes of the length field
  bool partial = false;  // the body goes on after this part
};

// A new-format packet length.
PacketLength pgp_new_length(const ModuleBytes& bytes, uint64_t at) {
  const uint8_t first = bytes.U8(at);
  if (first < 192) return {first, 1, false};
  // The two-byte form starts where the one-byte form stops: 0xC1 0x00 gives 1 * 256 + 0 + 192 =
  // 448.
  if (first < 224) return {(uint64_t{first} - 192) * 256 + bytes.U8(at + 1) + 192, 2, false};
  // 255 must be tested before the partial form, whose range of 224 and up would otherwise take it
  // in.
  if (first == 255) return {bytes.Be32(at + 1), 5, false};
  // Partial lengths are powers of two: 0xE9 gives 1 << 9 = 512 bytes, after which another length
  // field follows.
  return {uint64_t{1} << (first & 0x1F), 1, true};
}

// An MPI's byte count, or 0 when its bit count is out of range.
uint64_t MpiBytes(const ModuleBytes& bytes, uint64_t at) {
  const uint32_t bits = bytes.Be16(at);
  // Bits round up to whole bytes: 1024 give 128, 1025 give 129. A count of zero bits also yields
  // 0, so callers refuse it like an oversized one.
  return bits <= kLargestMpiBits ? (uint64_t{bits} + 7) / 8 : 0;
}

// The body holds a version, an eight-byte key id, the algorithm at 9 and a number whose bit count
// stands at 10. A 2048-bit number takes 256 bytes, so the packet needs at least 268. Algorithms 16
// and 20 carry a second number, which raises the least length to m + m2 + 14.
bool SessionKeyFits(const ModuleBytes& b, uint64_t body, uint64_t length) {
  const uint8_t algorithm = b.U8(body + 9);
  if (b.U8(body) != 3 || !IsPublicKeyAlgorithm(algorithm)) return false;
  const uint64_t m = MpiBytes(b, body + 10);
  if (m == 0 || length < m + 12) return false;
  if (algorithm != 16 && algorithm != 20) return true;
  const uint64_t second = body + 12 + m;
  // The second number often starts past the probe; zeros read there would wrongly refuse the
  // packet, so the first number decides alone.
  if (!b.Fits(second, 2)) return true;
  const uint64_t m2 = MpiBytes(b, second);
  return m2 != 0 && length >= m + m2 + 14;
}

// Tests only the fields at the front of a body, whose places depend on tag and version. Fields
// past the probe read as zero, which isn't a listed public-key algorithm. Tags without a case
// pass, and are left to KnownSequence.
bool BodyFits(const ModuleBytes& b, uint8_t tag, uint64_t body, uint64_t length, unsigned int index,
              bool sessionKeySeen) {
  const uint8_t version = b.U8(body);
  switch (tag) {
    case kPublicKeySession:
      return SessionKeyFits(b, body, length);
    case kSignature:
      if (version == 4) return IsPublicKeyAlgorithm(b.U8(body + 2));
      return version == 3 && b.U8(body + 1) == 5 && IsPublicKeyAlgorithm(b.U8(body + 15));
    case kSymmetricSession: {
      const uint8_t cipher = b.U8(body + 1);
      return version == 4 && ((cipher >= 1 && cipher <= 4) || (cipher >= 7 && cipher <= 10)) &&
             OneOf(b.U8(body + 2), {0, 1, 3});
    }
    case kOnePassSignature:
      return version == 3 && OneOf(b.U8(body + 1), {1, 2, 3, 4, 7, 8, 9, 10});
    case kSecretKey:
    case kPublicKey:
    case kSecretSubkey:
    case kPublicSubkey:
      if (version == 2 || version == 3) return IsPublicKeyAlgorithm(b.U8(body + 7));
      return version == 4 && IsPublicKeyAlgorithm(b.U8(body + 5));
    case kEncryptedData:
    case kProtectedData:
      // Encrypted data makes sense only after a session key, so the caller must update
      // sessionKeySeen after each packet, not before.
      return sessionKeySeen;
    case kMarker:
      return index == 0;
    default:
      return true;
  }
}

// One or more session keys, then the data they unlock; or a key with its user id and signature.
bool KnownSequence(const std::array<uint8_t, kMostPackets>& tags, unsigned int count) {
  unsigned int keys = 0;
  while (keys < count && OneOf(tags[keys], {kPublicKeySession, kSymmetricSession})) ++keys;
  // Tags 1, 1, 18 pass: two session keys, then protected data. What follows the data doesn't
  // matter.
  if (keys > 0 && keys < count && OneOf(tags[keys], {kEncryptedData, kProtectedData})) return true;
  if (count < 4) return false;
  static constexpr std::array<uint8_t, 4> kKeys[] = {{6, 13, 2, 12}, {6, 13, 2, 14}, {5, 13, 2, 12}, {5, 61, 61, 61}};
  // Only the first four tags are compared, so a key may go on with further packets.
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const auto& key) { return std::equal(key.begin(), key.end(), tags.begin()); });
}

int header_check_gpg(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes b(buffer, buffer_size);
  std::array<uint8_t, kMostPackets> tags{};
  unsigned int headers = 0;
  unsigned int counted = 0;
  bool continuing = false;
  bool sessionKeySeen = false;
  uint64_t at = 0;
  while (at + kHeaderMargin < buffer_size && counted < kMostPackets) {
    PacketLength length;
    bool indeterminate = false;
    // After a partial length the next part has a length field but no tag byte, so it must not be
    // parsed as a packet header.
    if (continuing) {
      length = pgp_new_length(b, at);
      at += length.used;
    } else {
      const uint8_t first = b.U8(at);
      // Packet headers have the top bit set; without it the walk stops, and the packets found so
      // far are still judged.
      if (!(first & 0x80)) break;
      uint8_t tag = 0;
      if (first & 0x40) {
        tag = first & 0x3F;
        length = pgp_new_length(b, at + 1);
      } else {
        tag = (first >> 2) & 0x0F;
        static constexpr uint64_t kOldLengthBytes[] = {1, 2, 4, 0};
        length.used = kOldLengthBytes[first & 3];
        length.length = b.Be(at + 1, length.used);
        // Old length type 3 has no length field and its body runs to the end of the file, so no
        // later header can be found.
        indeterminate = (first & 3) == 3;
      }
      at += 1 + length.used;
      if (!BodyFits(b, tag, at, length.length, headers, sessionKeySeen)) return 0;
      sessionKeySeen = sessionKeySeen || tag == kPublicKeySession || tag == kSymmetricSession;
      if (headers < kMostPackets) tags[headers++] = tag;
    }
    at += length.length;
    continuing = length.partial;
    // A packet counts once, with its last part, however many parts it has.
    if (!length.partial) ++counted;
    if (indeterminate) break;
  }
  if (counted < 2) return 0;
  static const unsigned char kMarkerPacket[] = {0xA8, 0x03, 'P', 'G', 'P'};
  // A marker in front suits none of the known sequences, so this test has to come before
  // KnownSequence.
  if (b.Equals(0, kMarkerPacket, sizeof(kMarkerPacket))) return accept_match(file_recovery_new, "pgp");
  return KnownSequence(tags, headers) ? accept_match(file_recovery_new, file_hint_gpg.extension) : 0;
}

// All five signatures are old-format headers, so new-format ones occur only in later packets.
// 0x95, for example, is tag 5 with a two-byte length: (0x95 >> 2) & 0x0F = 5 and 0x95 & 3 = 1.
// Four of them are a single byte long, which leaves the decision almost wholly to the check.
void register_header_check_gpg(file_stats_entry* stats) {
  static const unsigned char secret_key[] = {0x95};
  static const unsigned char symmetric_session[] = {0x8C};
  static const unsigned char public_key_session[] = {0x85};
  static const unsigned char marker[] = {0xA8, 0x03, 'P', 'G', 'P'};
  static const unsigned char public_key[] = {0x99};
  register_header_check_probe_only(0, secret_key, sizeof(secret_key), header_check_gpg, stats);
  register_header_check_probe_only(0, symmetric_session, sizeof(symmetric_session), header_check_gpg, stats);
  register_header_check_probe_only(0, public_key_session, sizeof(public_key_session), header_check_gpg, stats);
  register_header_check_probe_only(0, marker, sizeof(marker), header_check_gpg, stats);
  register_header_check_probe_only(0, public_key, sizeof(public_key), header_check_gpg, stats);
}
}  // namespace

const file_hint file_hint_gpg = {"gpg", "OpenPGP/GPG (Partial support)", 2147483647, register_header_check_gpg};
