#pragma once

#include "Platform/Error/CodedError.h"

#include <QString>

#include <exception>
#include <string>

// An error of the system calendar side: its domain, code and text.
class CalendarError : public std::exception, public CodedError {
public:
    CalendarError(QString domain, qint64 code, QString description)
        : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)),
          m_what(m_description.isEmpty() ? m_domain.toStdString() : m_description.toStdString())
    {
    }

    // The error of a day whose window cannot be formed.
    static CalendarError invalidDateRange() { return CalendarError(QStringLiteral("Invalid date range"), 0, {}); }
    // The store refused a change.
    static CalendarError store(const QString& why) { return CalendarError(QStringLiteral("com.velbin.CalendarStore"), 1, why); }

    QString errorDomain() const override { return m_domain; }
    qint64 errorCode() const override { return m_code; }
    QString localizedDescription() const override
    {
        return m_description.isEmpty()
            ? QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(m_domain).arg(m_code)
            : m_description;
    }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    qint64 m_code;
    QString m_description;
    std::string m_what;
};
