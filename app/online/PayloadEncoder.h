#pragma once

// The event reporter's payload encoding: AES-128 in ECB mode with PKCS#7 padding under a fixed
// key from the settings, then Base64. The key is the same in every copy of the application, so
// this is an encoding the event server expects, not protection of the content.

#include <cstdint>
#include <string>
#include <vector>

// Encrypts the input under the first 16 bytes of the key; 0 with the output, or -1 (no key, a
// key shorter than 16 bytes, or a failure of the cipher).
int encryptBufferWithKey(const uint8_t* input, size_t length, std::vector<uint8_t>& output, const std::string& key);

// The Base64 text of the encrypted input; empty when the encryption failed.
std::string EncryEncode(const std::string& input, const std::string& key);
