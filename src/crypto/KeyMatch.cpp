/*
 * Parses the certificate, takes the public key it carries and compares it with the given key; a
 * certificate that fails to parse gives false.
 */
#include "crypto/KeyMatch.h"

#include "crypto/ObjectParsing.h"
#include "crypto/OpenSSLException.h"

#include <openssl/err.h>

bool certificateHoldsKey(std::span<const uint8_t> certificate, const EVP_PKEY& key) {
    X509Ptr parsed;
    try {
        parsed = parseCertificate(certificate);
    } catch (const OpenSSLException&) {
        return false;
    }
    const EVP_PKEY* carried = X509_get0_pubkey(parsed.get());
    // 1: equal; 0, -1, -2: different, of another type, or not comparable.
    const bool equal = carried != nullptr && EVP_PKEY_cmp(carried, &key) == 1;
    // Drops errors the comparison queued.
    ERR_clear_error();
    return equal;
}
