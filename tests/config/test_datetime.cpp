#include "config/QVDateTimeU.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

// 31 January 2024 as days since 30 December 1899.
constexpr double kJan31_2024 = 45322.0;

constexpr double Time(int h, int m, int s) {
    return ((h * 60.0 + m) * 60.0 + s) / 86400.0;
}

// The message of the EDateTimeError that f raises; empty when it raises none.
template <class F>
std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EDateTimeError& e) {
        return e.what();
    }
    return {};
}

struct Case {
    const char* text;
    std::optional<double> value; // the date-time, or nothing when the text is refused
    const char* message;         // the error message where refused
};

class TextToDateTimeCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextToDateTimeCases, ConvertsOrRefusesWithTheExactMessage) {
    const Case& c = GetParam();
    if (c.value) {
        EXPECT_NEAR(TextToDateTime(c.text), *c.value, 1e-9) << c.text;
    } else {
        EXPECT_EQ(ErrorOf([&] { TextToDateTime(c.text); }), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextToDateTimeCases,
    ::testing::Values(
        Case{"20240131 13:45:00", kJan31_2024 + Time(13, 45, 0), nullptr},
        Case{"  20240131 13:45:00 ", kJan31_2024 + Time(13, 45, 0), nullptr},
        Case{"\t20240131 13:45:00\r\n", kJan31_2024 + Time(13, 45, 0), nullptr},
        Case{"20240131 24:00:00", kJan31_2024 + 1.0, nullptr},
        Case{"20240131 13:45:xx", kJan31_2024 + Time(13, 45, 0), nullptr},
        Case{"18991230 00:00:00", 0.0, nullptr}, Case{"18991229 12:00:00", -0.5, nullptr},
        Case{"20000229 23:59:59", 36585.0 + Time(23, 59, 59), nullptr}, Case{"", -0.5, nullptr},
        Case{"   ", -0.5, nullptr},
        Case{"2024-01-31 13:45:00", std::nullopt,
             "Invalid date-time '2024-01-31 13:45:00' (invalid length)."},
        Case{" 20240131 13:45", std::nullopt,
             "Invalid date-time ' 20240131 13:45' (invalid length)."},
        Case{"20240131T13:45:00", std::nullopt,
             "Invalid date-time '20240131T13:45:00' (missing formatting characters)."},
        Case{"20240131 13.45.00", std::nullopt,
             "Invalid date-time '20240131 13.45.00' (missing formatting characters)."},
        Case{"20240230 13:45:00", std::nullopt,
             "Invalid date-time '20240230 13:45:00' (generic format error)."},
        Case{"20230229 13:45:00", std::nullopt,
             "Invalid date-time '20230229 13:45:00' (generic format error)."},
        Case{"20241301 13:45:00", std::nullopt,
             "Invalid date-time '20241301 13:45:00' (generic format error)."},
        Case{"00000101 13:45:00", std::nullopt,
             "Invalid date-time '00000101 13:45:00' (generic format error)."},
        Case{"20240131 24:00:01", std::nullopt,
             "Invalid date-time '20240131 24:00:01' (generic format error)."},
        Case{"20240131 23:60:00", std::nullopt,
             "Invalid date-time '20240131 23:60:00' (generic format error)."},
        Case{"2024O131 13:45:00", std::nullopt,
             "Invalid date-time '2024O131 13:45:00' (generic format error)."},
        Case{"20240131 1a:45:00", std::nullopt,
             "Invalid date-time '20240131 1a:45:00' (generic format error)."}));

TEST(TextToDatePart, RefusesWithItsOwnPatterns) {
    EXPECT_EQ(ErrorOf([] { TextToDate("2024013"); }), "Invalid date '2024013' (invalid length).");
    EXPECT_EQ(ErrorOf([] { TextToDate("20240132"); }),
              "Invalid date '20240132' (generic format error).");
    EXPECT_EQ(ErrorOf([] { TextToTime("25:00:00"); }),
              "Invalid time '25:00:00' (generic format error).");
    // The time has no length check and looks at neither separator.
    EXPECT_NEAR(TextToTime("13x45y"), Time(13, 45, 0), 1e-12);
    EXPECT_EQ(TextToDate(" "), -0.5);
}

TEST(TryTextToDateTime, StoresOnlyConvertedValuesAndReportsValidity) {
    double value = 7.0;
    EXPECT_TRUE(TryTextToDateTime("20240131 13:45:00", value));
    EXPECT_NEAR(value, kJan31_2024 + Time(13, 45, 0), 1e-9);

    value = 7.0;
    EXPECT_FALSE(TryTextToDateTime("2024-01-31 13:45:00", value));
    EXPECT_EQ(value, 7.0) << "a refused text leaves the value unchanged";

    EXPECT_FALSE(TryTextToDateTime("  ", value));
    EXPECT_EQ(value, -0.5);

    value = 7.0;
    EXPECT_FALSE(TryTextToDateTime("18991229 12:00:00", value)) << "-0.5 is no valid date-time";
    EXPECT_EQ(value, -0.5);

    EXPECT_TRUE(TryTextToDateTime("18991229 00:00:00", value));
    EXPECT_EQ(value, -1.0);
}

TEST(IsValidDateTime, RefusesOnlyTheOpenIntervalBetweenMinusOneAndZero) {
    for (double v : {0.0, -1.0, 2.5, -3.25}) {
        EXPECT_TRUE(IsValidDateTime(v)) << v;
    }
    for (double v : {-0.5, -0.25, -0.999}) {
        EXPECT_FALSE(IsValidDateTime(v)) << v;
    }
}

} // namespace
