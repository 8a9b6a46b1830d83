#include "PayloadEncoder.h"

#include "AesStream.h"
#include "Base64.h"

namespace {

// ECB never reads it; the stream layer takes one all the same.
constexpr uint8_t kUnusedIv[kAesBlockSize] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                              0x38, 0x39, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};

}  // namespace

int encryptBufferWithKey(const uint8_t* input, size_t length, std::vector<uint8_t>& output, const std::string& key) {
  if (key.size() < kAesBlockSize) return -1;
  std::vector<uint8_t> buffer(length + 2 * kAesBlockSize);
  aes_stream_context context;
  aes_stream_init(AES_MODE_ECB, AES_PADDING_PKCS7, kUnusedIv, context);
  if (aes_set_key(reinterpret_cast<const uint8_t*>(key.data()), kAesBlockSize, context) != 0) return -1;
  aes_stream_reset(context);
  size_t written = 0;
  // The stream layer refuses one buffer for both sides; an empty input has no bytes of its own.
  const uint8_t empty = 0;
  if (aes_stream_update(context, length > 0 ? input : &empty, length, buffer.data(), written) != 0) return -1;
  size_t last = 0;
  if (aes_stream_final(context, buffer.data() + written, last) != 0) return -1;
  buffer.resize(written + last);
  output = std::move(buffer);
  return 0;
}

std::string EncryEncode(const std::string& input, const std::string& key) {
  std::vector<uint8_t> encrypted;
  if (encryptBufferWithKey(reinterpret_cast<const uint8_t*>(input.data()), input.size(), encrypted, key) != 0) {
    return std::string();
  }
  return Base64Encode(encrypted.data(), encrypted.size());
}
