#pragma once

#include <cstdint>
#include <openssl/evp.h>
#include <span>

// True when the certificate (DER or PEM) carries exactly this public key: same type, same
// RSA modulus and exponent, same EC curve and point. A certificate the library cannot read
// carries none.
bool certificateHoldsKey(std::span<const uint8_t> certificate, const EVP_PKEY& key);
