#pragma once

#include "encoding/SecretBytes.h"

#include <cstdint>
#include <span>
#include <vector>

// Encrypts exactly one 16-byte block with AES in ECB mode under a key of 16, 24 or 32 bytes
// (AES-128, -192, -256): the management-key witness. Other sizes throw std::runtime_error.
std::vector<uint8_t> aesEncrypt(const SecretBytes& key, std::span<const uint8_t> block);
