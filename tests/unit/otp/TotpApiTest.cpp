/*
 * Tests the TOTP functions of the C interface against a scripted card. The card answers each
 * SELECT of the TOTP applet with a settable answer and every other command from a queue. The tests
 * pin down the exact commands sent. Bad arguments are refused before anything but the SELECT goes
 * out, and a wrong PIN stops a request before the code is asked for. The select answer gives both
 * the version and the slot count.
 */
#include "device/ScriptedCard.h"
#include "device/otp/Totp.h"
#include "device/transport/QuenlixKeyError.h"

#include <gtest/gtest.h>

namespace {

const Bytes selectTotp = bytesOf("00 A4 04 00 0A D2 76 00 01 62 54 4F 54 50 01");
const Bytes verifyPin1234 = bytesOf("00 12 00 00 04 31 32 33 34");
// Twenty hex digits, the ten key bytes 00 to 09 as they appear in the configure command.
const std::string key10Hex = "00010203040506070809";

// A TOTP applet of version 1.2.3 with 8 slots; other commands answer from the queue.
struct TotpCard : ScriptedCard {
    TotpCard() {
        // An empty queue answers 6D 00, so a test that queues too few answers sees a failed call
        // instead of reading from an empty deque.
        handler = [this](const Bytes& command) {
            if (command == selectTotp) {
                return selectAnswer;
            }
            if (queued.empty()) {
                return bytesOf("6D 00");
            }
            Bytes next = queued.front();
            queued.pop_front();
            return next;
        };
    }
    void queue(const std::string& hex) { queued.push_back(bytesOf(hex)); }

    // Three version bytes and the slot count, then the status word.
    Bytes selectAnswer = bytesOf("01 02 03 08 90 00");
    std::deque<Bytes> queued;
};

} // namespace

TEST(TotpApi, VersionAndSlotCountComeFromTheSelectAnswer) {
    TotpCard card;
    char version[6];
    size_t length = sizeof(version);
    EXPECT_EQ(totp_getVersion("Reader", version, &length), 0);
    // "v1.2.3" is six characters and fills the buffer exactly, since no terminator is written.
    EXPECT_EQ(std::string(version, length), "v1.2.3");
    int32_t slots = 0;
    EXPECT_EQ(totp_getMaxSlots("Reader", &slots), 0);
    EXPECT_EQ(slots, 8);

    // One data byte short of four, and one over: both are refused as INVALID_RESPONSE, by the slot
    // count and by reset alike.
    for (const char* answer : {"01 02 03 90 00", "01 02 03 08 00 90 00"}) {
        card.selectAnswer = bytesOf(answer);
        EXPECT_EQ(totp_getMaxSlots("Reader", &slots), QUENLIX_KEY_ERROR_INVALID_RESPONSE);
        EXPECT_EQ(totp_reset("Reader"), QUENLIX_KEY_ERROR_INVALID_RESPONSE);
    }
}

TEST(TotpApi, SlotNumbersBeyondTheSlotCountAreRefusedBeforeSending) {
    TotpCard card;
    TotpSlotInfo info;
    TotpCode code;
    // With 8 slots the numbers run from 0 to 7, so 8 and 0xFF fail. Each call still sends the
    // SELECT to learn the count, and nothing more.
    EXPECT_EQ(totp_getSlotInfo("Reader", 8, &info), QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(totp_clearSlot("Reader", 8), QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(totp_generateCode("Reader", 0xFF, 0, nullptr, &code, nullptr),
              QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    uint8_t slot = 8;
    EXPECT_EQ(
        totp_configureSlot("Reader", &slot, 0, 6, 0, 30, key10Hex.c_str(), "a", nullptr, false),
        QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(card.sent, std::vector<Bytes>(4, selectTotp));
}

TEST(TotpApi, ConfigureTheFirstFreeSlot) {
    TotpCard card;
    card.queue("03 90 00");
    uint8_t slot = totpFirstFreeSlot;
    // The card answers 03 to the configure command, and the call writes that slot number back into
    // slot.
    EXPECT_EQ(totp_configureSlot("Reader", &slot, 1, 6, 0, 30, key10Hex.c_str(), "al", "", true),
              0);
    EXPECT_EQ(slot, 3);
    // The key's ten bytes follow 85 0A, and the account "al" follows 86 02 as 61 6C. The empty
    // issuer adds no field: 3+3+12+4 = 22 = 0x16 inside, and 24 = 0x18 with the 30 16 header.
    EXPECT_EQ(card.sent.back(), bytesOf("00 22 FF 00 18 30 16 80 01 01 81 01 01 85 0A 00 01 02 03 "
                                        "04 05 06 07 08 09 86 02 61 6C"));
}

TEST(TotpApi, ConfigureRefusesBadSettingsAndAnswersWithoutSlot) {
    TotpCard card;
    uint8_t slot = 0;
    EXPECT_EQ(
        totp_configureSlot("Reader", &slot, 0, 6, 0, 30, "0001020304050607XX", "a", nullptr, false),
        QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(card.connected.empty()) << "a key that is not hex opens no session";

    struct Case {
        uint8_t hash;
        uint8_t digits;
        uint32_t period;
        std::string key;
        std::string account;
        std::string issuer;
    };
    // Each case breaks one rule: hash 3, 5 or 10 digits, a period of 4, a 9-byte key, a 65-byte
    // key, an empty account, or a 61-byte account or issuer.
    const Case cases[] = {
        {3, 6, 30, key10Hex, "a", ""},
        {0, 5, 30, key10Hex, "a", ""},
        {0, 10, 30, key10Hex, "a", ""},
        {0, 6, 4, key10Hex, "a", ""},
        {0, 6, 30, "000102030405060708", "a", ""},
        {0, 6, 30, std::string(130, 'A'), "a", ""},
        {0, 6, 30, key10Hex, "", ""},
        {0, 6, 30, key10Hex, std::string(61, 'a'), ""},
        {0, 6, 30, key10Hex, "a", std::string(61, 'i')},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(totp_configureSlot("Reader", &slot, test.hash, test.digits, 0, test.period,
                                     test.key.c_str(), test.account.c_str(), test.issuer.c_str(),
                                     false),
                  QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    }
    // Unlike the non-hex key, these are refused after the SELECT, but before any other command.
    EXPECT_EQ(card.sent, std::vector<Bytes>(std::size(cases), selectTotp));

    // A success status with no slot byte does not tell which slot was written, so it is an invalid
    // response.
    card.queue("90 00");
    EXPECT_EQ(
        totp_configureSlot("Reader", &slot, 0, 6, 0, 30, key10Hex.c_str(), "a", nullptr, false),
        QUENLIX_KEY_ERROR_INVALID_RESPONSE);
}

TEST(TotpApi, GenerateCodeVerifiesAGivenPinFirst) {
    TotpCard card;
    card.queue("90 00");
    // 0x3C is 60, the period expected below, and the last eight data bytes are the digits of the
    // code.
    card.queue("00 00 00 00 00 00 00 00 00 00 00 3C 31 32 33 34 35 36 37 38 90 00");
    TotpCode code;
    EXPECT_EQ(totp_generateCode("Reader", 7, 0x0102030405, "1234", &code, nullptr), 0);
    EXPECT_EQ(code.timeOrigin, 0u);
    EXPECT_EQ(code.period, 60u);
    EXPECT_EQ(code.code, "12345678");
    // The time 0x0102030405 is sent as eight big-endian bytes, with slot 7 in the third header
    // byte.
    EXPECT_EQ(card.sent, (std::vector<Bytes>{selectTotp, verifyPin1234,
                                             bytesOf("00 24 07 00 08 00 00 00 01 02 03 04 05")}));

    card.sent.clear();
    // The 1 in 63 C1 is the count of tries left, which reaches tries while the call fails with
    // AUTH.
    card.queue("63 C1");
    int32_t tries = -1;
    EXPECT_EQ(totp_generateCode("Reader", 7, 0, "1234", &code, &tries), QUENLIX_KEY_ERROR_AUTH);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(card.sent.size(), 2u) << "no code is asked for after a wrong PIN";

    card.sent.clear();
    // Without a PIN no verify is sent, so the two commands are the SELECT and the code request,
    // whose 69 82 becomes ILLEGAL_STATE.
    card.queue("69 82");
    EXPECT_EQ(totp_generateCode("Reader", 7, 0, nullptr, &code, nullptr),
              QUENLIX_KEY_ERROR_ILLEGAL_STATE);
    EXPECT_EQ(card.sent.size(), 2u);
    EXPECT_EQ(card.sent.back()[1], 0x24);
}

TEST(TotpApi, SetPinVerifiesOnlyWhenAsked) {
    TotpCard card;
    card.queue("90 00");
    // Without verification no current PIN is needed, and only the set command follows the SELECT.
    EXPECT_EQ(totp_setPin("Reader", nullptr, "abcd", false, nullptr), 0);
    EXPECT_EQ(card.sent, (std::vector<Bytes>{selectTotp, bytesOf("00 11 00 00 04 61 62 63 64")}));
    card.sent.clear();
    // Asking to verify without a current PIN fails before anything is sent, the SELECT included.
    EXPECT_EQ(totp_setPin("Reader", nullptr, "abcd", true, nullptr),
              QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(card.sent.empty());

    card.queue("90 00");
    card.queue("90 00");
    EXPECT_EQ(totp_setPin("Reader", "1234", "abcd", true, nullptr), 0);
    EXPECT_EQ(card.sent, (std::vector<Bytes>{selectTotp, verifyPin1234,
                                             bytesOf("00 11 00 00 04 61 62 63 64")}));
    card.queue("90 00");
    // A new PIN of 17 characters fails with INVALID_AUTH_CREDENTIAL, while a current PIN of 3
    // characters is an INVALID_ARGUMENT.
    EXPECT_EQ(totp_setPin("Reader", "1234", std::string(17, 'a').c_str(), true, nullptr),
              QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    EXPECT_EQ(totp_setPin("Reader", "123", "abcd", true, nullptr),
              QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
}

TEST(TotpApi, PinInfoSlotListAndSlotInfo) {
    TotpCard card;
    card.queue("03 00 00 90 00");
    int32_t maxTries = 0;
    int32_t triesLeft = 0;
    int32_t pinSet = 0;
    EXPECT_EQ(totp_getPinInfo("Reader", &maxTries, &triesLeft, &pinSet), 0);
    EXPECT_EQ(card.sent.back(), bytesOf("00 10 00 00"));
    EXPECT_EQ(maxTries, 3);
    EXPECT_EQ(triesLeft, 0);
    EXPECT_EQ(pinSet, 1);

    card.queue("00 03 90 00");
    card.queue("00 03 90 00");
    size_t length = 0;
    // A null array only reports the count: 00 03 lists slots 0 and 3. Each listing call sends its
    // own command, so two answers are queued.
    EXPECT_EQ(totp_listSlots("Reader", nullptr, &length), 0);
    EXPECT_EQ(length, 2u);
    uint8_t slots[2];
    EXPECT_EQ(totp_listSlots("Reader", slots, &length), 0);
    EXPECT_EQ(slots[1], 3);
    EXPECT_EQ(card.sent.back(), bytesOf("00 20 00 00"));

    card.queue("30 0B 80 01 01 86 01 61 87 03 49 73 73 90 00");
    TotpSlotInfo info;
    // The record has the flag 80 01 01 behind pinProtected, the account after 86 and the issuer
    // after 87.
    EXPECT_EQ(totp_getSlotInfo("Reader", 3, &info), 0);
    EXPECT_EQ(card.sent.back(), bytesOf("00 21 03 00"));
    EXPECT_TRUE(info.pinProtected);
    EXPECT_EQ(info.account, "a");
    EXPECT_EQ(info.issuer, "Iss");

    // Every output pointer is required; a null triesLeft fails as INVALID_ARGUMENT.
    EXPECT_EQ(totp_getPinInfo("Reader", &maxTries, nullptr, &pinSet),
              QUENLIX_KEY_ERROR_INVALID_ARGUMENT);
}

TEST(TotpApi, ClearResetAndResetPinCommands) {
    TotpCard card;
    card.queue("90 00");
    card.queue("90 00");
    card.queue("90 00");
    EXPECT_EQ(totp_clearSlot("Reader", 7), 0);
    EXPECT_EQ(totp_reset("Reader"), 0);
    EXPECT_EQ(totp_resetPin("Reader"), 0);
    // Each call opens its own session, so every command follows a fresh SELECT.
    EXPECT_EQ(card.sent,
              (std::vector<Bytes>{selectTotp, bytesOf("00 23 07 00"), selectTotp,
                                  bytesOf("00 30 00 00"), selectTotp, bytesOf("00 14 00 00")}));
}

namespace {

// The instruction bytes sent after the SELECT.
std::vector<uint8_t> instructionsAfterSelect(const std::vector<Bytes>& sent) {
    std::vector<uint8_t> instructions;
    for (size_t index = 1; index < sent.size(); ++index) {
        // The second byte of each command is its instruction; index 0, the SELECT, is skipped.
        instructions.push_back(sent[index][1]);
    }
    return instructions;
}

} // namespace

// What the card log of the end-to-end tests cannot show: the listing's own failures end the
// session before the PIN is sent.
TEST(TotpApi, ListCodesStopsAtTheFirstFailureOfTheListing) {
    // Each case gives the card's answers after the SELECT, the room for codes, the expected result
    // and the instructions that must be sent: 0x20 lists, 0x21 reads a slot, and 0x12 verifies the
    // PIN.
    const struct {
        const char* name;
        std::vector<std::string> answers;
        size_t capacity;
        int32_t result;
        std::vector<uint8_t> instructions;
    } cases[]{
        {"more slots than room", {"00 03 90 00"}, 1, QUENLIX_KEY_ERROR_BUFFER_TOO_SMALL, {0x20}},
        {"a slot record without its flag",
         {"00 03 90 00", "30 03 86 01 61 90 00"},
         8,
         QUENLIX_KEY_ERROR_INVALID_RESPONSE,
         {0x20, 0x21}},
        {"no slots: only the PIN is checked", {"90 00", "90 00"}, 8, 0, {0x20, 0x12}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TotpCard card;
        for (const std::string& answer : each.answers) {
            card.queue(answer);
        }
        std::vector<TotpListedCode> codes(each.capacity);
        size_t count = codes.size();
        EXPECT_EQ(totp_listCodes("Reader", 1000000005, "1234", codes.data(), &count, nullptr),
                  each.result);
        EXPECT_EQ(instructionsAfterSelect(card.sent), each.instructions);
        // On failure count keeps the capacity that was passed in; it becomes 0 only in the case
        // with no slots.
        EXPECT_EQ(count, each.result == 0 ? 0 : each.capacity);
    }
}
