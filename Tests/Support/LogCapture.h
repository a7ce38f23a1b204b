/*
 * Collects Qt log messages through a handler installed for the object's lifetime, in a static list
 * that stays readable until the next capture clears it.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>

#include <mutex>

// Every message written while it lives, whatever its category or level.
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList lines()
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    // Static because Qt takes a plain function pointer; nothing is passed on to m_previous, so
    // captured messages skip the earlier handler.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Qt calls the handler on whichever thread logs, possibly several at once.
        std::lock_guard lock(s_mutex);
        s_lines.append(message);
    }
    QtMessageHandler m_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
};
