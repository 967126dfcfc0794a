#pragma once

#include "encoding/SecretBytes.h"

#include <cstdint>
#include <openssl/evp.h>
#include <span>
#include <vector>

// Encrypts data with the cipher in ECB mode without padding: the management-key witness,
// one block. The caller has checked the key and block sizes, which the library does not.
// OpenSSLException when the library fails.
std::vector<uint8_t> encryptEcbBlock(const EVP_CIPHER& cipher, const SecretBytes& key,
                                     std::span<const uint8_t> block);
