/*
 * Carries a failure of the Google calendar code as a case, an HTTP status and a detail text,
 * readable both as a std::exception and as a CodedError. The static makers build the usual errors,
 * and the constructor prepares the what() text once from the finished description.
 */
#pragma once

#include "Platform/Error/CodedError.h"

#include <QString>

#include <exception>
#include <string>

// Errors of the Google calendar side. `httpStatus` is the service's answer
// when a request reached it (0 otherwise); the detail never holds a token.
class GoogleCalendarError : public std::exception, public CodedError {
public:
    enum class Case { failedToFetchEvents, noAccountsAvailable, failedToDeleteEvent };

    explicit GoogleCalendarError(Case errorCase, int httpStatus = 0, QString detail = QString())
        : m_case(errorCase), m_status(httpStatus), m_detail(std::move(detail)), m_what(localizedDescription().toStdString())
    {
    }
    static GoogleCalendarError failedToFetchEvents(int status = 0, QString detail = QString())
    {
        return GoogleCalendarError(Case::failedToFetchEvents, status, std::move(detail));
    }
    static GoogleCalendarError noAccountsAvailable() { return GoogleCalendarError(Case::noAccountsAvailable); }
    static GoogleCalendarError failedToDeleteEvent(int status = 0, QString detail = QString())
    {
        return GoogleCalendarError(Case::failedToDeleteEvent, status, std::move(detail));
    }

    Case errorCase() const { return m_case; }
    int httpStatus() const { return m_status; }
    const QString& detail() const { return m_detail; }

    QString errorDomain() const override { return QStringLiteral("com.velbin.GoogleCalendarError"); }
    // The code is the position in Case, 0 to 2, and also appears in the description, so reordering
    // the cases changes both.
    qint64 errorCode() const override { return static_cast<qint64>(m_case); }
    QString localizedDescription() const override
    {
        QString text = QStringLiteral("The operation couldn’t be completed. (GoogleCalendarError error %1.)").arg(errorCode());
        if (!m_detail.isEmpty())
            text += QLatin1Char(' ') + m_detail;
        return text;
    }
    const char* what() const noexcept override { return m_what.c_str(); }

    // Status and detail are ignored: two failed fetches with 404 and 500 are equal.
    bool operator==(const GoogleCalendarError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    int m_status;
    QString m_detail;
    // Must stay declared after m_case and m_detail, because its initializer calls
    // localizedDescription, which reads both. Storing the text keeps the pointer from what() valid
    // as long as the error lives.
    std::string m_what;
};
