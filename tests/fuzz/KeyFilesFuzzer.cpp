// Feeds the files piv reads, PEM or DER of any shape, through the entry points that take them,
// behind a card that accepts every command. The first input byte picks the file, the rest is
// its content:
// - a private key to import: stored exactly when the card takes a key of its type and size
//   (RSA with two primes, the NIST curves), with the algorithm of that size, and otherwise
//   refused before any key byte is sent;
// - a public key to certify: a request made only for such a key, naming exactly that key;
// - a certificate to import: stored exactly when it is one the program reads, as its DER
//   within the certificate object.

#include "PivFuzzing.h"
#include "crypto/CertificateInfo.h"
#include "crypto/KeyInfo.h"
#include "crypto/ObjectParsing.h"
#include "crypto/OpenSSLException.h"
#include "device/ScriptedCard.h"
#include "device/piv/Piv.h"
#include "device/piv/PivTables.h"
#include "encoding/BerTlvBuilder.h"
#include "encoding/BerTlvParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <openssl/pem.h>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using namespace pivfuzz;

constexpr uint8_t slot = 0x9A;
constexpr uint8_t insImportKey = 0xFE;
constexpr uint8_t insPutData = 0xDB;
constexpr uint8_t insAuthenticate = 0x87;

// The signature the card gives for a key of the public key's kind and size.
Bytes signatureAnswer(const KeyInfo& publicKey) {
    const Bytes signature = publicKey.isRSA() ? Bytes(static_cast<size_t>(publicKey.bits) / 8, 0x01)
                                              : bytesOf("30 06 02 01 11 02 01 22");
    BerTlvBuilder builder;
    builder.addConstructed(0x7C).addPrimitive(0x82, signature);
    return withSuccess(builder.build());
}

// Answers the management-key witness, the signing command with signed, and anything else
// with 90 00; keeps the commands sent.
struct AcceptingCard : ScriptedCard {
    explicit AcceptingCard(Bytes signature = {}) : signedAnswer(std::move(signature)) {
        handler = [this](const Bytes& command) {
            if (command.size() > 4 && command[1] == insAuthenticate && command[2] == 0x03) {
                return command.size() == 9 ? bytesOf("7C 0A 81 08 00 11 22 33 44 55 66 77 90 00")
                                           : bytesOf("90 00");
            }
            if (command.size() > 4 && command[1] == insAuthenticate && !signedAnswer.empty()) {
                return signedAnswer;
            }
            return bytesOf("90 00");
        };
    }

    // The data of all commands with the instruction, chained parts joined.
    Bytes dataOf(uint8_t instruction) const {
        Bytes data;
        for (const Bytes& command : sent) {
            if (command.size() > 5 && command[1] == instruction) {
                data.insert(data.end(), command.begin() + 5, command.end());
            }
        }
        return data;
    }

    bool sentAny(uint8_t instruction) const {
        return std::any_of(sent.begin(), sent.end(), [instruction](const Bytes& command) {
            return command.size() > 1 && command[1] == instruction;
        });
    }

    Bytes signedAnswer;
};

template <typename Parse> std::unique_ptr<KeyInfo> describedOrNothing(Parse parse) {
    try {
        return describedKey(parse());
    } catch (const OpenSSLException&) {
        return nullptr;
    }
}

// The algorithm the card would store the key as; nothing for a key it cannot hold.
const PivAlgorithm* storedAs(const KeyInfo* key) {
    const PivAlgorithm* algorithm = key != nullptr ? findPivAlgorithmOfSize(*key) : nullptr;
    return algorithm != nullptr && keyFitsAlgorithm(*key, *algorithm) ? algorithm : nullptr;
}

void privateKey(std::span<const uint8_t> file) {
    const std::unique_ptr<KeyInfo> key = describedOrNothing([&] { return parsePrivateKey(file); });
    const PivAlgorithm* algorithm = storedAs(key.get());
    AcceptingCard card;
    const int32_t code =
        piv_importPrivateKey(reader, managementKey, slot, file.data(), file.size());
    require(knownCode(code));
    require((code == 0) == (algorithm != nullptr));
    require(card.sentAny(insImportKey) == (algorithm != nullptr));
    for (const Bytes& command : card.sent) {
        if (command.size() > 3 && command[1] == insImportKey) {
            require(command[2] == algorithm->id && command[3] == slot);
        }
    }
}

void publicKey(std::span<const uint8_t> file) {
    const std::unique_ptr<KeyInfo> key = describedOrNothing([&] { return parsePublicKey(file); });
    if (!key) {
        return;
    }
    AcceptingCard card(signatureAnswer(*key));
    const auto request = [&](char* out, uint64_t* size) {
        return piv_createCertificateRequest(reader, "123456", slot, key.get(), "CN", "", "", "",
                                            out, size);
    };
    uint64_t size = 0;
    const int32_t code = request(nullptr, &size);
    require(knownCode(code));
    require(code != 0 || storedAs(key.get()) != nullptr);
    if (code != 0) {
        return;
    }
    std::string pem(size, '\0');
    require(request(pem.data(), &size) == 0 && size <= pem.size());
    const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(size)));
    const X509ReqPtr parsed(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
    require(parsed != nullptr);
    require(EVP_PKEY_eq(X509_REQ_get0_pubkey(parsed.get()), key->key.get()) == 1);
}

void certificate(std::span<const uint8_t> file) {
    Bytes der;
    try {
        der = describeCertificate(*parseCertificate(file)).der;
    } catch (const OpenSSLException&) {
    }
    AcceptingCard card;
    const int32_t code =
        piv_importCertificate(reader, managementKey, slot, file.data(), file.size());
    require(knownCode(code));
    require((code == 0) == !der.empty());
    require(card.sentAny(insPutData) == !der.empty());
    if (code == 0) {
        const Bytes object = BerTlvParser(card.dataOf(insPutData)).find(0x53);
        require(BerTlvParser(object).find(0x70) == der);
    }
}

} // namespace

// A key file with a pass phrase makes the library ask for it on the terminal, or else on
// standard input; without either, it is refused at once instead of waiting for a typist.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setsid();
    require(std::freopen("/dev/null", "r", stdin) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const uint8_t> file(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        privateKey(file);
        break;
    case 1:
        publicKey(file);
        break;
    default:
        certificate(file);
        break;
    }
    return 0;
}
