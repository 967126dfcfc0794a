/*
 * Implements the identity entry points. Each one checks its output pointer, then opens a session
 * of the needed applet through runInSession and returns that call's code. The texts come from the
 * card manager and pass through copyOut, and the serial number comes from the key-information
 * applet.
 */
#include "device/session/KeyIdentityApi.h"

#include "device/session/CardManagerSession.h"
#include "device/session/KeyInfoSession.h"
#include "device/session/RunInSession.h"
#include "device/session/SizeProtocol.h"

namespace {

template <typename Read>
int32_t readCardManagerText(const char* readerName, char* buffer, size_t* length, Read read) {
    // A null length is refused before any session is opened, so nothing is sent to the card; a
    // null buffer is passed on to copyOut.
    if (length == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<CardManagerSession>(
        readerName, [&](CardManagerSession& session) { copyOut(read(session), buffer, length); });
}

} // namespace

int32_t key_getName(const char* readerName, char* buffer, size_t* length) {
    return readCardManagerText(readerName, buffer, length,
                               [](CardManagerSession& session) { return session.getName(); });
}

int32_t key_getVersion(const char* readerName, char* buffer, size_t* length) {
    return readCardManagerText(readerName, buffer, length,
                               [](CardManagerSession& session) { return session.getVersion(); });
}

int32_t key_getDate(const char* readerName, char* buffer, size_t* length) {
    return readCardManagerText(readerName, buffer, length,
                               [](CardManagerSession& session) { return session.getDate(); });
}

int32_t key_getSerialNumber(const char* readerName, uint64_t* serialNumber) {
    // This is checked before the session opens, as for the texts.
    if (serialNumber == nullptr) {
        return QUENLIX_KEY_ERROR_INVALID_ARGUMENT;
    }
    return runInSession<KeyInfoSession>(
        readerName, [&](KeyInfoSession& session) { *serialNumber = session.getSerialNumber(); });
}
