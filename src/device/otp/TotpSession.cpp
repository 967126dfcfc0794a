/*
 * Session on the TOTP applet whose constructor selects the applet and keeps the parsed SELECT
 * answer as version. version.slotCount bounds every slot number given to the methods. Each method
 * sends one command with its instruction byte, the slot in P1 where there is one. PINs and slot
 * records go through sendSecretCommand, other commands through sendCommand. Arguments refused
 * locally raise DeviceException with INVALID_ARGUMENT, and nothing is sent to the card.
 */
#include "device/otp/TotpSession.h"

#include "device/otp/RemainingTries.h"
#include "device/otp/VersionText.h"
#include "device/session/AppletIds.h"
#include "device/session/AppletSelection.h"
#include "device/session/PinLength.h"
#include "device/transport/DeviceException.h"
#include "encoding/BigEndian.h"

namespace {

constexpr uint8_t insGetPinInfo = 0x10;
constexpr uint8_t insSetPin = 0x11;
constexpr uint8_t insVerifyPin = 0x12;
constexpr uint8_t insResetPin = 0x14;
constexpr uint8_t insListSlots = 0x20;
constexpr uint8_t insGetSlotInfo = 0x21;
constexpr uint8_t insConfigureSlot = 0x22;
constexpr uint8_t insClearSlot = 0x23;
constexpr uint8_t insGenerateCode = 0x24;
constexpr uint8_t insReset = 0x30;

// Hash identifiers up to totpSha512 pass, as do digits and key lengths within their bounds and a
// period of at least the minimum. account must not be empty; issuer may be.
bool validSettings(const TotpSlotSettings& settings) {
    return settings.hashAlgorithm <= totpSha512 && settings.digits >= totpMinimumDigits &&
           settings.digits <= totpMaximumDigits && settings.period >= totpMinimumPeriod &&
           settings.key.size() >= totpMinimumKeyLength &&
           settings.key.size() <= totpMaximumKeyLength && !settings.account.empty() &&
           settings.account.size() <= totpMaximumNameLength &&
           settings.issuer.size() <= totpMaximumNameLength;
}

[[noreturn]] void failInvalidArgument() {
    throw DeviceException(QUENLIX_KEY_ERROR_INVALID_ARGUMENT, 0);
}

} // namespace

// Selection runs in the initializer, so a failed SELECT means no session object exists.
TotpSession::TotpSession(const std::string& readerName)
    : Session(readerName),
      version(parseTotpSelectAnswer(selectApplet(channel(), totpAid, noTimeLimit))) {}

std::string TotpSession::getVersion() const {
    return versionText({version.major, version.minor, version.patch});
}

// A PIN of the wrong length is refused before sending with INVALID_ARGUMENT, while setPin uses
// INVALID_AUTH_CREDENTIAL for the same case.
void TotpSession::verifyPin(const SecretBytes& pin, int32_t* remainingTries) {
    requirePinLength(pin, totpMinimumPinLength, totpMaximumPinLength,
                     QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    try {
        sendSecretCommand(channel(), insVerifyPin, 0x00, 0x00, pin, noTimeLimit);
    } catch (const DeviceException& failure) {
        recordRemainingTries(failure, remainingTries);
        throw;
    }
}

void TotpSession::setPin(const SecretBytes& newPin) {
    requirePinLength(newPin, totpMinimumPinLength, totpMaximumPinLength,
                     QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    sendSecretCommand(channel(), insSetPin, 0x00, 0x00, newPin, noTimeLimit);
}

TotpPinInfo TotpSession::getPinInfo() {
    return parseTotpPinInfo(sendCommand(channel(), insGetPinInfo, 0x00, 0x00, {}, noTimeLimit));
}

Bytes TotpSession::listSlots() {
    return sendCommand(channel(), insListSlots, 0x00, 0x00, {}, noTimeLimit);
}

TotpSlotInfo TotpSession::getSlotInfo(uint8_t slot) {
    requireSlotInRange(slot);
    return parseTotpSlotRecord(sendCommand(channel(), insGetSlotInfo, slot, 0x00, {}, noTimeLimit));
}

uint8_t TotpSession::configureSlot(uint8_t slot, const TotpSlotSettings& settings) {
    // totpFirstFreeSlot is let through even past slotCount; the card picks the slot and names it
    // in its answer.
    if ((slot != totpFirstFreeSlot && slot >= version.slotCount) || !validSettings(settings)) {
        failInvalidArgument();
    }
    const Bytes answer = sendSecretCommand(channel(), insConfigureSlot, slot, 0x00,
                                           encodeTotpSlotRecord(settings), noTimeLimit);
    // The answer names the slot the card used; without it nothing can be reported.
    if (answer.empty()) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_RESPONSE, 0);
    }
    // Only the first byte of the answer is read, as the slot number.
    return answer.front();
}

void TotpSession::clearSlot(uint8_t slot) {
    requireSlotInRange(slot);
    sendCommand(channel(), insClearSlot, slot, 0x00, {}, noTimeLimit);
}

TotpCode TotpSession::generateCode(uint8_t slot, uint64_t currentTime) {
    requireSlotInRange(slot);
    // The time goes as 8 big-endian bytes; a time of 1 is sent as 00 00 00 00 00 00 00 01.
    return parseTotpCode(sendCommand(channel(), insGenerateCode, slot, 0x00,
                                     toBigEndianBytes(currentTime, 8), noTimeLimit));
}

void TotpSession::reset() {
    sendCommand(channel(), insReset, 0x00, 0x00, {}, noTimeLimit);
}

void TotpSession::resetPin() {
    sendCommand(channel(), insResetPin, 0x00, 0x00, {}, noTimeLimit);
}

// Valid slots are 0 to slotCount - 1; with 16 slots, slot 16 is refused.
void TotpSession::requireSlotInRange(uint8_t slot) const {
    if (slot >= version.slotCount) {
        failInvalidArgument();
    }
}
