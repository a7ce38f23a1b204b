#include "CalendarFixtures.h"

namespace CalendarFixtures {
namespace {
QMutex g_mutex;
QStringList g_lines;
} // namespace

StoreLog::StoreLog()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    m_previous = qInstallMessageHandler(&StoreLog::handler);
}

StoreLog::~StoreLog()
{
    qInstallMessageHandler(m_previous);
}

QStringList StoreLog::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

void StoreLog::handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "com.velbin.CalendarStore") {
        QMutexLocker lock(&g_mutex);
        g_lines << message;
    }
}

} // namespace CalendarFixtures
