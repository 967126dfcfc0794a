#include "app/KeyManagementError.h"
#include "app/Output.h"
#include "commands/piv/PivCommand.h"
#include "commands/piv/PivTouchPrompt.h"
#include "crypto/Files.h"
#include "crypto/KeyInfo.h"
#include "crypto/ObjectParsing.h"
#include "crypto/PemPrinting.h"
#include "crypto/SignatureChecks.h"
#include "device/piv/Piv.h"
#include "device/transport/QuenlixKeyError.h"

#include <functional>
#include <stdexcept>

namespace {

using SignOnCard = std::function<int32_t(char* out, uint64_t* size)>;

// A buffer with room for any result, so that the card signs once. The DER holds the public key
// (at most twice the bytes of its file: a compressed EC point is expanded), each subject text
// twice (as subject and issuer), each name once, each with a few bytes of framing, and less
// than 4 KiB of structure and signature; PEM takes less than 1.4 bytes per DER byte.
size_t roomForSignedText(size_t keyFileSize, const std::vector<std::string>& texts) {
    constexpr size_t framing = 16;
    size_t inputs = keyFileSize;
    for (const std::string& text : texts) {
        inputs += text.size() + framing;
    }
    return 4 * inputs + 8192;
}

std::string textSignedOnCard(const SignOnCard& sign, size_t capacity) {
    std::string pem(capacity, '\0');
    uint64_t size = pem.size();
    throwOnError(sign(pem.data(), &size));
    pem.resize(size);
    return pem;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<const char*> textsOf(const std::vector<std::string>& names) {
    std::vector<const char*> texts;
    for (const std::string& name : names) {
        texts.push_back(name.c_str());
    }
    return texts;
}

} // namespace

// What the card signs for the public key in --input, with the subject alternative names.
std::string PivCommand::signedForInputKey(const SignForKey& sign) {
    const SecretBytes publicKeyFile = readFile(inputPath);
    const std::unique_ptr<KeyInfo> publicKey = describedKey(parsePublicKey(publicKeyFile));
    const std::vector<const char*> names = textsOf(subjectAltNames);
    std::vector<std::string> texts = subjectAltNames;
    texts.insert(texts.end(), {commonName, country, organizationName, organizationUnit});
    return textSignedOnCard(
        [&](char* out, uint64_t* size) { return sign(*publicKey, names, out, size); },
        roomForSignedText(publicKeyFile.size(), texts));
}

int32_t PivCommand::requestCertificate() {
    checkOutput();
    return withTheSlotsPrivateKey([&] {
        const X509ReqPtr request = parseCertificateRequest(
            bytesOf(signedForInputKey([&](const KeyInfo& key, const std::vector<const char*>& names,
                                          char* out, uint64_t* size) {
                // Without names the list is empty and the request is made as it always was.
                return piv_createCertificateRequestWithNames(
                    readerName.c_str(), pin.c_str(), slotReference(), &key, commonName.c_str(),
                    country.c_str(), organizationName.c_str(), organizationUnit.c_str(),
                    names.data(), names.size(), out, size);
            })));
        // The card signs with the slot's key whatever public key the request names.
        if (!requestSignatureVerifies(*request)) {
            throw notTheSlotsKey();
        }
        deliver(printCertificateRequest(*request),
                "Successfully wrote certificate signing request to ");
    });
}

int32_t PivCommand::generateCertificate() {
    checkOutput();
    return withTheSlotsPrivateKey([&] {
        const X509Ptr certificate = parseCertificate(
            bytesOf(signedForInputKey([&](const KeyInfo& key, const std::vector<const char*>& names,
                                          char* out, uint64_t* size) {
                return piv_createSelfSignedCertificate(
                    readerName.c_str(), pin.c_str(), slotReference(), &key, commonName.c_str(),
                    country.c_str(), organizationName.c_str(), organizationUnit.c_str(),
                    names.data(), names.size(), static_cast<uint32_t>(validDays), out, size);
            })));
        if (!certificateSignatureVerifies(*certificate)) {
            throw notTheSlotsKey();
        }
        deliver(printCertificate(*certificate), "Successfully wrote certificate to ");
    });
}

int32_t PivCommand::withTheSlotsPrivateKey(const std::function<void()>& sign) {
    const PivTouchPromptScope touchPrompt;
    try {
        sign();
    } catch (const KeyManagementError& error) {
        if (error.code != QUENLIX_KEY_ERROR_ILLEGAL_STATE) {
            throw;
        }
        return reportFailure(
            "No private key found. Generate a new key pair or import the private key");
    }
    return 0;
}

std::runtime_error PivCommand::notTheSlotsKey() const {
    return std::runtime_error("The public key in " + inputPath +
                              " does not belong to the key in slot " + slot);
}
