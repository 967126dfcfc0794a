#include "crypto/TripleDes.h"

#include "crypto/EcbBlock.h"
#include "crypto/OpenSSLException.h"
#include "crypto/OpenSSLHandles.h"

#include <openssl/err.h>
#include <stdexcept>

namespace {

constexpr size_t blockSize = 8;
constexpr size_t keySize = 24;

} // namespace

std::vector<uint8_t> tripleDesEncrypt(const SecretBytes& key, std::span<const uint8_t> data,
                                      SymmetricCipher cipher) {
    if (cipher != SymmetricCipher::TripleDes) {
        throw std::runtime_error("Unsupported cipher");
    }
    // The library would read 24 key bytes and write one block whatever the sizes given.
    if (key.size() != keySize || data.size() != blockSize) {
        throw std::runtime_error("Triple-DES takes one 8-byte block under a 24-byte key");
    }
    return encryptEcbBlock(*EVP_des_ede3_ecb(), key, data);
}
