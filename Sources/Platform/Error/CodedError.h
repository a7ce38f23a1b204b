#pragma once

#include <QString>

// An error that names where it comes from (a domain) and its number there,
// with a text for the user. Errors of our service clients derive from it
// beside std::exception.
class CodedError {
public:
    virtual ~CodedError() = default;
    virtual QString errorDomain() const = 0;
    virtual qint64 errorCode() const = 0;
    virtual QString localizedDescription() const = 0;
};

// The domain of the account service's errors.
inline const QString authErrorDomain = QStringLiteral("com.velbin.auth");
