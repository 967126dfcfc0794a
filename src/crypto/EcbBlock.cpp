/*
 * Encrypts the data in one OpenSSL pass with padding off: a fresh cipher context, initialised with
 * the key and no IV, one update and one final, with the output trimmed to the lengths the library
 * reports.
 */
#include "crypto/EcbBlock.h"

#include "crypto/OpenSSLException.h"
#include "crypto/OpenSSLHandles.h"

#include <openssl/err.h>

std::vector<uint8_t> encryptEcbBlock(const EVP_CIPHER& cipher, const SecretBytes& key,
                                     std::span<const uint8_t> block) {
    // Empties the thread's error queue so that entries left by earlier calls are not taken for
    // this call's.
    ERR_clear_error();
    const CipherContextPtr context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw OpenSSLException("Cannot create new cipher context: Out of memory");
    }
    if (EVP_EncryptInit_ex(context.get(), &cipher, nullptr, key.data(), nullptr) != 1) {
        throw OpenSSLException("EVP encryption initialization failed");
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // Room for a padding block the library would add were padding on.
    std::vector<uint8_t> encrypted(block.size() +
                                   static_cast<size_t>(EVP_CIPHER_block_size(&cipher)));
    int updateLength = 0;
    if (EVP_EncryptUpdate(context.get(), encrypted.data(), &updateLength, block.data(),
                          static_cast<int>(block.size())) != 1) {
        throw OpenSSLException("EVP encryption update failed");
    }
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), encrypted.data() + updateLength, &finalLength) == 0) {
        throw OpenSSLException("EVP encryption failed");
    }
    // With padding off, the final step writes nothing: a 16-byte AES block gives 16 plus 0, and
    // the spare block of room is dropped.
    encrypted.resize(static_cast<size_t>(updateLength) + static_cast<size_t>(finalLength));
    return encrypted;
}
