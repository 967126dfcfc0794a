#pragma once

#include "device/piv/CertificateRequest.h"
#include "device/piv/Piv.h"
#include "device/piv/PivMetadata.h"
#include "device/piv/PivTables.h"
#include "device/session/Session.h"
#include "device/transport/ApduExchange.h"
#include "encoding/SecretBytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct KeyInfo;
struct CertificateInfo;

// Retry state of the PIN or the PUK as GET METADATA reports it. The counts are -1 when the
// card did not report them; isDefault is non-zero while the factory value is still set.
struct PivRetryInfo {
    int32_t totalRetries = -1;
    int32_t remainingRetries = -1;
    int32_t isDefault = 0;
};

// A session with the PIV applet selected; lives for one entry-point call. Management-key
// authentication and PIN verification hold only for this connection. Methods throw
// DeviceException; argument checks that the card cannot make throw std::runtime_error.
class PivSession : public Session {
public:
    explicit PivSession(const std::string& readerName);

    // The SELECT answer (application property template), as the card sent it.
    const Bytes& selectResponse() const { return selectAnswer; }

    // Credentials and identity.
    std::string getVersion() const;
    uint64_t getSerialNumber();
    PivRetryInfo getPinRetries();
    PivRetryInfo getPukRetries();
    void verifyPin(const SecretBytes& pin);
    void changePin(const SecretBytes& oldPin, const SecretBytes& newPin);
    void changePuk(const SecretBytes& oldPuk, const SecretBytes& newPuk);
    void unblockPin(const SecretBytes& puk, const SecretBytes& newPin);
    // Management keys are hex text of the algorithm's length: 16 bytes AES-128, 32 AES-256, 24
    // Triple-DES or AES-192 (Triple-DES first; AES-192 when the card refuses it and its metadata
    // names AES-192). Every failure is QUENLIX_KEY_ERROR_AUTH.
    void authenticate(const SecretBytes& managementKeyHex);
    // algorithm: an identifier of pivManagementKeyAlgorithms, whose length the key must have.
    void setManagementKey(const SecretBytes& newManagementKeyHex, uint8_t algorithm = pivTripleDes);
    // GET METADATA of the management key and of a key slot; the slot's is none when the card
    // answers 6A82 (no key in the slot). Other status words throw DeviceException.
    PivManagementKeyMetadata getManagementKeyMetadata();
    std::optional<PivSlotKeyMetadata> getKeyMetadata(uint8_t slot);
    // True when the slot's key has touch policy always or cached; false when the card refuses
    // GET METADATA with a status word (it does not report it).
    bool keyWaitsForTouch(uint8_t slot);
    // The management key and every slot's key, with how each slot's certificate relates to it.
    PivKeyListing listKeys();
    // Also restores the default PIN and PUK on the card.
    void setRetries(uint32_t pinRetries, uint32_t pukRetries);
    // Refused by the card unless PIN and PUK are both blocked.
    void reset();

    // Keys. Both replace whatever key the slot held.
    std::unique_ptr<KeyInfo> generateKeyPair(uint8_t slot, uint8_t algorithm,
                                             const PivKeyPolicies& policies = {});
    // keyData: a private key file, PEM or DER.
    void importPrivateKey(uint8_t slot, const SecretBytes& keyData,
                          const PivKeyPolicies& policies = {});

    // Data objects and certificates.
    Bytes getData(const PivObjectId& objectId);
    void putData(const PivObjectId& objectId, const Bytes& content);
    // Empty certificateData empties the slot's certificate object.
    void importCertificate(uint8_t slot, const Bytes& certificateData);
    std::unique_ptr<CertificateInfo> readCertificate(uint8_t slot);
    void deleteCertificate(uint8_t slot);
    // Key references of the slots holding a certificate object, in slot-table order.
    Bytes listCertificates();
    void updateKeyHistory();
    Bytes getCcc();
    Bytes getChuid();
    // Each writes a new object with fresh random parts and returns its content.
    Bytes setCcc();
    Bytes setChuid();

    // PEM of a certificate signing request for publicKey, signed by the card with the slot's
    // private key (the PIN must have been verified). Empty subject texts are left out.
    std::string createCertificateRequest(uint8_t slot, const KeyInfo& publicKey,
                                         const std::string& commonName, const std::string& country,
                                         const std::string& organization,
                                         const std::string& organizationUnit);
    // The same with subject alternative names ("DNS:name", "email:address", "URI:uri",
    // "IP:address") in the request's extension request attribute; none adds no attribute.
    std::string createCertificateRequest(uint8_t slot, const KeyInfo& publicKey,
                                         const SubjectFields& subject,
                                         const std::vector<std::string>& altNames);
    // PEM of an X.509 v3 certificate for publicKey whose issuer is its subject, signed by the
    // card with the slot's private key (the PIN must have been verified); see
    // buildSelfSignedCertificate.
    std::string createSelfSignedCertificate(uint8_t slot, const KeyInfo& publicKey,
                                            const SubjectFields& subject,
                                            const std::vector<std::string>& altNames,
                                            uint32_t validDays);

private:
    // Key references of the PIN and the PUK, the P2 of the commands that name them.
    static constexpr uint8_t pinReference = 0x80;
    static constexpr uint8_t pukReference = 0x81;

    PivRetryInfo getRetries(uint8_t keyReference);
    Bytes getMetadata(uint8_t keyReference);

    Bytes selectAnswer;
};
