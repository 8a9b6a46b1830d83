// The reporter's payload encoding against published AES vectors (FIPS-197, SP 800-38A), the
// Base64 vectors of RFC 4648, and the stream layer's sizes and error codes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "AesStream.h"
#include "Base64.h"
#include "PayloadEncoder.h"

namespace {

// An empty text gives an empty vector, which Encrypt passes on as a missing initialisation vector.
std::vector<uint8_t> Hex(const char* text) {
  const QByteArray bytes = QByteArray::fromHex(text);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// toHex writes lower-case digits, so the expected cipher texts in the tables must be in lower case
// too.
std::string HexOf(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
      .toHex()
      .toStdString();
}

// The whole input through init, key, reset, update and final; the output, or the first error.
struct StreamResult {
  // The output counts only when this is 0. After a failed update or final it still has its
  // provisional size, the input plus one block.
  int error = 0;
  std::vector<uint8_t> output;
};

StreamResult Encrypt(int32_t mode, int32_t padding, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                     const std::vector<uint8_t>& input) {
  aes_stream_context context;
  // An empty vector goes in as a null pointer, which lets the ECB cases run without an
  // initialisation vector.
  aes_stream_init(mode, padding, iv.empty() ? nullptr : iv.data(), context);
  StreamResult result;
  // The key is set between init and reset, and a refused key ends the run before any data is fed.
  if ((result.error = aes_set_key(key.data(), key.size(), context)) != 0) return result;
  aes_stream_reset(context);
  // The spare block is room for the padding: 16 bytes of input with PKCS#7 fill all 32 bytes,
  // while 17 bytes use 32 of 33.
  result.output.resize(input.size() + kAesBlockSize);
  size_t written = 0;
  // Fed in uneven pieces, so the partial block carries over between calls.
  for (size_t at = 0; at < input.size();) {
    // Seven does not divide the block size. An input of 20 bytes goes in as 7, 7 and 6: the third
    // call completes the first block with 2 of its bytes and leaves 4 for the final call.
    const size_t piece = std::min<size_t>(input.size() - at, 7);
    size_t out = 0;
    if ((result.error = aes_stream_update(context, input.data() + at, piece, result.output.data() + written, out)) !=
        0) {
      return result;
    }
    written += out;
    at += piece;
  }
  size_t last = 0;
  if ((result.error = aes_stream_final(context, result.output.data() + written, last)) != 0) return result;
  // Cuts the provisional size down to what update and final reported. With PKCS#7, 15 bytes of
  // input reserve 31 and end up as 16.
  result.output.resize(written + last);
  return result;
}

// The SP 800-38A texts are two blocks long because chaining shows only from the second block on.
// OFB and CFB share their first cipher block, the plain text XOR the encrypted initialisation
// vector, and differ after it. The ECB case is given a vector as well, which must not change the
// result.
TEST(PayloadEncoder, BlockCipherMatchesPublishedVectors) {
  struct Vector {
    const char* name;
    int32_t mode;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
  };
  const char* kSp800Key = "2b7e151628aed2a6abf7158809cf4f3c";
  const char* kSp800Iv = "000102030405060708090a0b0c0d0e0f";
  const char* kSp800Plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
  const std::vector<Vector> vectors = {
      {"FIPS-197 AES-128", AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 AES-192", AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"FIPS-197 AES-256", AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A ECB", AES_MODE_ECB, kSp800Key, kSp800Iv, kSp800Plain,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
      {"SP 800-38A CBC", AES_MODE_CBC, kSp800Key, kSp800Iv, kSp800Plain,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {"SP 800-38A OFB", AES_MODE_OFB, kSp800Key, kSp800Iv, kSp800Plain,
       "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"},
      {"SP 800-38A CFB128", AES_MODE_CFB, kSp800Key, kSp800Iv, kSp800Plain,
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"},
      // A stream mode's last partial block is the plain text XOR the key stream, no padding.
      {"SP 800-38A OFB, 20 bytes", AES_MODE_OFB, kSp800Key, kSp800Iv, "6bc1bee22e409f96e93d7e117393172aae2d8a57",
       "3b3fd92eb72dad20333449f8e83cfb4a7789508d"},
  };
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    // No padding, because the published cipher texts are as long as their plain texts; PKCS#7
    // would append a whole extra block to the full-block cases.
    const StreamResult result =
        Encrypt(vector.mode, AES_PADDING_NONE, Hex(vector.key), Hex(vector.iv), Hex(vector.plain));
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(HexOf(result.output), vector.cipher);
  }
}

TEST(PayloadEncoder, PaddingSizesAndErrorCodes) {
  const std::vector<uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f");
  // PKCS#7 always adds 1 to 16 bytes: 0, 15, 16 and 17 bytes become 16, 16, 32 and 32.
  for (const auto& [length, expected] : std::vector<std::pair<size_t, size_t>>{{0, 16}, {15, 16}, {16, 32}, {17, 32}}) {
    const StreamResult result = Encrypt(AES_MODE_ECB, AES_PADDING_PKCS7, key, {}, std::vector<uint8_t>(length, 'a'));
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.output.size(), expected) << length;
    const std::string text(length, 'a');
    // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 5 * 4 + 4 = 24
    // and 32 give 10 * 4 + 4 = 44. The added 4 stands for the incomplete last group, so the
    // formula holds only for sizes that 3 does not divide; a 48-byte case would need another one.
    EXPECT_EQ(EncryEncode(text, "0123456789abcdef").size(), expected / 3 * 4 + 4) << length;
  }
  // Without padding, 5 bytes never fill an ECB block, and the leftover is reported instead of
  // being dropped.
  EXPECT_EQ(Encrypt(AES_MODE_ECB, AES_PADDING_NONE, key, {}, std::vector<uint8_t>(5, 'a')).error, kAesPartialBlockLeft);
  // Empty input skips the update loop altogether, so final alone has to succeed and write nothing.
  const StreamResult none = Encrypt(AES_MODE_ECB, AES_PADDING_NONE, key, {}, {});
  EXPECT_EQ(none.error, 0);
  EXPECT_TRUE(none.output.empty());
  // This key has 20 bytes, between the valid lengths of 16 and 24.
  EXPECT_EQ(Encrypt(AES_MODE_ECB, AES_PADDING_PKCS7, Hex("000102030405060708090a0b0c0d0e0f10111213"), {}, {}).error,
            kAesBadKeyLength);
  // Encrypt takes no result from aes_stream_init, so an unknown mode or padding has to show up in
  // a later call. The 20 bytes give the mode a full block to work on, and the 3 bytes reach the
  // end as a partial block that needs padding.
  EXPECT_EQ(Encrypt(7, AES_PADDING_PKCS7, key, {}, std::vector<uint8_t>(20, 'a')).error, kAesBadArgument);
  EXPECT_EQ(Encrypt(AES_MODE_ECB, 3, key, {}, std::vector<uint8_t>(3, 'a')).error, kAesBadArgument);

  aes_stream_context context;
  // CBC without an initialisation vector: the key is still accepted, and it is the update that
  // refuses to work. The calls are made one by one here because Encrypt would not tell which of
  // them failed.
  aes_stream_init(AES_MODE_CBC, AES_PADDING_PKCS7, nullptr, context);
  ASSERT_EQ(aes_set_key(key.data(), key.size(), context), 0);
  aes_stream_reset(context);
  uint8_t buffer[32] = {};
  size_t written = 0;
  EXPECT_EQ(aes_stream_update(context, buffer, sizeof buffer, buffer, written), kAesBadArgument);
}

// Lengths of 0 to 6 bytes go through each padding case twice. The last vector splits into the
// 6-bit values 62, 63, 62, 63, which pins the standard alphabet with + and / rather than the URL
// variant.
TEST(PayloadEncoder, Base64OfRfcVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {{"", ""},
                                                                    {"f", "Zg=="},
                                                                    {"fo", "Zm8="},
                                                                    {"foo", "Zm9v"},
                                                                    {"foob", "Zm9vYg=="},
                                                                    {"fooba", "Zm9vYmE="},
                                                                    {"foobar", "Zm9vYmFy"},
                                                                    {std::string("\xfb\xff\xbf", 3), "+/+/"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), encoded) << plain;
  }
}

TEST(PayloadEncoder, ReportBodyIsAesEcbPkcs7ThenBase64) {
  // Made with: printf '{\n   "AppId" : 5\n}\n' | openssl enc -aes-128-ecb -K <hex of the key> | base64
  const std::string body = EncryEncode("{\n   \"AppId\" : 5\n}\n", "0123456789abcdef");
  EXPECT_EQ(body, "/QeyzJ2loc90eul2R7uZhM8aqh/5+AOOWgL5jOI4vM0=");
  // Empty text still yields one block of padding, 24 characters, so an empty result is told apart
  // from an encoded empty text.
  EXPECT_EQ(EncryEncode("", "0123456789abcdef"), "N3Ii4GGpJMWRzZwn6hY+1A==");
  // A fixed key and no chaining: the same text always gives the same body.
  EXPECT_EQ(EncryEncode("{\n   \"AppId\" : 5\n}\n", "0123456789abcdef"), body);
  // Only the first 16 characters of the key count.
  EXPECT_EQ(EncryEncode("{\n   \"AppId\" : 5\n}\n", "0123456789abcdefXYZ"), body);
  // Without a usable key nothing is encoded.
  EXPECT_EQ(EncryEncode("text", ""), "");
  EXPECT_EQ(EncryEncode("text", "short"), "");
}

}  // namespace
