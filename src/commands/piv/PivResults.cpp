/*
 * Formats the piv information results. Each result type has a resultText for the console and a
 * resultJson for the document, and they share the retries and certificate-entry helpers. The text
 * aligns labels with tabs; the JSON gives binary values as hex and uses null where the card holds
 * no object.
 */
#include "commands/piv/PivResults.h"

#include "app/JsonValues.h"
#include "app/PrintableText.h"
#include "commands/piv/CertificateTime.h"
#include "encoding/Hex.h"

namespace {

std::string retriesText(const PivRetries& retries) {
    // For example, 3 of 3 remaining reads "3 / 3"; fields left at their defaults show "-1 / -1".
    return std::to_string(retries.remaining) + " / " + std::to_string(retries.total);
}

JsonDocument retriesJson(const PivRetries& retries) {
    return {{"remaining", retries.remaining}, {"total", retries.total}};
}

// The certificate of one slot, or the message shown for it instead.
JsonDocument entryJson(const CertificateListEntry& entry) {
    const std::string slot = byteToHex(entry.slot);
    // A slot without a certificate carries only its message, under "error", next to the slot.
    if (!entry.hasCertificate) {
        return {{"slot", slot}, {"error", entry.message}};
    }
    return {{"slot", slot},
            {"algorithm", entry.algorithm},
            {"bits", entry.bits},
            {"subject", entry.subject},
            {"issuer", entry.issuer},
            {"fingerprint", jsonHex(entry.fingerprint)},
            {"not_before", jsonOptional(isoCertificateTime(entry.notBefore))},
            {"not_after", jsonOptional(isoCertificateTime(entry.notAfter))},
            {"pem", entry.pem}};
}

} // namespace

std::string resultText(const PivInfoResult& result) {
    // hexText gives an empty string for an absent object, so the text line ends right after its
    // tabs, while the JSON gets null from jsonHexOrNull.
    return "Version:\t\t\t" + printableText(result.version) + "\n" +             //
           "Serial Number:\t\t\t" + std::to_string(result.serialNumber) + "\n" + //
           "Cardholder Unique Id:\t\t" + hexText(result.chuid) + "\n" +          //
           "Card Capability Container:\t" + hexText(result.ccc) + "\n" +         //
           "Remaining PIN Retries:\t\t" + retriesText(result.pin) + "\n" +       //
           "Remaining PUK Retries:\t\t" + retriesText(result.puk) + "\n";
}

JsonDocument resultJson(const PivInfoResult& result) {
    return {{"version", result.version},
            {"serial", result.serialNumber},
            {"chuid", jsonHexOrNull(result.chuid)},
            {"ccc", jsonHexOrNull(result.ccc)},
            {"pin", retriesJson(result.pin)},
            {"puk", retriesJson(result.puk)}};
}

std::string resultText(const PivCertificateListResult& result) {
    // An empty list prints a message line, whereas the JSON form gives an empty certificates
    // array.
    if (result.entries.empty()) {
        return "No certificates found\n";
    }
    std::string text;
    for (const CertificateListEntry& entry : result.entries) {
        text += entryText(entry);
    }
    return text;
}

JsonDocument resultJson(const PivCertificateListResult& result) {
    JsonDocument certificates = JsonDocument::array();
    for (const CertificateListEntry& entry : result.entries) {
        certificates.push_back(entryJson(entry));
    }
    return {{"certificates", std::move(certificates)}};
}

// The PEM gets a line feed appended before it is shown as text; the JSON form gives the whole
// entry.
std::string resultText(const PivCertificateResult& result) {
    return result.entry.pem + "\n";
}

JsonDocument resultJson(const PivCertificateResult& result) {
    return entryJson(result.entry);
}
