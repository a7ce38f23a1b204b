/*
 * Turns HTTP statuses into coded errors and tells which of them are worth another try. The send
 * loop of the document store keeps a write when isTransient() says so.
 */
#include "Platform/Cloud/CloudError.h"

namespace cloud {

// The base class is built before the members, so its text is copied before `message` is moved
// away.
DocumentStoreError::DocumentStoreError(Code code, QString message, int httpStatus)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(std::move(message)), m_httpStatus(httpStatus)
{
}

bool DocumentStoreError::isTransient() const
{
    switch (m_code) {
    case Code::unauthenticated:
    case Code::resourceExhausted:
    case Code::unavailable:
    case Code::timeout:
    case Code::network:
    case Code::malformedReply:
    case Code::cancelled:
    case Code::notSignedIn:
        return true;
    // Conflicts end here too, as not transient; the store's send loop looks for them separately.
    default:
        return false;
    }
}

DocumentStoreError DocumentStoreError::fromHttp(int httpStatus, const QString& serverStatus, const QString& context)
{
    const QString status = serverStatus.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(serverStatus.left(64));
    const QString message = QStringLiteral("%1 failed with HTTP %2%3.").arg(context).arg(httpStatus).arg(status);
    // Stays for a status that no branch matches, such as 400 with another server status than
    // FAILED_PRECONDITION. A 409 is split by that status: ALREADY_EXISTS or a failed precondition.
    Code code = Code::invalidArgument;
    if (httpStatus == 401)
        code = Code::unauthenticated;
    else if (httpStatus == 403)
        code = Code::permissionDenied;
    else if (httpStatus == 404)
        code = Code::notFound;
    else if (httpStatus == 408)
        code = Code::timeout;
    else if (httpStatus == 409)
        code = serverStatus == QLatin1String("ALREADY_EXISTS") ? Code::alreadyExists : Code::failedPrecondition;
    else if (httpStatus == 412)
        code = Code::failedPrecondition;
    else if (httpStatus == 429)
        code = Code::resourceExhausted;
    else if (httpStatus >= 500)
        code = Code::unavailable;
    else if (serverStatus == QLatin1String("FAILED_PRECONDITION"))
        code = Code::failedPrecondition;
    return DocumentStoreError(code, message, httpStatus);
}

} // namespace cloud
