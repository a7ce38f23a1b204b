// An optional date keeps every value and its absence in eight bytes, and
// compares, hashes and codes exactly as an optional of sixteen would.
#include "VelCore/Date.h"
#include "VelCore/Json.h"
#include "VelCore/Models/TaskDo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// What the values must stand for: a flag beside the seconds.
struct Expected {
    bool present;
    double seconds;
};

// The shared inputs of the tests below, built once on first use. The list holds 0.0 and -0.0,
// which are equal but differ in their bits, and the extremes of double. It holds no NaN, because
// NaN has no order and would break the equality checks; NaN is tested separately.
const std::vector<Expected>& cases()
{
    static const std::vector<Expected> list = {
        {false, 0.0},
        {true, 0.0},
        {true, -0.0},
        {true, -1.0},
        {true, 1.5},
        {true, -86400.0 * 365 * 2000},
        {true, Date::distantPast().timeIntervalSinceReferenceDate()},
        {true, Date::distantFuture().timeIntervalSinceReferenceDate()},
        {true, 1e300},
        {true, -std::numeric_limits<double>::max()},
        {true, std::numeric_limits<double>::denorm_min()},
        {true, std::numeric_limits<double>::infinity()},
        {true, -std::numeric_limits<double>::infinity()},
    };
    return list;
}

std::optional<Date> made(const Expected& e)
{
    return e.present ? std::optional<Date>(Date(e.seconds)) : std::nullopt;
}

// The reference order: two present dates compare by seconds, otherwise presence decides. As false
// is less than true, an absent date sorts before every present one, even before minus infinity,
// and two absent ones are equal.
std::partial_ordering expectedOrder(const Expected& a, const Expected& b)
{
    if (a.present && b.present)
        return a.seconds <=> b.seconds;
    return a.present <=> b.present;
}

TEST(OptionalDate, KeepsEveryValueAndItsAbsenceInEightBytes)
{
    // Fails at compile time if the optional grows back to a separate flag, which alignment would
    // pad to sixteen bytes.
    static_assert(sizeof(std::optional<Date>) == 8);
    for (const Expected& e : cases()) {
        SCOPED_TRACE(e.seconds);
        std::optional<Date> value = made(e);
        ASSERT_EQ(value.has_value(), e.present);
        if (e.present) {
            // The bits are compared because == calls 0.0 and -0.0 equal and would miss a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value->timeIntervalSinceReferenceDate()),
                      std::bit_cast<std::uint64_t>(e.seconds));
            EXPECT_EQ(value.value_or(Date(42.0)), Date(e.seconds));
        } else {
            // The fallback must come back for an absent date; 42.0 occurs nowhere in the list, so
            // it can't be confused with a stored value.
            EXPECT_EQ(value.value_or(Date(42.0)), Date(42.0));
            EXPECT_THROW((void)value.value(), std::bad_optional_access);
        }
        // Through the copy, a reset and a new value.
        std::optional<Date> copy = value;
        EXPECT_EQ(copy.has_value(), e.present);
        copy.reset();
        EXPECT_FALSE(copy);
        // For the absent case e.seconds is 0.0, so this also shows that an empty optional can take
        // the date zero and then counts as present.
        copy = Date(e.seconds);
        EXPECT_TRUE(copy);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(copy->timeIntervalSinceReferenceDate()),
                  std::bit_cast<std::uint64_t>(e.seconds));
    }
    // Any NaN, even one with the bits that stand for none, stays a present date.
    for (const std::uint64_t bits : {std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()),
                                     std::uint64_t(0x7ff40000da7e0001ull), std::uint64_t(0xfff8000000000001ull)}) {
        // bit_cast builds the Date without running a constructor, so the raw pattern reaches the
        // optional as it is. Only presence and being a NaN are checked afterwards; the exact NaN
        // bits may change on the way in.
        const std::optional<Date> nan = std::bit_cast<Date>(bits);
        EXPECT_TRUE(nan.has_value());
        EXPECT_TRUE(std::isnan(nan->timeIntervalSinceReferenceDate()));
        std::optional<Date> emplaced;
        // emplace constructs the Date in place from a double, a different way in than the
        // conversion above, and it must keep a NaN present as well.
        emplaced.emplace(std::bit_cast<double>(bits));
        EXPECT_TRUE(emplaced.has_value());
    }
}

TEST(OptionalDate, OrdersEqualsAndHashesAsBefore)
{
    // Runs every ordered pair, 13 by 13, so each comparison is seen from both sides and also with
    // a value against itself.
    for (const Expected& a : cases()) {
        for (const Expected& b : cases()) {
            SCOPED_TRACE(testing::Message() << a.present << ' ' << a.seconds << " / " << b.present << ' ' << b.seconds);
            const std::optional<Date> x = made(a);
            const std::optional<Date> y = made(b);
            const std::partial_ordering order = expectedOrder(a, b);
            EXPECT_EQ(x <=> y, order);
            EXPECT_EQ(x == y, order == 0);
            EXPECT_EQ(x < y, order < 0);
            EXPECT_EQ(x >= y, order >= 0);
            // Comparing with a plain Date takes other operators than comparing two optionals. An
            // absent x is never equal to a date and always less than it.
            if (b.present) {
                EXPECT_EQ(x == Date(b.seconds), a.present && a.seconds == b.seconds);
                EXPECT_EQ(x < Date(b.seconds), !a.present || a.seconds < b.seconds);
            }
            // Equal values must share a hash or unordered containers would hold them twice. The
            // pair that tests this hardest is 0.0 and -0.0: equal, with different bits.
            if (order == 0) {
                EXPECT_EQ(std::hash<std::optional<Date>>{}(x), std::hash<std::optional<Date>>{}(y));
            }
        }
        EXPECT_EQ(made(a) == std::nullopt, !a.present);
        EXPECT_EQ(made(a) > std::nullopt, a.present);
    }
    // Five entries hold two repeats, the second nullopt and the second 0.0, so three remain.
    // Absence is a key of its own, apart from the date zero.
    std::unordered_set<std::optional<Date>> seen{std::nullopt, Date(0.0), Date(-1.0), std::nullopt, Date(0.0)};
    EXPECT_EQ(seen.size(), 3u);
}

TEST(OptionalDate, TaskDatesRoundTripThroughJson)
{
    for (const Expected& e : cases()) {
        if (std::isinf(e.seconds))
            continue; // JSON holds no infinity
        SCOPED_TRACE(e.seconds);
        TaskDo task;
        task.id = QStringLiteral("T1");
        task.creationDate = made(e);
        task.deadline = made(e);
        task.reminder = made(e);
        // startDate is present exactly when the other dates are absent, so each JSON object mixes
        // both states and a mix-up between fields would show.
        task.startDate = e.present ? std::nullopt : std::optional<Date>(Date(-3600.0));
        const QJsonObject json = task.toJson().toObject();
        // An absent date leaves its key out of the object instead of writing null.
        EXPECT_EQ(json.contains(QStringLiteral("deadline")), e.present);
        const TaskDo back = TaskDo::fromJson(json);
        EXPECT_EQ(back.deadline, task.deadline);
        EXPECT_EQ(back.reminder, task.reminder);
        EXPECT_EQ(back.startDate, task.startDate);
        // completionDate is never set, so a date that leaked in from another field would be
        // noticed here.
        EXPECT_EQ(back.completionDate, std::nullopt);
    }
}

} // namespace
