/*
 * PivSession selects the PIV applet when it is constructed and keeps the SELECT answer, so
 * getVersion reads the application label from it without sending another command. Every other
 * method here sends a single command: the serial number, GET METADATA for a key reference (which
 * the PIN and PUK retry readers parse), new retry counters, or reset. The time limits differ by
 * command: 120 s for the select, 30 s for reset, 0 for commands answered at once and noTimeLimit
 * for metadata.
 */
#include "device/piv/PivSession.h"

#include "device/piv/Piv.h"
#include "device/piv/PivAnswers.h"
#include "device/session/AppletIds.h"
#include "device/session/AppletSelection.h"
#include "encoding/BigEndian.h"

#include <stdexcept>

namespace {

constexpr uint8_t insGetMetadata = 0xF7;
constexpr uint8_t insGetSerial = 0xF8;
constexpr uint8_t insSetPinRetries = 0xFA;
constexpr uint8_t insReset = 0xFB;

constexpr uint8_t resetP2 = 0x80;

// The limits are in milliseconds.
constexpr int32_t selectTimeLimitMs = 120000;
constexpr int32_t resetTimeLimitMs = 30000;
// Commands the card answers at once: a response announced with 61xx is not waited for.
constexpr int32_t immediate = 0;

// A larger count would arrive at the card as its low 8 bits.
void checkRetryCount(uint32_t count, const std::string& credential) {
    // Checked before anything is sent, so a rejected count leaves the card unchanged.
    if (count == 0) {
        throw std::runtime_error("New " + credential +
                                 " retry counter is not valid. It must be greater than 0.");
    }
    if (count > pivMaximumRetries) {
        throw std::runtime_error("New " + credential +
                                 " retry counter is not valid. It must be at most " +
                                 std::to_string(pivMaximumRetries) + ".");
    }
}

} // namespace

// The base Session is built first, so channel() can be used to select the applet in the member
// initializer.
PivSession::PivSession(const std::string& readerName)
    : Session(readerName), selectAnswer(selectApplet(channel(), pivAid, selectTimeLimitMs)) {}

std::string PivSession::getVersion() const {
    return parsePivApplicationLabel(selectAnswer);
}

uint64_t PivSession::getSerialNumber() {
    // The answer's bytes are read as one big-endian unsigned number.
    return bigEndianToUint64(sendCommand(channel(), insGetSerial, 0x00, 0x00, {}, immediate));
}

PivRetryInfo PivSession::getPinRetries() {
    return getRetries(pinReference);
}

PivRetryInfo PivSession::getPukRetries() {
    return getRetries(pukReference);
}

PivRetryInfo PivSession::getRetries(uint8_t keyReference) {
    return parsePivRetryInfo(getMetadata(keyReference));
}

Bytes PivSession::getMetadata(uint8_t keyReference) {
    return sendCommand(channel(), insGetMetadata, 0x00, keyReference, {}, noTimeLimit);
}

void PivSession::setRetries(uint32_t pinRetries, uint32_t pukRetries) {
    checkRetryCount(pinRetries, "PIN");
    checkRetryCount(pukRetries, "PUK");
    // The two counts travel in P1 and P2 with no data, which is why checkRetryCount limits each
    // one first.
    sendCommand(channel(), insSetPinRetries, static_cast<uint8_t>(pinRetries),
                static_cast<uint8_t>(pukRetries), {}, immediate);
}

void PivSession::reset() {
    // Reset gets its own 30-second limit rather than an immediate answer.
    sendCommand(channel(), insReset, 0x00, resetP2, {}, resetTimeLimitMs);
}
