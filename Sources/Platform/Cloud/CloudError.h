#pragma once

#include "Platform/Error/CodedError.h"

#include <QString>

#include <stdexcept>

namespace cloud {

// A failure of the document database or of the way to it. The text names
// what failed (a status, a document path), never a document's contents.
class DocumentStoreError : public std::runtime_error, public CodedError {
public:
    enum class Code {
        notSignedIn,       // no user id or no token: nothing was sent or written
        unauthenticated,   // 401 after one refresh of the token
        permissionDenied,  // 403
        notFound,          // 404
        alreadyExists,     // 409
        failedPrecondition,
        invalidArgument,   // other 4xx
        resourceExhausted, // 429
        unavailable,       // 5xx
        timeout,
        network,           // connection refused, host not found, ...
        malformedReply,    // a reply that is not what the API returns
        cancelled,
    };

    DocumentStoreError(Code code, QString message, int httpStatus = 0);

    Code code() const { return m_code; }
    int httpStatus() const { return m_httpStatus; }
    QString message() const { return m_message; }
    // Whether sending again later may succeed (the server was not reached, or asked us to wait).
    bool isTransient() const;

    QString errorDomain() const override { return QStringLiteral("com.velbin.firestore"); }
    qint64 errorCode() const override { return static_cast<qint64>(m_code); }
    QString localizedDescription() const override { return m_message; }

    // The error of an HTTP status (0: none came) with the server's own status text when it gave one.
    static DocumentStoreError fromHttp(int httpStatus, const QString& serverStatus, const QString& context);

private:
    Code m_code;
    QString m_message;
    int m_httpStatus = 0;
};

} // namespace cloud
