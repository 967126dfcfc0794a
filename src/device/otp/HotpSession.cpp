/*
 * Drives the HOTP applet over the session's channel: the constructor selects the applet and keeps
 * its SELECT answer as the version, and each method then sends one command to it. Secrets go
 * through sendSecretCommand, and PINs and keys are checked on the host before anything is sent.
 * Setting the code length is the one exception: it goes through the card manager and then selects
 * the HOTP applet again, so later calls still reach it.
 */
#include "device/otp/HotpSession.h"

#include "device/otp/Hotp.h"
#include "device/otp/RemainingTries.h"
#include "device/otp/VersionText.h"
#include "device/session/AppletIds.h"
#include "device/session/AppletSelection.h"
#include "device/session/PinLength.h"
#include "device/transport/DeviceException.h"
#include "encoding/BigEndian.h"
#include "encoding/SecretText.h"

namespace {

// Instruction bytes of the HOTP applet's commands.
constexpr uint8_t insSetKey = 0x10;
constexpr uint8_t insRestoreKey = 0x12;
constexpr uint8_t insSetCounter = 0x14;
constexpr uint8_t insRestoreCounter = 0x16;
constexpr uint8_t insGenerateCode = 0x18;
constexpr uint8_t insVerifyPin = 0x22;
constexpr uint8_t insChangePin = 0x24;
constexpr uint8_t insGetSerial = 0x28;

// VERIFY PIN names the applet's PIN in P2.
constexpr uint8_t p2PinReference = 0x80;

// SET OTP LENGTH is a card-manager command of its own class.
constexpr uint8_t claCardManager = 0xB1;
constexpr uint8_t insSetOtpLength = 0x05;
constexpr uint8_t p1SetOtpLength = 0x55;

// Commands the card answers at once: a response announced with 61xx is not waited for.
constexpr int32_t immediate = 0;

} // namespace

HotpSession::HotpSession(const std::string& readerName)
    : Session(readerName), versionBytes(selectApplet(channel(), hotpAid, noTimeLimit)) {}

std::string HotpSession::getVersion() const {
    return versionText({versionBytes.begin(), versionBytes.end()});
}

uint64_t HotpSession::getSerialNumber() {
    // The card answers with the serial as big-endian bytes.
    return bigEndianToUint64(sendCommand(channel(), insGetSerial, 0x00, 0x00, {}, immediate));
}

void HotpSession::verifyPin(const SecretBytes& pin, int32_t* remainingTries) {
    requirePinLength(pin, hotpMinimumPinLength, hotpMaximumPinLength,
                     QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    try {
        sendSecretCommand(channel(), insVerifyPin, 0x00, p2PinReference, pin, noTimeLimit);
    } catch (const DeviceException& failure) {
        // Reads the tries left from the failure before it is rethrown unchanged.
        recordRemainingTries(failure, remainingTries);
        throw;
    }
}

void HotpSession::changePin(const SecretBytes& newPin) {
    requirePinLength(newPin, hotpMinimumPinLength, hotpMaximumPinLength,
                     QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    sendSecretCommand(channel(), insChangePin, 0x00, 0x00, newPin, noTimeLimit);
}

Bytes HotpSession::generateCode() {
    return sendCommand(channel(), insGenerateCode, 0x00, 0x00, {}, immediate);
}

void HotpSession::setKey(const SecretBytes& keyHex) {
    // The limits count decoded bytes, so the hex text has twice as many digits.
    const SecretBytes key = decodeSecretHex(keyHex);
    if (key.size() < hotpMinimumKeyLength || key.size() > hotpMaximumKeyLength) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_ARGUMENT, 0);
    }
    sendSecretCommand(channel(), insSetKey, 0x00, 0x00, key, noTimeLimit);
}

void HotpSession::setCounter(uint64_t counter) {
    // Eight big-endian bytes: counter 1 goes as 00 00 00 00 00 00 00 01.
    sendCommand(channel(), insSetCounter, 0x00, 0x00, toBigEndianBytes(counter, 8), noTimeLimit);
}

void HotpSession::setOtpLength(uint8_t otpLength) {
    // Checked before any SELECT, so a refused length leaves the HOTP applet selected.
    if (otpLength != hotpShortCodeLength && otpLength != hotpLongCodeLength) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_ARGUMENT, 0);
    }
    selectApplet(channel(), cardManagerAid, noTimeLimit);
    // P1 names the setting and P2 carries the length itself, with no data.
    sendApdu(channel(), claCardManager, insSetOtpLength, p1SetOtpLength, otpLength, {},
             noTimeLimit);
    // The session goes on with the HOTP applet; its version was read at the first SELECT.
    selectApplet(channel(), hotpAid, noTimeLimit);
}

void HotpSession::restoreKey() {
    sendCommand(channel(), insRestoreKey, 0x00, 0x00, {}, immediate);
}

void HotpSession::restoreCounter() {
    sendCommand(channel(), insRestoreCounter, 0x00, 0x00, {}, immediate);
}
