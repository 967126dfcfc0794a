/*
 * Reads the certificates on a PIV card into CertificateListEntry values and renders them as
 * listing text. The slot list comes from a two-step size query. listCertificateEntries reads each
 * listed slot through readCertificateEntry. A certificate the card reports as invalid becomes a
 * message-only entry instead of ending the listing, while any other failure propagates.
 */
#include "commands/piv/PivCertificateEntry.h"

#include "app/KeyManagementError.h"
#include "app/PrintableText.h"
#include "device/piv/Piv.h"
#include "device/transport/QuenlixKeyError.h"
#include "encoding/Hex.h"

#include <memory>

namespace {

using OwnedCertificate = std::unique_ptr<CertificateInfo, decltype(&piv_freeCertificate)>;

std::vector<uint8_t> certificateSlots(const std::string& readerName) {
    uint64_t size = 0;
    // The first call, with no buffer, only reports how many slots hold a certificate. The second
    // call fills the buffer and may lower the count, so the vector is shrunk to the returned size.
    throwOnError(piv_listCertificates(readerName.c_str(), nullptr, &size));
    std::vector<uint8_t> slots(size);
    if (size > 0) {
        throwOnError(piv_listCertificates(readerName.c_str(), slots.data(), &size));
        slots.resize(size);
    }
    return slots;
}

} // namespace

CertificateListEntry readCertificateEntry(const std::string& readerName, uint8_t slot) {
    CertificateInfo* read = nullptr;
    const int32_t result = piv_readCertificate(readerName.c_str(), slot, &read);
    // Ownership is taken before throwOnError can throw, so a non-null result is handed to
    // piv_freeCertificate on every exit.
    const OwnedCertificate certificate(read, piv_freeCertificate);
    throwOnError(result);
    CertificateListEntry entry;
    entry.slot = slot;
    entry.algorithm = piv_certificateAlgorithm(certificate.get());
    entry.bits = piv_certificateBits(certificate.get());
    entry.subject = piv_certificateSubject(certificate.get());
    entry.issuer = piv_certificateIssuer(certificate.get());
    const uint8_t* fingerprint = piv_certificateFingerprint(certificate.get());
    // The fingerprint bytes are copied into the entry, because the certificate they point into is
    // freed when this function returns.
    entry.fingerprint.assign(fingerprint,
                             fingerprint + piv_certificateFingerprintLength(certificate.get()));
    entry.notBefore = piv_certificateNotBefore(certificate.get());
    entry.notAfter = piv_certificateNotAfter(certificate.get());
    entry.pem = piv_certificatePem(certificate.get());
    entry.hasCertificate = true;
    return entry;
}

std::vector<CertificateListEntry> listCertificateEntries(const std::string& readerName) {
    std::vector<CertificateListEntry> entries;
    // Slots are read one at a time, and the listing keeps the card's order.
    for (uint8_t slot : certificateSlots(readerName)) {
        try {
            entries.push_back(readCertificateEntry(readerName, slot));
        } catch (const KeyManagementError& error) {
            // Only invalid data is downgraded to a message-only entry; any other error, such as a
            // lost reader, aborts the whole listing.
            if (error.code != QUENLIX_KEY_ERROR_INVALID_DATA) {
                throw;
            }
            CertificateListEntry unreadable;
            unreadable.slot = slot;
            unreadable.message = error.what();
            entries.push_back(std::move(unreadable));
        }
    }
    return entries;
}

std::string entryText(const CertificateListEntry& entry) {
    std::string text = "Slot: " + byteToHex(entry.slot) + "\n";
    if (!entry.hasCertificate) {
        // An unreadable entry shows its slot and the error message only.
        return text + "\t" + entry.message + "\n";
    }
    // Algorithm and bit count are joined with no separator, so "RSA" with 2048 bits prints as
    // "RSA2048".
    text += "\tAlgorithm: " + entry.algorithm + std::to_string(entry.bits) + "\n";
    // Text taken from the certificate is passed through printableText before it is printed.
    text += "\tSubject: " + printableText(entry.subject) + "\n";
    text += "\tIssuer: " + printableText(entry.issuer) + "\n";
    text += "\tFingerprint: " + hexText(entry.fingerprint) + "\n";
    text += "\tIssued at: " + printableText(entry.notBefore) + "\n";
    text += "\tExpires at: " + printableText(entry.notAfter) + "\n";
    return text;
}
