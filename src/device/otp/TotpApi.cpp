/*
 * C entry points of the TOTP applet keep the device API's signatures and turn each call into work
 * on one TotpSession. Each function first checks the pointers its work writes through or must
 * read, returning QUENLIX_KEY_ERROR_INVALID_ARGUMENT before any session is opened. It then hands a
 * lambda to runInSession, which opens the session on the named reader, and returns that call's
 * int32 result. Operations that need the PIN verify it inside the same session, just before the
 * protected command.
 */
#include "device/otp/Totp.h"
#include "device/otp/TotpSession.h"
#include "device/session/RunInSession.h"
#include "device/session/SizeProtocol.h"
#include "encoding/SecretText.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

// The entry points keep the device API's C signatures: the reader first, then texts and
// numbers in the documented order, told apart by their names. The swap warning asks for
// a different API.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)

int32_t totp_getVersion(const char* readerName, char* version, size_t* length) {
    // Only length is required here; version goes on to copyOut as given.
    if (length == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(
        readerName, [&](TotpSession& session) { copyOut(session.getVersion(), version, length); });
}

int32_t totp_getMaxSlots(const char* readerName, int32_t* maxSlots) {
    if (maxSlots == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(readerName, [&](TotpSession& session) {
        *maxSlots = static_cast<int32_t>(session.getMaxSlots());
    });
}

int32_t totp_getPinInfo(const char* readerName, int32_t* maxTries, int32_t* triesLeft,
                        int32_t* pinSet) {
    if (maxTries == nullptr || triesLeft == nullptr || pinSet == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(readerName, [&](TotpSession& session) {
        const TotpPinInfo info = session.getPinInfo();
        *maxTries = info.maxTries;
        *triesLeft = info.triesLeft;
        *pinSet = info.pinSet ? 1 : 0;
    });
}

int32_t totp_setPin(const char* readerName, const char* pin, const char* newPin, bool verify,
                    int32_t* remainingTries) {
    // The old PIN is only needed when verify is set; without it, the new PIN is sent with no
    // verification in this call.
    if (newPin == nullptr || (verify && pin == nullptr)) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(readerName, [&](TotpSession& session) {
        // verifyPin rethrows the card's refusal, so a wrong old PIN stops the lambda before setPin
        // is sent.
        if (verify) {
            session.verifyPin(secretText(pin), remainingTries);
        }
        session.setPin(secretText(newPin));
    });
}

int32_t totp_listSlots(const char* readerName, uint8_t* slots, size_t* length) {
    if (length == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(
        readerName, [&](TotpSession& session) { copyOut(session.listSlots(), slots, length); });
}

int32_t totp_getSlotInfo(const char* readerName, uint8_t slot, TotpSlotInfo* info) {
    if (info == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(
        readerName, [&](TotpSession& session) { *info = session.getSlotInfo(slot); });
}

// slot is in and out: *slot names the wanted slot, or totpFirstFreeSlot, and receives the slot the
// card reports it used.
int32_t totp_configureSlot(const char* readerName, uint8_t* slot, uint8_t hashAlgorithm,
                           uint8_t digits, uint64_t timeOrigin, uint32_t period, const char* keyHex,
                           const char* account, const char* issuer, bool pinProtected) {
    if (slot == nullptr || keyHex == nullptr || account == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    TotpSlotSettings settings;
    try {
        // A key that is not hex is refused before the card is touched.
        settings.key = decodeSecretHex(secretText(keyHex));
    } catch (const std::runtime_error&) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    settings.pinProtected = pinProtected;
    settings.hashAlgorithm = hashAlgorithm;
    settings.digits = digits;
    settings.timeOrigin = timeOrigin;
    settings.period = period;
    settings.account = account;
    // A null issuer becomes an empty name, which validSettings accepts; account has no such
    // default because it must not be empty.
    settings.issuer = issuer == nullptr ? "" : issuer;
    return runInSession<TotpSession>(
        readerName, [&](TotpSession& session) { *slot = session.configureSlot(*slot, settings); });
}

// There are no pointers to check; the slot's range is checked by the session against the applet's
// slot count.
int32_t totp_clearSlot(const char* readerName, uint8_t slot) {
    return runInSession<TotpSession>(readerName,
                                     [&](TotpSession& session) { session.clearSlot(slot); });
}

int32_t totp_generateCode(const char* readerName, uint8_t slot, uint64_t currentTime,
                          const char* pin, TotpCode* code, int32_t* remainingTries) {
    if (code == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(readerName, [&](TotpSession& session) {
        // Without a PIN nothing is verified, and the code is requested as is.
        if (pin != nullptr) {
            session.verifyPin(secretText(pin), remainingTries);
        }
        *code = session.generateCode(slot, currentTime);
    });
}

// *count is the capacity of codes on entry and receives the number of entries written.
int32_t totp_listCodes(const char* readerName, uint64_t currentTime, const char* pin,
                       TotpListedCode* codes, size_t* count, int32_t* remainingTries) {
    if (codes == nullptr || count == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<TotpSession>(readerName, [&](TotpSession& session) {
        const Bytes slots = session.listSlots();
        // The capacity is checked before any code is generated; with five slots and *count 4 the
        // call fails with BUFFER_TOO_SMALL and codes is not written.
        if (slots.size() > *count) {
            throw DeviceException(QUENLIX_KEY_ERROR_BUFFER_TOO_SMALL, 0);
        }
        // Slot info is read for every slot before the PIN is verified, so pinProtected is known
        // when codes are made.
        std::vector<TotpListedCode> listed;
        for (uint8_t slot : slots) {
            listed.push_back({.slot = slot, .info = session.getSlotInfo(slot)});
        }
        // One proof of the PIN serves every protected slot of the session.
        if (pin != nullptr) {
            session.verifyPin(secretText(pin), remainingTries);
        }
        for (TotpListedCode& entry : listed) {
            // A protected slot gets no code when no PIN was given; generated is set only on
            // entries whose code was made.
            if (pin != nullptr || !entry.info.pinProtected) {
                entry.code = session.generateCode(entry.slot, currentTime);
                entry.generated = true;
            }
        }
        // Entries reach the caller only after every code succeeded, and their number fits the
        // capacity checked above.
        std::move(listed.begin(), listed.end(), codes);
        *count = listed.size();
    });
}

int32_t totp_reset(const char* readerName) {
    return runInSession<TotpSession>(readerName, [](TotpSession& session) { session.reset(); });
}

int32_t totp_resetPin(const char* readerName) {
    return runInSession<TotpSession>(readerName, [](TotpSession& session) { session.resetPin(); });
}

// NOLINTEND(bugprone-easily-swappable-parameters)
