#include "PivCardOperations.h"

#include "FuzzedCard.h"
#include "crypto/CertificateInfo.h"
#include "crypto/KeyInfo.h"
#include "crypto/ObjectParsing.h"
#include "device/piv/Piv.h"
#include "device/piv/PivTables.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

namespace {

const char* const reader = FuzzedCard::readerName;
const char* const managementKey = "010203040506070801020304050607080102030405060708";

const std::string_view ecPrivateKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgAAAAAAAAAAAAAAAA
AAAAAAAAAABe7cDeEjRWeJq83vChRANCAARpBKybAogGRcACXMCeY0L/Q2DYuIKk
MlH26/3wcNfaYSNjhAoAFubfAcLywP/SVkSFDCZNFuj61OCIVm05P4HQ
-----END PRIVATE KEY-----
)";

const std::string_view ecPublicKey = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEaQSsmwKIBkXAAlzAnmNC/0Ng2LiC
pDJR9uv98HDX2mEjY4QKABbm3wHC8sD/0lZEhQwmTRbo+tTgiFZtOT+B0A==
-----END PUBLIC KEY-----
)";

const std::string_view rsaPublicKey = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC814yeK3Wkqhytm+7PFRNOgBwz
uCosogPL831oB66hlx4JUnCw7SkEXUYBYPaNpDRI1CTZMQeg7sL/avXhHrCe9Af0
ZBRnuvXoTtBln2ecrlPkvRBrbJge7PdyHsg51khm7D87+6QAhOVsa9akK6Yx5T8E
42UhAXg1/hW2eqiaBwIDAQAB
-----END PUBLIC KEY-----
)";

const std::string_view certificate = R"(-----BEGIN CERTIFICATE-----
MIIBdDCCARugAwIBAgIUXTjaEDpwg80tos1SZhBSeIyukLMwCgYIKoZIzj0EAwIw
EDEOMAwGA1UEAwwFU3dlZXAwHhcNMjYxMjA5MTkxNDQxWhcNMzYxMjA2MTkxNDQx
WjAQMQ4wDAYDVQQDDAVTd2VlcDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGkE
rJsCiAZFwAJcwJ5jQv9DYNi4gqQyUfbr/fBw19phI2OECgAW5t8BwvLA/9JWRIUM
Jk0W6PrU4IhWbTk/gdCjUzBRMB0GA1UdDgQWBBRSdJXYn9U9jUR6MmGP1Qigosw1
rDAfBgNVHSMEGDAWgBRSdJXYn9U9jUR6MmGP1Qigosw1rDAPBgNVHRMBAf8EBTAD
AQH/MAoGCCqGSM49BAMCA0cAMEQCIFiWwa3fEthIddtQFhsLR6iRuy1Ye0YbTadz
9tZTb/AcAiBSmM5XkcRIESsTH+c79rPSg/KAm1/4+SCvo6HdXXYAJQ==
-----END CERTIFICATE-----
)";

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

using ObjectRead = int32_t (*)(const char*, uint8_t*, uint64_t*);

void readObject(ObjectRead read) {
    uint64_t length = 0;
    if (read(reader, nullptr, &length) != 0) {
        return;
    }
    const auto buffer = std::make_unique<uint8_t[]>(length);
    uint64_t capacity = length;
    if (read(reader, buffer.get(), &capacity) == 0) {
        require(capacity <= length);
    }
}

const char* const altNames[] = {"DNS:sweep.example", "IP:10.0.0.1"};

enum class Signed { Request, RequestWithoutNames, RequestWithNames, Certificate };

int32_t signOnCard(Signed what, uint8_t slot, const KeyInfo& publicKey, char* out, uint64_t* size) {
    switch (what) {
    case Signed::Request:
        return piv_createCertificateRequest(reader, "123456", slot, &publicKey, "Sweep", "DE",
                                            "Sweep", "", out, size);
    case Signed::RequestWithoutNames:
        return piv_createCertificateRequestWithNames(reader, "123456", slot, &publicKey, "Sweep",
                                                     "DE", "Sweep", "", nullptr, 0, out, size);
    case Signed::RequestWithNames:
        return piv_createCertificateRequestWithNames(reader, "123456", slot, &publicKey, "Sweep",
                                                     "DE", "Sweep", "", altNames, 2, out, size);
    case Signed::Certificate:
        return piv_createSelfSignedCertificate(reader, "123456", slot, &publicKey, "Sweep", "DE",
                                               "Sweep", "", altNames, 2, 30, out, size);
    }
    return -1;
}

// The public keys of the requests, read once: they are the same for every input.
const KeyInfo& ecRequestKey() {
    static const std::unique_ptr<KeyInfo> key = describedKey(parsePublicKey(bytesOf(ecPublicKey)));
    return *key;
}

const KeyInfo& rsaRequestKey() {
    static const std::unique_ptr<KeyInfo> key = describedKey(parsePublicKey(bytesOf(rsaPublicKey)));
    return *key;
}

// As the command does: a size query, then the request (or certificate) into a buffer of that
// size.
void signedOnCard(uint8_t slot, const KeyInfo& publicKey, Signed what) {
    const auto create = [&](char* out, uint64_t* size) {
        return signOnCard(what, slot, publicKey, out, size);
    };
    uint64_t length = 0;
    if (create(nullptr, &length) != 0) {
        return;
    }
    const auto buffer = std::make_unique<char[]>(length);
    uint64_t capacity = length;
    if (create(buffer.get(), &capacity) == 0) {
        require(capacity <= length);
    }
}

} // namespace

void pivChuid() {
    readObject(piv_getChuid);
}

void pivCcc() {
    readObject(piv_getCcc);
}

void pivListCertificates() {
    uint8_t slots[32];
    uint64_t length = sizeof slots;
    if (piv_listCertificates(reader, slots, &length) == 0) {
        require(length <= sizeof slots);
    }
}

void pivReadCertificate() {
    CertificateInfo* read = nullptr;
    const int32_t result = piv_readCertificate(reader, 0x9A, &read);
    require((result == 0) == (read != nullptr));
    if (read == nullptr) {
        return;
    }
    require(piv_certificateAlgorithm(read) != nullptr && piv_certificateSubject(read) != nullptr &&
            piv_certificateIssuer(read) != nullptr && piv_certificateNotBefore(read) != nullptr &&
            piv_certificateNotAfter(read) != nullptr && piv_certificatePem(read) != nullptr);
    require(piv_certificateFingerprintLength(read) == 0 ||
            piv_certificateFingerprint(read) != nullptr);
    piv_freeCertificate(read);
}

void pivImportCertificate() {
    const auto file = bytesOf(certificate);
    piv_importCertificate(reader, managementKey, 0x83, file.data(), file.size());
}

void pivGenerateKeyPair() {
    KeyInfo* generated = nullptr;
    const int32_t result = piv_generateKeyPair(reader, managementKey, 0x9A, 0x11, &generated);
    require((result == 0) == (generated != nullptr));
    piv_freeKeyInfo(generated);
}

void pivImportPrivateKey() {
    const auto file = bytesOf(ecPrivateKey);
    piv_importPrivateKey(reader, managementKey, 0x9D, file.data(), file.size());
}

// As the command makes a request without names.
void pivCertificateRequestRsa() {
    signedOnCard(0x9C, rsaRequestKey(), Signed::RequestWithoutNames);
}

void pivCertificateRequestEc() {
    signedOnCard(0x9A, ecRequestKey(), Signed::Request);
}

void pivCertificateRequestWithNames() {
    signedOnCard(0x9A, ecRequestKey(), Signed::RequestWithNames);
}

void pivSelfSignedCertificateRsa() {
    signedOnCard(0x9C, rsaRequestKey(), Signed::Certificate);
}

void pivSelfSignedCertificateEc() {
    signedOnCard(0x9A, ecRequestKey(), Signed::Certificate);
}

void pivGenerateKeyPairWithPolicies() {
    KeyInfo* generated = nullptr;
    const int32_t result =
        piv_generateKeyPairWithPolicies(reader, managementKey, 0x9C, 0x14, 0x03, 0x02, &generated);
    require((result == 0) == (generated != nullptr));
    piv_freeKeyInfo(generated);
}

void pivListKeys() {
    PivKeyListing listing{};
    if (piv_listKeys(reader, &listing) != 0 || listing.metadataReported == 0) {
        return;
    }
    require(listing.keyCount <= pivKeySlotCount);
    for (uint64_t i = 0; i < listing.keyCount; ++i) {
        require(listing.keys[i].certificate <= PIV_CERTIFICATE_DIFFERS);
    }
}

// The sweep's AES cards: an AES-128 key replaced by an AES-256 one, and a key generated with
// the default key's bytes on a card whose management key is AES-192.
void pivSetAesManagementKey() {
    piv_setManagementKeyWithAlgorithm(
        reader, "000102030405060708090a0b0c0d0e0f",
        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 0x0C);
}

// As the command generates a key without policy options.
void pivGenerateKeyPairAes192() {
    KeyInfo* generated = nullptr;
    const PivKeyPolicies policies;
    const int32_t result = piv_generateKeyPairWithPolicies(
        reader, managementKey, 0x9A, 0x11, policies.pin, policies.touch, &generated);
    require((result == 0) == (generated != nullptr));
    piv_freeKeyInfo(generated);
}

void pivImportPrivateKeyWithPolicies() {
    const auto file = bytesOf(ecPrivateKey);
    piv_importPrivateKeyWithPolicies(reader, managementKey, 0x9D, file.data(), file.size(), 0x01,
                                     0x00);
}
