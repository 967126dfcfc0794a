#include "PivCard.h"
#include "device/piv/Piv.h"
#include "device/transport/QuenlixKeyError.h"

#include <gtest/gtest.h>

namespace {

const char* const reader = "Reader";
const std::string aes192Default = "01 01 0A 02 02 00 01 05 01 01 90 00";

std::vector<std::string> noKeys(size_t slots) {
    return std::vector<std::string>(slots, "6A 82");
}

std::vector<std::string> joinedAnswers(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// What the listing takes for a card without metadata, and what for a failure.
TEST(PivKeyListing, StatusWordsOfTheCardAndFailedAnswers) {
    struct Case {
        std::string name;
        std::vector<std::string> answers;
        int32_t code;
        int32_t reported;
        uint64_t keys;
        // Commands after SELECT.
        size_t sent;
        // The code of the card's refusal, for a card without metadata.
        int32_t refusal = 0;
    };
    const Case cases[] = {
        {"management key refused",
         {"6D 00"},
         0,
         0,
         0,
         1,
         QUENLIX_KEY_ERROR_UNEXPECTED_SMARTCARD_STATE},
        {"every slot empty", joinedAnswers({{aes192Default}, noKeys(24)}), 0, 1, 0, 25},
        {"a slot refused after an empty one",
         {aes192Default, "6A 82", "6A 81"},
         0,
         0,
         0,
         3,
         QUENLIX_KEY_ERROR_IO},
        {"6A88 is no empty slot",
         {aes192Default, "6A 88"},
         0,
         0,
         0,
         2,
         QUENLIX_KEY_ERROR_NOT_FOUND},
        {"an answer of one byte fails the listing",
         {aes192Default, "6A"},
         QUENLIX_KEY_ERROR_INVALID_RESPONSE,
         -1,
         0,
         2},
        {"a key with an emptied certificate object and a metadata without its public key",
         joinedAnswers(
             {{aes192Default, "01 01 11 02 02 01 03 03 01 02 90 00", "53 00 90 00"}, noKeys(23)}),
         0, 1, 1, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PivCard card;
        card.queue(c.answers);
        PivKeyListing listing{};
        listing.metadataReported = -1;
        EXPECT_EQ(piv_listKeys(reader, &listing), c.code);
        EXPECT_EQ(listing.metadataReported, c.reported);
        EXPECT_EQ(listing.keyCount, c.keys);
        EXPECT_EQ(listing.refusal, c.refusal);
        EXPECT_EQ(card.sentAfterSelect().size(), c.sent);
        if (c.reported == 1) {
            EXPECT_EQ(listing.managementKeyAlgorithm, 0x0A);
            EXPECT_EQ(listing.managementKeyIsDefault, 1);
        }
        if (c.keys == 1) {
            const PivKeyMetadata& key = listing.keys[0];
            EXPECT_EQ((std::vector<int>{key.slot, key.algorithm, key.pinPolicy, key.touchPolicy,
                                        key.origin, key.certificate}),
                      (std::vector<int>{0x9A, 0x11, 0x01, 0x03, 0x02, PIV_CERTIFICATE_NONE}));
            EXPECT_EQ(card.sentAfterSelect()[2], bytesOf("00 CB 3F FF 05 5C 03 5F C1 05"));
        }
    }
}
