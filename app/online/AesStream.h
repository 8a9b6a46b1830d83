#pragma once

// A small block-cipher stream layer over AES (FIPS-197): ECB, CBC, OFB and CFB with 128-bit
// feedback, with no padding or PKCS#7 padding. The block cipher itself is OpenSSL's.

#include <cstddef>
#include <cstdint>
#include <memory>

enum AesMode : int32_t { AES_MODE_ECB = 1, AES_MODE_CBC = 2, AES_MODE_OFB = 3, AES_MODE_CFB = 4 };
enum AesPadding : int32_t { AES_PADDING_NONE = 1, AES_PADDING_PKCS7 = 2 };

// Error codes of the layer.
constexpr int kAesBadArgument = 4097;       // unknown mode or padding, or input and output the same buffer
constexpr int kAesBadKeyLength = 4098;      // a key of other than 16, 24 or 32 bytes
constexpr int kAesPartialBlockLeft = 4100;  // bytes left at the end with no padding

constexpr size_t kAesBlockSize = 16;

// One encryption's state; lives on the caller's stack.
struct aes_stream_context {
  aes_stream_context();
  ~aes_stream_context();
  aes_stream_context(const aes_stream_context&) = delete;
  aes_stream_context& operator=(const aes_stream_context&) = delete;

  int32_t mode = 0;
  int32_t padding = 0;
  uint8_t iv[kAesBlockSize] = {};
  uint8_t chain[kAesBlockSize] = {};
  uint8_t block[kAesBlockSize] = {};
  size_t blockCount = 0;
  // The expanded key (OpenSSL's cipher context); null until a key is set.
  struct ExpandedKey;
  std::unique_ptr<ExpandedKey> key;
};

void aes_stream_init(int32_t mode, int32_t padding, const uint8_t* iv, aes_stream_context& context);
// 0, or kAesBadKeyLength.
int aes_set_key(const uint8_t* key, size_t keyLength, aes_stream_context& context);
void aes_stream_reset(aes_stream_context& context);
// Encrypts whole blocks of the partial block and the input; the tail waits for more. The output
// must hold the partial block's bytes plus the input length; `outputLength` gets what was written.
int aes_stream_update(aes_stream_context& context, const uint8_t* input, size_t inputLength, uint8_t* output,
                      size_t& outputLength);
// The last (padded) block; writes at most 16 bytes.
int aes_stream_final(aes_stream_context& context, uint8_t* output, size_t& outputLength);
// Fills the block after `count` bytes; the pad length, 0 for none on an empty block, or an error.
int aes_pad_block(uint8_t* block, size_t count, int32_t padding);
// Encrypts one block in place under the context's key.
void aes_encrypt_block(const aes_stream_context& context, uint8_t* block);
