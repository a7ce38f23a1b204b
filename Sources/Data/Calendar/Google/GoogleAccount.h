#pragma once

#include "Platform/Error/CodedError.h"
#include "VelCore/Date.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>

// A connected Google account with its tokens. Never logged: only the e-mail
// may appear in a log line.
struct GoogleAccount {
    QString email;
    QString accessToken;
    QString refreshToken;
    Date expiresAt;
    // What the OAuth client needs to go on later (its endpoints and scope),
    // opaque to everyone else.
    std::optional<QByteArray> authState;
    QString label;

    bool operator==(const GoogleAccount&) const = default;

    QJsonValue toJson() const;
    // Throws DecodingError when a required key is missing or of the wrong type.
    static GoogleAccount fromJson(const QJsonValue& json);

    static QByteArray encodeList(const QList<GoogleAccount>& accounts);
    static QList<GoogleAccount> decodeList(const QByteArray& json);
};

class GoogleAccountError : public std::exception, public CodedError {
public:
    enum class Case { accountNotFound, tokenExpired, authenticationFailed, calendarAccessDenied, configurationError, refreshTokenMissing };

    explicit GoogleAccountError(Case errorCase, QString detail = QString())
        : m_case(errorCase), m_detail(std::move(detail)), m_what(localizedDescription().toStdString())
    {
    }

    Case errorCase() const { return m_case; }
    const QString& detail() const { return m_detail; }

    QString errorDomain() const override { return QStringLiteral("com.velbin.GoogleAccountError"); }
    qint64 errorCode() const override { return static_cast<qint64>(m_case); }
    QString localizedDescription() const override
    {
        if (!m_detail.isEmpty())
            return m_detail;
        return QStringLiteral("The operation couldn’t be completed. (GoogleAccountError error %1.)").arg(errorCode());
    }
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const GoogleAccountError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QString m_detail;
    std::string m_what;
};

// The text of an adding attempt while no OAuth client is set up.
inline const QString googleNotConfiguredText = QStringLiteral("Google Calendar is not configured on this computer.");
