#pragma once

#include "Notifications/NotificationCenter.h"
#include "VelCore/Date.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

// Schedules the app's one-shot local notifications (task reminders under the
// task's id) and says whether the user may see them.
class NotificationManager {
public:
    // Dates are read in `timeZone` (that of the calendar it was made with).
    NotificationManager(std::shared_ptr<NotificationCenter> center, QTimeZone timeZone);
    virtual ~NotificationManager() = default;

    // True when notifications are authorised or provisional.
    virtual QCoro::Task<bool> checkNotificationAuthorization();

    // A one-shot request at the date's year, month, day, hour, minute and
    // second in the manager's calendar; replaces a pending request with the same
    // identifier. Returns at once from any thread; failures are only logged.
    virtual void scheduleNotification(const QString& title, const std::optional<QString>& body, Date date,
                                      const QString& identifier, InterruptionLevel interruptionLevel);

    // The body of a task's reminder, whoever schedules it: the reminder's day
    // as a user says it and its time ("Tomorrow, 09:05."), read in `zone`.
    static QString reminderBody(Date reminder, Date now, const QTimeZone& zone);
    QString reminderBody(Date reminder, Date now) const { return reminderBody(reminder, now, m_timeZone); }

    // Callers remove pending requests and ask for permission through here.
    const std::shared_ptr<NotificationCenter> center;

private:
    QTimeZone m_timeZone;
};

// `notificationManager`. Live: one manager over the desktop's notification
// service, made on first use. Test: a manager whose centre reports every call
// as unimplemented (tests record with Tests/Support's RecordingNotificationCenter).
// Preview: a manager whose requests stay pending in memory, never shown.
struct NotificationManagerProvider {
    using Value = std::shared_ptr<NotificationManager>;
    static Value liveValue();
    static Value testValue();
    static Value previewValue();
};
