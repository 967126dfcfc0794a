#include "crypto/Aes.h"

#include "crypto/EcbBlock.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr size_t blockSize = 16;

const EVP_CIPHER* cipherForKeySize(size_t keySize) {
    switch (keySize) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

} // namespace

std::vector<uint8_t> aesEncrypt(const SecretBytes& key, std::span<const uint8_t> block) {
    const EVP_CIPHER* cipher = cipherForKeySize(key.size());
    // The library would read as many key bytes as the cipher takes whatever the size given.
    if (cipher == nullptr || block.size() != blockSize) {
        throw std::runtime_error("AES takes one 16-byte block under a key of 16, 24 or 32 bytes");
    }
    return encryptEcbBlock(*cipher, key, block);
}
