#include "Notifications/NotificationScheduler.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

VELBIN_LOG_CATEGORY(lcNotifications, "notifications")

namespace {
constexpr int fileVersion = 1;
}

NotificationScheduler::NotificationScheduler(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NotificationScheduler::wake);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
    load();
    arm();
}

NotificationScheduler::~NotificationScheduler()
{
    flush();
}

void NotificationScheduler::flush()
{
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        save();
    }
}

QDateTime NotificationScheduler::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
}

QTimeZone NotificationScheduler::zone() const
{
    return m_options.timeZone.isValid() ? m_options.timeZone : QTimeZone::systemTimeZone();
}

void NotificationScheduler::add(const NotificationRequest& request)
{
    m_pending.remove(request.identifier);
    if (request.trigger.moment(zone()) > now())
        m_pending.insert(request.identifier, request);
    else
        qCDebug(lcNotifications) << "Request" << request.identifier << "lies in the past and will not fire";
    saveSoon();
    arm();
}

void NotificationScheduler::remove(const QStringList& identifiers)
{
    bool changed = false;
    for (const QString& identifier : identifiers)
        changed |= m_pending.remove(identifier) > 0;
    if (!changed)
        return;
    saveSoon();
    arm();
}

void NotificationScheduler::removeAll()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    saveSoon();
    arm();
}

QList<NotificationRequest> NotificationScheduler::pending() const
{
    QList<NotificationRequest> list = m_pending.values();
    const QTimeZone z = zone();
    std::stable_sort(list.begin(), list.end(), [&z](const NotificationRequest& a, const NotificationRequest& b) {
        return a.trigger.moment(z) < b.trigger.moment(z);
    });
    return list;
}

void NotificationScheduler::wake()
{
    const QDateTime current = now();
    const QTimeZone z = zone();
    QList<NotificationRequest> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->trigger.moment(z) <= current) {
            due.append(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (!due.isEmpty()) {
        // Saved before delivery: a request is delivered at most once, even
        // when the program stops right after.
        m_saveTimer.stop();
        if (!save())
            qCWarning(lcNotifications) << "Due notifications may be delivered again after a restart";
        std::stable_sort(due.begin(), due.end(), [&z](const NotificationRequest& a, const NotificationRequest& b) {
            return a.trigger.moment(z) < b.trigger.moment(z);
        });
        for (const NotificationRequest& request : due) {
            if (m_options.deliver)
                m_options.deliver(request);
        }
    }
    arm();
}

void NotificationScheduler::arm()
{
    m_timer.stop();
    m_nextWake = {};
    if (m_pending.isEmpty())
        return;
    const QTimeZone z = zone();
    QDateTime next;
    for (const NotificationRequest& request : std::as_const(m_pending)) {
        const QDateTime moment = request.trigger.moment(z);
        if (!next.isValid() || moment < next)
            next = moment;
    }
    const qint64 wait = std::clamp<qint64>(now().msecsTo(next), 0, m_options.maxWait.count());
    m_nextWake = next;
    m_timer.start(static_cast<int>(wait));
}

void NotificationScheduler::load()
{
    QFile file(m_options.filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNotifications) << "Cannot read pending notifications:" << file.errorString();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !root.value(QStringLiteral("requests")).isArray()) {
        qCWarning(lcNotifications) << "Pending notifications file is damaged; starting without pending requests";
        return;
    }
    for (const QJsonValue& value : root.value(QStringLiteral("requests")).toArray()) {
        if (auto request = NotificationRequest::fromJson(value.toObject()))
            m_pending.insert(request->identifier, *request);
        else
            qCWarning(lcNotifications) << "Skipping a damaged pending notification";
    }
}

void NotificationScheduler::saveSoon()
{
    m_saveTimer.start();
}

bool NotificationScheduler::save()
{
    QJsonArray requests;
    for (const NotificationRequest& request : pending())
        requests.append(request.toJson());
    const QJsonObject root{{QStringLiteral("version"), fileVersion}, {QStringLiteral("requests"), requests}};

    // Titles of the user's tasks: readable by the user only.
    const auto written = AtomicFile::write(m_options.filePath, QJsonDocument(root).toJson(QJsonDocument::Compact), 0600);
    if (!written) {
        qCWarning(lcNotifications) << "Cannot save pending notifications:" << written.error;
        return false;
    }
    return true;
}
