/*
 * Reads key metadata from the card and lists each slot's key together with the state of its
 * certificate. getKeyMetadata turns the card's status 6A82 into an empty optional, and
 * keyWaitsForTouch answers false for any card refusal. listKeys reads the management key first,
 * then each slot in the order of pivKeySlots. whenReported separates a card that refuses GET
 * METADATA, for which a listing holding only the refusal code is returned, from failed
 * transmissions, which propagate. For each key present, certificateState reads the slot's
 * certificate object and compares its key with the public key in the metadata.
 */
#include "crypto/KeyInfo.h"
#include "crypto/KeyMatch.h"
#include "device/piv/Piv.h"
#include "device/piv/PivAnswers.h"
#include "device/piv/PivSession.h"
#include "device/session/RunInSession.h"
#include "encoding/BerTlvParser.h"

#include <functional>

namespace {

constexpr uint8_t managementKeyReference = 0x9B;
constexpr int32_t noKeyInSlot = 0x6A82;
constexpr uint8_t touchAlways = 0x02;
constexpr uint8_t touchCached = 0x03;
constexpr uint32_t tagObject = 0x53;
constexpr uint32_t tagCertificate = 0x70;

// Ties pivKeySlotCount to the length of the slot table, so a slot added to one but not the other
// fails to compile.
static_assert(pivKeySlotCount == pivKeySlots.size());

// A status word of the card (ISO 7816-4: 6xxx or 9xxx), not a failed transmission or a
// malformed answer, whose detail is a channel result or 0.
bool answeredByCard(const DeviceException& error) {
    // Example: 0x6A82 >> 12 is 0x6, so it counts as the card's answer; a detail of 0, a negative
    // channel result or a value above 0xFFFF does not.
    const int32_t high = error.detail >> 12;
    return error.detail <= 0xFFFF && (high == 0x6 || high == 0x9);
}

// Runs read; false when the card refused it with a status word: it does not report metadata.
// The refusal's code goes to refusal.
bool whenReported(const std::function<void()>& read, int32_t& refusal) {
    try {
        read();
        return true;
    } catch (const DeviceException& error) {
        if (answeredByCard(error)) {
            // The library's error code is kept, not the status word.
            refusal = error.code;
            return false;
        }
        throw;
    }
}

bool holdsKeyOfMetadata(const Bytes& certificate, const PivSlotKeyMetadata& key) {
    try {
        const std::unique_ptr<KeyInfo> publicKey =
            parsePublicKeyElements(key.publicKey, key.algorithm);
        return certificateHoldsKey(certificate, *publicKey->key);
    } catch (const std::runtime_error&) {
        // An algorithm the table does not know, or no key in the metadata: nothing to match.
        return false;
    }
}

PivCertificateState certificateState(PivSession& session, const PivKeySlot& slot,
                                     const PivSlotKeyMetadata& key) {
    Bytes content;
    try {
        // Only NOT_FOUND means there is no certificate; every other failure ends the listing.
        content = session.getData(slot.certificateObject);
    } catch (const DeviceException& error) {
        if (error.code != QUENLIX_KEY_ERROR_NOT_FOUND) {
            throw;
        }
        return PIV_CERTIFICATE_NONE;
    }
    // An answer without a 53 object, or with an empty one, also counts as no certificate.
    const Bytes object = BerTlvParser(content).find(tagObject);
    if (object.empty()) {
        return PIV_CERTIFICATE_NONE;
    }
    const Bytes certificate = BerTlvParser(object).find(tagCertificate);
    return holdsKeyOfMetadata(certificate, key) ? PIV_CERTIFICATE_MATCHES : PIV_CERTIFICATE_DIFFERS;
}

} // namespace

PivManagementKeyMetadata PivSession::getManagementKeyMetadata() {
    return parsePivManagementKeyMetadata(getMetadata(managementKeyReference));
}

std::optional<PivSlotKeyMetadata> PivSession::getKeyMetadata(uint8_t slot) {
    try {
        return parsePivKeyMetadata(getMetadata(slot));
    } catch (const DeviceException& error) {
        // Only this status word means an empty slot; any other refusal is rethrown to the caller.
        if (error.detail != noKeyInSlot) {
            throw;
        }
        return std::nullopt;
    }
}

bool PivSession::keyWaitsForTouch(uint8_t slot) {
    try {
        const std::optional<PivSlotKeyMetadata> key = getKeyMetadata(slot);
        // Policies 02 and 03 count as waiting for a touch; a slot with no key gives false.
        return key && (key->touchPolicy == touchAlways || key->touchPolicy == touchCached);
    } catch (const DeviceException& error) {
        // A card that does not report the slot signs as it always has.
        if (answeredByCard(error)) {
            return false;
        }
        throw;
    }
}

PivKeyListing PivSession::listKeys() {
    PivKeyListing listing{};
    PivManagementKeyMetadata managementKey;
    // If the management key is refused, keyCount stays 0 and metadataReported stays 0.
    if (!whenReported([&] { managementKey = getManagementKeyMetadata(); }, listing.refusal)) {
        return listing;
    }
    listing.managementKeyAlgorithm = managementKey.algorithm;
    listing.managementKeyIsDefault = managementKey.isDefault ? 1 : 0;
    for (const PivKeySlot& slot : pivKeySlots) {
        std::optional<PivSlotKeyMetadata> key;
        int32_t refusal = 0;
        // A refusal on any slot discards the keys already gathered and returns a fresh listing
        // that holds only the refusal code.
        if (!whenReported([&] { key = getKeyMetadata(slot.keyReference); }, refusal)) {
            PivKeyListing refused{};
            refused.refusal = refusal;
            return refused;
        }
        if (!key) {
            // Empty slots get no entry, so the entries are packed: keys in only two slots give a
            // keyCount of 2.
            continue;
        }
        listing.keys[listing.keyCount++] = {slot.keyReference, key->algorithm,
                                            key->pinPolicy,    key->touchPolicy,
                                            key->origin,       certificateState(*this, slot, *key)};
    }
    // Set only when the management key and every slot were reported.
    listing.metadataReported = 1;
    return listing;
}

int32_t piv_listKeys(const char* readerName, PivKeyListing* listing) {
    if (listing == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    // *listing is written only if the whole listing succeeds.
    return runInSession<PivSession>(readerName,
                                    [&](PivSession& session) { *listing = session.listKeys(); });
}
