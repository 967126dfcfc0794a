/*
 * Builds a certificate signing request or a self-signed certificate for a PIV key slot, with the
 * signature made by the card's private key. Both public builders hand signedOnCard a lambda that
 * builds and prints the object. signedOnCard wraps the slot's public key in a library key whose
 * private operation is sent to the card through a CardSigningContext, runs the lambda, and reports
 * a card failure recorded in that context as a DeviceException. The four-string overload forwards
 * to the SubjectFields overload with no alternative names, and every signature here uses SHA-256.
 */
#include "crypto/KeyInfo.h"
#include "crypto/OpenSSLException.h"
#include "crypto/PemPrinting.h"
#include "device/piv/CardSigning.h"
#include "device/piv/CertificateRequest.h"
#include "device/piv/PivSession.h"
#include "device/piv/SelfSignedCertificate.h"
#include "device/transport/DeviceException.h"

#include <functional>
#include <stdexcept>

namespace {

using SignedPem = std::function<std::string(EVP_PKEY& signingKey)>;

// Runs build with a signing key whose private-key operation is the card's: the library sees
// only a failed callback when the card fails, so the card's own failure is the one reported.
std::string signedOnCard(PivSession& session, uint8_t slot, const KeyInfo& publicKey,
                         const SignedPem& build) {
    // An unknown slot is rejected before any key is built or any command reaches the card.
    if (findPivKeySlot(slot) == nullptr) {
        throw std::runtime_error("PIV slot is not valid.");
    }
    // The card callbacks record their failure in errorCode and statusWord of this context, which
    // is why it outlives the signing below.
    CardSigningContext context{session.channel(), algorithmIdOf(publicKey), slot, HashType::Sha256};
    // Read before signing, so the context already knows the slot's touch setting when the first
    // private-key operation runs.
    context.waitsForTouch = session.keyWaitsForTouch(slot);
    try {
        // Declared in this order, so they are freed key first, then method.
        RsaMethodPtr rsaMethod;
        EcKeyMethodPtr ecMethod;
        EvpPkeyPtr signingKey;
        // Any key that is not RSA takes the EC path.
        if (publicKey.isRSA()) {
            rsaMethod = makeCardRSAMethod(context);
            signingKey = makeCardRSAKey(*publicKey.key, *rsaMethod);
        } else {
            ecMethod = makeCardECKeyMethod();
            signingKey = makeCardECKey(*publicKey.key, context, *ecMethod);
        }
        // Checked after a successful build too, so a card error that the library did not turn into
        // an OpenSSLException still fails the call instead of returning a PEM.
        std::string pem = build(*signingKey);
        if (context.errorCode != 0) {
            throw DeviceException(context.errorCode, context.statusWord);
        }
        return pem;
    } catch (const OpenSSLException&) {
        // An OpenSSLException with no card error recorded is a library failure and is rethrown
        // unchanged.
        if (context.errorCode != 0) {
            throw DeviceException(context.errorCode, context.statusWord);
        }
        throw;
    }
}

} // namespace

std::string PivSession::createCertificateRequest(uint8_t slot, const KeyInfo& publicKey,
                                                 const std::string& commonName,
                                                 const std::string& country,
                                                 const std::string& organization,
                                                 const std::string& organizationUnit) {
    // The short form carries no alternative names.
    return createCertificateRequest(
        slot, publicKey, SubjectFields{commonName, country, organization, organizationUnit}, {});
}

std::string PivSession::createCertificateRequest(uint8_t slot, const KeyInfo& publicKey,
                                                 const SubjectFields& subject,
                                                 const std::vector<std::string>& altNames) {
    // The lambda captures publicKey, subject and altNames by reference; signedOnCard calls it
    // before returning, so they are still alive.
    return signedOnCard(*this, slot, publicKey, [&](EVP_PKEY& signingKey) {
        const X509ReqPtr request =
            buildSignedRequest(*publicKey.key, signingKey, HashType::Sha256, subject, altNames);
        return printCertificateRequest(*request);
    });
}

std::string PivSession::createSelfSignedCertificate(uint8_t slot, const KeyInfo& publicKey,
                                                    const SubjectFields& subject,
                                                    const std::vector<std::string>& altNames,
                                                    uint32_t validDays) {
    return signedOnCard(*this, slot, publicKey, [&](EVP_PKEY& signingKey) {
        const X509Ptr certificate = buildSelfSignedCertificate(
            *publicKey.key, signingKey, HashType::Sha256, subject, altNames, validDays);
        return printCertificate(*certificate);
    });
}
