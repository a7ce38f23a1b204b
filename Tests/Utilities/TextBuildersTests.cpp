/*
 * Checks two text builders: the accessibility label of a task, with its reminder, deadline and
 * repeat parts, and the message for a sign-in error. Labels are worked out against a fixed now
 * that is passed in, so words such as Today do not depend on the day of the run. The error tests
 * use an exception that also carries a domain and a code, because both decide the message.
 */
#include "Utilities/AccessibilityHelper.h"
#include "Utilities/AuthErrorMessage.h"

#include "Platform/Error/CodedError.h"
#include "VelCore/Models/TaskDo.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Local time in the tests' zone (New York).
Date local(int y, int mo, int d, int h = 12, int mi = 0)
{
    // A QDateTime built without a zone is in local time, so the same numbers give another instant
    // in another zone.
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

// Wednesday 12 March 2025, noon.
const Date now = local(2025, 3, 12);

TaskDo task(const QString& title)
{
    TaskDo t;
    t.title = title;
    return t;
}

TEST(AccessibilityHelperTest, TaskLabels)
{
    TaskDo done = task("");
    done.done = true;
    // An empty title is read as "New Task", and a finished task has "Completed" put before it.
    EXPECT_EQ(AccessibilityHelper::taskLabel(done, now), "Completed, New Task");
    EXPECT_EQ(AccessibilityHelper::taskLabel(task("Pay rent"), now), "Pay rent");

    TaskDo reminded = task("Call mom");
    reminded.reminder = local(2025, 3, 12, 9, 5);
    // 09:05 is already past at noon, yet the label says Today: the calendar day counts, not the
    // hours between.
    EXPECT_EQ(AccessibilityHelper::taskLabel(reminded, now), "Call mom, Reminder: Today at 09:05");

    TaskDo titled50 = task("Taxes");
    titled50.deadline = local(2025, 3, 13);
    EXPECT_EQ(AccessibilityHelper::taskLabel(titled50, now), "Taxes, Deadline: Tomorrow");

    TaskDo repeating = task("Water plants");
    repeating.recurrence = Recurrence::weekly({Weekday::monday}, 1);
    EXPECT_EQ(AccessibilityHelper::taskLabel(repeating, now),
              "Water plants, Repeats: " + repeating.recurrence->title());
}

TEST(AccessibilityHelperTest, DayLabels)
{
    struct Case {
        Date reminder;
        const char* day;
    };
    // Reminders go by calendar day, so 23:59 on the 11th is Yesterday and 00:00 on the 13th is
    // Tomorrow. Weekday names reach seven days either way: the 5th and the 19th are both Wed,
    // while the 4th and the 20th, eight days off, become day/month.
    const Case reminders[] = {
        {local(2025, 3, 11, 23, 59), "Yesterday"}, {local(2025, 3, 13, 0, 0), "Tomorrow"},
        {local(2025, 3, 14), "Fri"},               {local(2025, 3, 19), "Wed"},
        {local(2025, 3, 20), "20/03"},             {local(2025, 3, 5), "Wed"},
        {local(2025, 3, 4), "04/03"},
    };
    for (const auto& c : reminders) {
        TaskDo t = task("T");
        t.reminder = c.reminder;
        EXPECT_EQ(AccessibilityHelper::taskLabel(t, now),
                  QStringLiteral("T, Reminder: %1 at %2").arg(c.day, QLocale().toString(c.reminder.toQDateTime().time(), "HH:mm")))
            << c.day;
    }

    // Deadlines name a weekday only within the current week (Sunday to Saturday here).
    const Case deadlines[] = {
        {local(2025, 3, 12), "Today"}, {local(2025, 3, 13), "Tomorrow"}, {local(2025, 3, 15), "Sat"},
        {local(2025, 3, 9), "Sun"},    {local(2025, 3, 11), "Tue"},      {local(2025, 3, 16), "16/03"},
        {local(2025, 3, 8), "08/03"},
    };
    // The 16th is only four days ahead but is a Sunday, so it starts the next week and gets a
    // date. The 11th is Tue here, where a reminder would say Yesterday.
    for (const auto& c : deadlines) {
        TaskDo t = task("T");
        // Case serves both tables; here its reminder field holds the deadline.
        t.deadline = c.reminder;
        EXPECT_EQ(AccessibilityHelper::taskLabel(t, now), QStringLiteral("T, Deadline: %1").arg(c.day)) << c.day;
    }
}

class ServiceError : public std::runtime_error, public CodedError {
public:
    // Base classes are initialised before members, so runtime_error takes its copy of the
    // description before the text is moved into m_description.
    ServiceError(QString domain, qint64 code, QString description)
        : std::runtime_error(description.toStdString()), m_domain(std::move(domain)), m_code(code),
          m_description(std::move(description))
    {
    }
    QString errorDomain() const override { return m_domain; }
    qint64 errorCode() const override { return m_code; }
    QString localizedDescription() const override { return m_description; }

private:
    QString m_domain;
    qint64 m_code;
    QString m_description;
};

TEST(AuthErrorMessageTest, MapsTheAccountServiceCodesOfItsDomain)
{
    const std::pair<qint64, const char*> table[] = {
        {17007, "The email address is already in use by another account."},
        {17008, "Invalid email address. Make sure to use a valid email."},
        {17009, "The email and password do not match. Please try again."},
        {17011, "No account found with this email. Please sign up first."},
        {17026, "Your password is too weak. Please use a stronger password."},
        {17020, "Network error"},
    };
    // Every error carries the description "Network error", so the first five rows match only if
    // the code itself was mapped.
    for (const auto& [code, text] : table)
        EXPECT_EQ(authErrorMessage(ServiceError(authErrorDomain, code, "Network error")).key, text) << code;

    // Another service's 17009 is not a wrong password.
    EXPECT_EQ(authErrorMessage(ServiceError("com.velbin.cloud", 17009, "Quota exceeded")).key, "Quota exceeded");
    // An exception with no domain or code gives its own what() text.
    EXPECT_EQ(authErrorMessage(std::runtime_error("Socket closed")).key, "Socket closed");
}

} // namespace
