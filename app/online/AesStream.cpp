/*
 * Encrypts a byte stream with AES in one of four modes, built on OpenSSL's cipher for single
 * blocks. The calls go in order: aes_stream_init, aes_set_key, aes_stream_reset, updates, then
 * aes_stream_final; the reset can't be left out, since it alone loads the chain from the IV. The
 * context carries the partial block and the chain from one call to the next. Whole blocks go
 * through EncryptInMode, and the final call pads the tail or, in the stream modes, masks it with
 * key stream.
 */
#include "AesStream.h"

#include <openssl/evp.h>

#include <cstring>

// The cipher context may come back null; aes_set_key checks for that before it stores the object.
struct aes_stream_context::ExpandedKey {
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  ~ExpandedKey() { EVP_CIPHER_CTX_free(cipher); }
};

// Both are defined here because unique_ptr needs the complete ExpandedKey to delete it.
aes_stream_context::aes_stream_context() = default;
aes_stream_context::~aes_stream_context() = default;

namespace {

bool KnownMode(int32_t mode) { return mode >= AES_MODE_ECB && mode <= AES_MODE_CFB; }

void Xor(uint8_t* into, const uint8_t* with) {
  for (size_t i = 0; i < kAesBlockSize; ++i) into[i] ^= with[i];
}

// One block of input to one block of output in the context's mode.
void EncryptInMode(aes_stream_context& context, const uint8_t* in, uint8_t* out) {
  switch (context.mode) {
    case AES_MODE_ECB:
      std::memcpy(out, in, kAesBlockSize);
      aes_encrypt_block(context, out);
      break;
    case AES_MODE_CBC:
      std::memcpy(out, in, kAesBlockSize);
      // The plaintext is mixed with the chain before the cipher runs, and the resulting ciphertext
      // becomes the chain for the next block.
      Xor(out, context.chain);
      aes_encrypt_block(context, out);
      std::memcpy(context.chain, out, kAesBlockSize);
      break;
    case AES_MODE_OFB:
      // The chain is the key stream itself, encrypted again for each block and never touched by
      // the data.
      aes_encrypt_block(context, context.chain);
      std::memcpy(out, in, kAesBlockSize);
      Xor(out, context.chain);
      break;
    case AES_MODE_CFB:
      aes_encrypt_block(context, context.chain);
      // After this the chain holds the ciphertext, which is both the output and the input of the
      // next block's key stream.
      Xor(context.chain, in);
      std::memcpy(out, context.chain, kAesBlockSize);
      break;
  }
}

}  // namespace

void aes_stream_init(int32_t mode, int32_t padding, const uint8_t* iv, aes_stream_context& context) {
  context.mode = mode;
  context.padding = padding;
  if (iv != nullptr)
    std::memcpy(context.iv, iv, kAesBlockSize);
  else
    std::memset(context.iv, 0, kAesBlockSize);
}

int aes_set_key(const uint8_t* key, size_t keyLength, aes_stream_context& context) {
  // ECB whatever the context's mode, since the chaining is done in EncryptInMode.
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                             : keyLength == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
  if (cipher == nullptr || key == nullptr) return kAesBadKeyLength;
  auto expanded = std::make_unique<aes_stream_context::ExpandedKey>();
  if (expanded->cipher == nullptr || EVP_EncryptInit_ex(expanded->cipher, cipher, nullptr, key, nullptr) != 1) {
    return kAesBadKeyLength;
  }
  // aes_pad_block does the padding, so OpenSSL's own is turned off.
  EVP_CIPHER_CTX_set_padding(expanded->cipher, 0);
  // Replaced only once the new key is fully set up; a failed call leaves the earlier key in place.
  context.key = std::move(expanded);
  return 0;
}

void aes_stream_reset(aes_stream_context& context) {
  context.blockCount = 0;
  std::memset(context.block, 0, kAesBlockSize);
  if (context.mode != AES_MODE_ECB) std::memcpy(context.chain, context.iv, kAesBlockSize);
}

int aes_stream_update(aes_stream_context& context, const uint8_t* input, size_t inputLength, uint8_t* output,
                      size_t& outputLength) {
  if (!KnownMode(context.mode) || input == output) return kAesBadArgument;
  outputLength = 0;
  // Too little for a whole block: 10 bytes held and 3 more give 13, which are kept with no output.
  if (context.blockCount + inputLength < kAesBlockSize) {
    std::memcpy(context.block + context.blockCount, input, inputLength);
    context.blockCount += inputLength;
    return 0;
  }
  // With 10 bytes held and 30 coming in, 6 complete the first block, the loop encrypts 16 more,
  // and 8 are kept: 32 bytes out. The test above ensures the input holds at least `used` bytes.
  size_t used = kAesBlockSize - context.blockCount;
  std::memcpy(context.block + context.blockCount, input, used);
  EncryptInMode(context, context.block, output);
  outputLength = kAesBlockSize;
  for (; inputLength - used >= kAesBlockSize; used += kAesBlockSize) {
    EncryptInMode(context, input + used, output + outputLength);
    outputLength += kAesBlockSize;
  }
  context.blockCount = inputLength - used;
  std::memcpy(context.block, input + used, context.blockCount);
  return 0;
}

int aes_stream_final(aes_stream_context& context, uint8_t* output, size_t& outputLength) {
  outputLength = 0;
  switch (context.mode) {
    case AES_MODE_ECB:
    case AES_MODE_CBC: {
      const int pad = aes_pad_block(context.block, context.blockCount, context.padding);
      // Pad lengths run from 0 to 16 and the error codes lie far above, so one comparison tells
      // them apart.
      if (pad > static_cast<int>(kAesBlockSize)) return pad;
      if (pad == 0) return 0;
      EncryptInMode(context, context.block, output);
      outputLength = kAesBlockSize;
      break;
    }
    case AES_MODE_OFB:
    case AES_MODE_CFB: {
      // The tail comes out at its own length, so these modes ignore the padding setting.
      uint8_t stream[kAesBlockSize];
      std::memcpy(stream, context.chain, kAesBlockSize);
      aes_encrypt_block(context, stream);
      for (size_t i = 0; i < context.blockCount; ++i) output[i] = context.block[i] ^ stream[i];
      outputLength = context.blockCount;
      break;
    }
    default:
      return kAesBadArgument;
  }
  context.blockCount = 0;
  return 0;
}

int aes_pad_block(uint8_t* block, size_t count, int32_t padding) {
  if (padding == AES_PADDING_PKCS7) {
    // 13 bytes get three bytes of value 3; an empty block gets a full 16, so the padding can
    // always be found and removed.
    const auto pad = static_cast<uint8_t>(kAesBlockSize - count);
    std::memset(block + count, pad, pad);
    return pad;
  }
  if (padding == AES_PADDING_NONE) return count == 0 ? 0 : kAesPartialBlockLeft;
  return kAesBadArgument;
}

void aes_encrypt_block(const aes_stream_context& context, uint8_t* block) {
  if (!context.key) return;
  int written = 0;
  uint8_t out[kAesBlockSize];
  EVP_EncryptUpdate(context.key->cipher, out, &written, block, static_cast<int>(kAesBlockSize));
  std::memcpy(block, out, kAesBlockSize);
}
