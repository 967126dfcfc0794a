/*
 * C entry points for PIV device information and credentials: version, serial number, PIN and PUK
 * retry counters, PIN and PUK changes, unblocking, the management key, retry configuration and
 * reset. Each checks its pointer arguments, runs its work in one PivSession through runInSession,
 * and returns that function's code. Operations that need the management key call authenticate
 * first in the same session, and piv_configureRetries also verifies the PIN before changing the
 * counters. piv_setManagementKey is piv_setManagementKeyWithAlgorithm fixed to pivTripleDes.
 */
#include "device/piv/Piv.h"
#include "device/piv/PivSession.h"
#include "device/session/RunInSession.h"
#include "device/session/SizeProtocol.h"
#include "encoding/SecretText.h"

namespace {

// puk chooses the PUK's counters instead of the PIN's; the three outputs are written only after
// the card answered, so a failed call leaves the caller's values as they were.
int32_t getRetries(const char* readerName, bool puk, int32_t* totalRetries,
                   int32_t* remainingRetries, int32_t* isDefault) {
    if (totalRetries == nullptr || remainingRetries == nullptr || isDefault == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        // Both counters come from GET METADATA of the chosen reference.
        const PivRetryInfo info = puk ? session.getPukRetries() : session.getPinRetries();
        *totalRetries = info.totalRetries;
        *remainingRetries = info.remainingRetries;
        *isDefault = info.isDefault;
    });
}

} // namespace

// The entry points keep the device API's C signatures: the reader first, then texts and
// numbers in the documented order, told apart by their names. The swap warning asks for
// a different API.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)

int32_t piv_getVersion(const char* readerName, char* version, uint64_t* size) {
    // Only size must be given; version is passed on to copyOut as it is.
    if (size == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(
        readerName, [&](PivSession& session) { copyOut(session.getVersion(), version, size); });
}

int32_t piv_getSerialNumber(const char* readerName, uint64_t* serialNumber) {
    // The serial number is written only if the card answered.
    if (serialNumber == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(
        readerName, [&](PivSession& session) { *serialNumber = session.getSerialNumber(); });
}

int32_t piv_getPinRetries(const char* readerName, int32_t* totalRetries, int32_t* remainingRetries,
                          int32_t* isDefault) {
    return getRetries(readerName, false, totalRetries, remainingRetries, isDefault);
}

int32_t piv_getPukRetries(const char* readerName, int32_t* totalRetries, int32_t* remainingRetries,
                          int32_t* isDefault) {
    return getRetries(readerName, true, totalRetries, remainingRetries, isDefault);
}

int32_t piv_changePin(const char* readerName, const char* pin, const char* newPin) {
    // Both PINs are needed; their lengths are checked in the session, so a PIN of the wrong length
    // fails there, not here.
    if (pin == nullptr || newPin == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        session.changePin(secretText(pin), secretText(newPin));
    });
}

int32_t piv_changePuk(const char* readerName, const char* puk, const char* newPuk) {
    // PUK lengths are checked by the session, which requires exactly pivPukLength bytes for each.
    if (puk == nullptr || newPuk == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        session.changePuk(secretText(puk), secretText(newPuk));
    });
}

int32_t piv_unblockPin(const char* readerName, const char* puk, const char* newPin) {
    // The PUK is checked against pivPukLength and the new PIN against the PIN length range before
    // the command is sent.
    if (puk == nullptr || newPin == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        session.unblockPin(secretText(puk), secretText(newPin));
    });
}

int32_t piv_setManagementKey(const char* readerName, const char* managementKey,
                             const char* newManagementKey) {
    // With Triple-DES fixed, the new key must decode to the length of that table entry, or
    // setManagementKey reports INVALID_AUTH_CREDENTIAL.
    return piv_setManagementKeyWithAlgorithm(readerName, managementKey, newManagementKey,
                                             pivTripleDes);
}

int32_t piv_setManagementKeyWithAlgorithm(const char* readerName, const char* managementKey,
                                          const char* newManagementKey, uint8_t algorithm) {
    if (managementKey == nullptr || newManagementKey == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        // The current key must be accepted before the new one is sent; if it is refused, the key
        // is left unchanged.
        session.authenticate(secretText(managementKey));
        session.setManagementKey(secretText(newManagementKey), algorithm);
    });
}

int32_t piv_configureRetries(const char* readerName, const char* managementKey, const char* pin,
                             uint32_t pinRetries, uint32_t pukRetries) {
    if (managementKey == nullptr || pin == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<PivSession>(readerName, [&](PivSession& session) {
        session.authenticate(secretText(managementKey));
        // The counts are checked only inside setRetries, so a count of 0 or one above
        // pivMaximumRetries fails after authentication and PIN verification have already been
        // sent.
        session.verifyPin(secretText(pin));
        session.setRetries(pinRetries, pukRetries);
    });
}

int32_t piv_reset(const char* readerName) {
    // Reset takes no credential here; what the card requires before accepting it is decided by the
    // card.
    return runInSession<PivSession>(readerName, [](PivSession& session) { session.reset(); });
}

// NOLINTEND(bugprone-easily-swappable-parameters)
