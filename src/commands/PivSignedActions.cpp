/*
 * Lets the card sign a certificate request or a self-signed certificate for the public key in
 * --input. signedForInputKey reads that key, collects the subject alternative names and runs the
 * card call twice through textSignedOnCard. The returned PEM is parsed, its signature is checked
 * against the public key it names, and only then is it delivered. withTheSlotsPrivateKey holds a
 * PivTouchPromptScope while the card signs and turns the card's illegal-state error into a "no
 * private key" failure.
 */
#include "app/KeyManagementError.h"
#include "app/Output.h"
#include "commands/PivCommand.h"
#include "commands/PivTouchPrompt.h"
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

// The card signs once to report the size and once to hand the text out; an EC signature may
// come out shorter the second time, so the second size is the one kept.
std::string textSignedOnCard(const SignOnCard& sign) {
    uint64_t size = 0;
    throwOnError(sign(nullptr, &size));
    std::string pem(size, '\0');
    throwOnError(sign(pem.data(), &size));
    // If the first call reports 72 bytes and the second writes 71, the text is cut to 71, so no
    // trailing zero byte reaches the PEM parser.
    pem.resize(size);
    return pem;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    // The span only views the text's bytes; at its call sites the text is a temporary that lives
    // until the end of the full expression, which covers the parse.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<const char*> textsOf(const std::vector<std::string>& names) {
    // The pointers point into names, so they are valid only while that vector and its strings stay
    // unchanged, which holds for the single signing call.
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
    // The parsed key is passed to the card call by reference, so it must outlive both signing
    // passes, which it does as a local.
    const std::unique_ptr<KeyInfo> publicKey = describedKey(parsePublicKey(publicKeyFile));
    const std::vector<const char*> names = textsOf(subjectAltNames);
    return textSignedOnCard(
        [&](char* out, uint64_t* size) { return sign(*publicKey, names, out, size); });
}

int32_t PivCommand::requestCertificate() {
    return withTheSlotsPrivateKey([&] {
        const X509ReqPtr request = parseCertificateRequest(
            bytesOf(signedForInputKey([&](const KeyInfo& key, const std::vector<const char*>& names,
                                          char* out, uint64_t* size) {
                // Without names the request is made as it always was.
                if (names.empty()) {
                    // The PIN is sent with each signing call, and a list of names selects the
                    // other entry point below.
                    return piv_createCertificateRequest(readerName.c_str(), pin.c_str(),
                                                        slotReference(), &key, commonName.c_str(),
                                                        country.c_str(), organizationName.c_str(),
                                                        organizationUnit.c_str(), out, size);
                }
                // The names go as a pointer and a count, taken from the vector built in
                // signedForInputKey.
                return piv_createCertificateRequestWithNames(
                    readerName.c_str(), pin.c_str(), slotReference(), &key, commonName.c_str(),
                    country.c_str(), organizationName.c_str(), organizationUnit.c_str(),
                    names.data(), names.size(), out, size);
            })));
        // The card signs with the slot's key whatever public key the request names.
        if (!requestSignatureVerifies(*request)) {
            // For example, with --input pub.pem and slot 9a, the message reads "The public key in
            // pub.pem does not belong to the key in slot 9a".
            throw notTheSlotsKey();
        }
        deliver(printCertificateRequest(*request),
                "Successfully wrote certificate signing request to ");
    });
}

int32_t PivCommand::generateCertificate() {
    return withTheSlotsPrivateKey([&] {
        const X509Ptr certificate = parseCertificate(
            bytesOf(signedForInputKey([&](const KeyInfo& key, const std::vector<const char*>& names,
                                          char* out, uint64_t* size) {
                // This call always takes the names, even when the list is empty, together with the
                // validity in days.
                return piv_createSelfSignedCertificate(
                    readerName.c_str(), pin.c_str(), slotReference(), &key, commonName.c_str(),
                    country.c_str(), organizationName.c_str(), organizationUnit.c_str(),
                    names.data(), names.size(), static_cast<uint32_t>(validDays), out, size);
            })));
        // As with the request, the card signs with the slot's key, so a certificate whose named
        // key does not match fails this check.
        if (!certificateSignatureVerifies(*certificate)) {
            throw notTheSlotsKey();
        }
        deliver(printCertificate(*certificate), "Successfully wrote certificate to ");
    });
}

int32_t PivCommand::withTheSlotsPrivateKey(const std::function<void()>& sign) {
    // The scope object lives until the method returns, so it covers the signing and the error
    // handling.
    const PivTouchPromptScope touchPrompt;
    try {
        sign();
    } catch (const KeyManagementError& error) {
        // Every other error from the card, and any non-KeyManagementError exception, goes up
        // unchanged.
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
