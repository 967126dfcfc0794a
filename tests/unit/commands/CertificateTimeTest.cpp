/*
 * Tests converting certificate times written as month, day, time, year and GMT into ISO 8601 UTC
 * text and into seconds since 1970. A missing GMT, trailing text, an unknown month or an
 * out-of-range field gives nothing, and fractional seconds are dropped.
 */
#include "commands/piv/CertificateTime.h"

#include <gtest/gtest.h>

TEST(CertificateTime, ListingTimesBecomeIsoUtcAndOtherShapesNothing) {
    const struct {
        const char* listed;
        std::optional<std::string> iso;
    } cases[] = {
        {"Jan  5 09:30:00 2025 GMT", "2025-01-05T09:30:00Z"},
        {"Dec 31 23:59:59 9999 GMT", "9999-12-31T23:59:59Z"},
        {"Feb 29 00:00:00.125 2028 GMT", "2028-02-29T00:00:00Z"},
        {"Jan  5 09:30:00 2025", std::nullopt},
        {"Jan  5 09:30:00 2025 GMT trailing", std::nullopt},
        {"Foo  5 09:30:00 2025 GMT", std::nullopt},
        {"Jan 32 09:30:00 2025 GMT", std::nullopt},
        {"Jan  5 24:30:00 2025 GMT", std::nullopt},
        {"Bad time value", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoCertificateTime(c.listed), c.iso) << c.listed;
    }
}

TEST(CertificateTime, ListingTimesBecomeSecondsSince1970) {
    const struct {
        const char* listed;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"Jan  1 00:00:00 1970 GMT", 0},
        {"Feb 29 12:00:01.5 2028 GMT", 1835438401},
        {"Dec 31 23:59:59 9999 GMT", 253402300799},
        {"Jan  5 09:30:00 2025", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(certificateTimeSeconds(c.listed), c.seconds) << c.listed;
    }
}
