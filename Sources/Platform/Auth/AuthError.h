#pragma once

#include "Platform/Error/CodedError.h"

#include <QString>

#include <exception>
#include <string>

// An error of the account service, with the service's number (the codes the
// sign-in screens map to their own texts) and its description. The service's
// own message ("EMAIL_EXISTS") is kept beside it; no error carries a token,
// a password or a reply body.
class AuthError : public std::exception, public CodedError {
public:
    enum Code : qint64 {
        invalidCredential = 17004,
        userDisabled = 17005,
        operationNotAllowed = 17006,
        emailAlreadyInUse = 17007,
        invalidEmail = 17008,
        wrongPassword = 17009,
        tooManyRequests = 17010,
        userNotFound = 17011,
        requiresRecentLogin = 17014,
        invalidUserToken = 17017,
        networkError = 17020,
        userTokenExpired = 17021,
        invalidAPIKey = 17023,
        userMismatch = 17024,
        weakPassword = 17026,
        missingEmail = 17034,
        webContextCancelled = 17058,
        nullUser = 17067,
        missingOrInvalidNonce = 17094,
        keychainError = 17995,
        internalError = 17999,
    };

    explicit AuthError(qint64 code, QString serviceMessage = QString(), QString detail = QString());

    // The error for a message of the service's error body ("EMAIL_EXISTS",
    // "WEAK_PASSWORD : Password should be at least 6 characters").
    static AuthError fromServiceMessage(const QString& message, int httpStatus);

    QString errorDomain() const override { return authErrorDomain; }
    qint64 errorCode() const override { return m_code; }
    QString localizedDescription() const override;
    // The service's message code, empty when the error did not come from it.
    QString serviceMessage() const { return m_serviceMessage; }
    // What went wrong in our terms ("HTTP 500", "the reply is not JSON").
    QString detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // The service's description of a code.
    static QString descriptionFor(qint64 code);

private:
    qint64 m_code;
    QString m_serviceMessage;
    QString m_detail;
    std::string m_what;
};
