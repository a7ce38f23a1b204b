// Numbers from outside (files, the cloud) reach every numeric type without an
// undefined conversion: out of range is refused or clamped, never cast.
#include "VelCore/Date.h"
#include "VelCore/Json.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Decodes one value and turns a refusal into nullopt, so a table can list expected values and
// refusals side by side. It checks the error kind on the way: a number that doesn't fit must
// report dataCorrupted, a value that isn't a number typeMismatch. Exceptions other than
// DecodingError pass through and fail the test.
template <typename T>
std::optional<T> decoded(const QJsonValue& json)
{
    try {
        return Json::decode<T>(json);
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), json.isDouble() ? DecodingError::Kind::dataCorrupted : DecodingError::Kind::typeMismatch)
            << error.description().toStdString();
        return std::nullopt;
    }
}

TEST(NumberCoding, FloatsOutOfRangeAreRefused)
{
    constexpr float max = std::numeric_limits<float>::max();
    // The largest float is about 3.4e38, so 1e39 is refused although a double holds it easily. Too
    // small is not out of range: 1e-50 lies below the smallest float and is accepted as 0.
    const std::pair<QJsonValue, std::optional<float>> cases[] = {
        {0.5, 0.5f},
        {-2.0, -2.0f},
        {double(max), max},
        {-double(max), -max},
        {1e-50, 0.0f},
        {1e39, std::nullopt},
        {-1e39, std::nullopt},
        {1e308, std::nullopt},
        {std::numeric_limits<double>::max(), std::nullopt},
        {QJsonValue("1.5"), std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json.toDouble());
        EXPECT_EQ(decoded<float>(json), expected);
    }
}

TEST(NumberCoding, IntegersOutOfRangeOrFractionalAreRefused)
{
    // 9007199254740993 is 2^53 + 1, which no double can hold; a detour through double would return
    // ...992 and fail here. 1e19 lies past the qint64 limit of about 9.22e18.
    const std::pair<QJsonValue, std::optional<qint64>> wide[] = {
        {QJsonValue(qint64(9007199254740993)), qint64(9007199254740993)},
        {QJsonValue(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min()},
        {1e19, std::nullopt},
        {-1e19, std::nullopt},
        {1e308, std::nullopt},
        {2.5, std::nullopt},
    };
    for (const auto& [json, expected] : wide) {
        SCOPED_TRACE(json.toDouble());
        EXPECT_EQ(decoded<qint64>(json), expected);
    }
    const std::pair<QJsonValue, std::optional<int>> narrow[] = {
        {2147483647.0, 2147483647},
        {2147483648.0, std::nullopt},
        {-2147483649.0, std::nullopt},
    };
    for (const auto& [json, expected] : narrow) {
        SCOPED_TRACE(json.toDouble());
        EXPECT_EQ(decoded<int>(json), expected);
    }
    EXPECT_EQ(decoded<quint8>(255.0), quint8(255));
    EXPECT_EQ(decoded<quint8>(256.0), std::nullopt);
    EXPECT_EQ(decoded<quint8>(-1.0), std::nullopt);
}

// A decoded date may hold any double; far beyond the calendar it stays on its
// side of the epoch instead of wrapping round.
TEST(NumberCoding, DatesFarOutOfRangeKeepTheirSide)
{
    const QDateTime epoch = Date::fromUnix(0).toQDateTime(QTimeZone::utc());
    // 1e17 seconds are 1e20 milliseconds, more than a qint64 holds, so a plain conversion could
    // land on either side.
    const std::pair<double, int> cases[] = {
        {1e300, 1}, {1e17, 1}, {std::numeric_limits<double>::infinity(), 1},
        {-1e300, -1}, {-1e17, -1}, {-std::numeric_limits<double>::infinity(), -1},
        {std::nan(""), -1},
    };
    for (const auto& [seconds, side] : cases) {
        SCOPED_TRACE(seconds);
        const qint64 ms = Date(seconds).toQDateTime(QTimeZone::utc()).toMSecsSinceEpoch();
        // Equality with the epoch also counts as -1, so the NaN row asks only that the result is
        // not later than the epoch.
        EXPECT_EQ(ms > epoch.toMSecsSinceEpoch() ? 1 : -1, side) << ms;
    }
    // Date counts from 1 January 2001, which is Unix second 978307200; adding 12.5 s gives
    // 978307212.5 s, and the half second survives as 500 ms.
    EXPECT_EQ(Date(12.5).toQDateTime(QTimeZone::utc()).toMSecsSinceEpoch(), qint64(978307212500));
}

} // namespace
