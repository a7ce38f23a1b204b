/*
 * Translates the account service's error words into numbers, and numbers into descriptions.
 * fromServiceMessage() cuts the code word out of a message, looks it up in messageCodes() and
 * falls back on the HTTP status; the constructor then composes the text for what() once.
 * Descriptions depend on the number alone, so errors with different words can read the same to the
 * user.
 */
#include "Platform/Auth/AuthError.h"

#include <QHash>

namespace {

// The service's message codes and our numbers for them.
const QHash<QString, qint64>& messageCodes()
{
    // Built once, on first use. Several words share a number: INVALID_PASSWORD, MISSING_PASSWORD
    // and INVALID_LOGIN_CREDENTIALS all become wrongPassword, and only serviceMessage() still
    // tells them apart.
    static const QHash<QString, qint64> codes = {
        {QStringLiteral("EMAIL_EXISTS"), AuthError::emailAlreadyInUse},
        {QStringLiteral("INVALID_EMAIL"), AuthError::invalidEmail},
        {QStringLiteral("INVALID_PASSWORD"), AuthError::wrongPassword},
        {QStringLiteral("MISSING_PASSWORD"), AuthError::wrongPassword},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), AuthError::wrongPassword},
        {QStringLiteral("EMAIL_NOT_FOUND"), AuthError::userNotFound},
        {QStringLiteral("USER_NOT_FOUND"), AuthError::userNotFound},
        {QStringLiteral("USER_DISABLED"), AuthError::userDisabled},
        {QStringLiteral("WEAK_PASSWORD"), AuthError::weakPassword},
        {QStringLiteral("MISSING_EMAIL"), AuthError::missingEmail},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), AuthError::tooManyRequests},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), AuthError::operationNotAllowed},
        {QStringLiteral("PASSWORD_LOGIN_DISABLED"), AuthError::operationNotAllowed},
        {QStringLiteral("INVALID_ID_TOKEN"), AuthError::invalidUserToken},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), AuthError::invalidUserToken},
        {QStringLiteral("TOKEN_EXPIRED"), AuthError::userTokenExpired},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), AuthError::requiresRecentLogin},
        {QStringLiteral("INVALID_IDP_RESPONSE"), AuthError::invalidCredential},
        {QStringLiteral("INVALID_CREDENTIAL"), AuthError::invalidCredential},
        {QStringLiteral("MISSING_OR_INVALID_NONCE"), AuthError::missingOrInvalidNonce},
        {QStringLiteral("USER_MISMATCH"), AuthError::userMismatch},
        {QStringLiteral("INVALID_API_KEY"), AuthError::invalidAPIKey},
        {QStringLiteral("API_KEY_INVALID"), AuthError::invalidAPIKey},
    };
    return codes;
}

} // namespace

// Takes any number, also one outside the enum, which then gets the internal error's description.
// Empty parts are left out of the text, so EMAIL_EXISTS without a detail ends in "[EMAIL_EXISTS]"
// and has no parentheses.
AuthError::AuthError(qint64 code, QString serviceMessage, QString detail)
    : m_code(code), m_serviceMessage(std::move(serviceMessage)), m_detail(std::move(detail))
{
    QString text = QStringLiteral("AuthError %1: %2").arg(m_code).arg(descriptionFor(m_code));
    if (!m_serviceMessage.isEmpty())
        text += QStringLiteral(" [") + m_serviceMessage + QLatin1Char(']');
    if (!m_detail.isEmpty())
        text += QStringLiteral(" (") + m_detail + QLatin1Char(')');
    // Kept as a member because what() returns a pointer into it; the pointer is valid only as long
    // as this error lives.
    m_what = text.toStdString();
}

// The cut at the colon matters when no space precedes it: "WEAK_PASSWORD: text" first gives
// "WEAK_PASSWORD:" and then the bare word. The explanation after the code is dropped and does not
// reach the error. An empty message gives an empty code, which leaves the decision to the status.
AuthError AuthError::fromServiceMessage(const QString& message, int httpStatus)
{
    // "WEAK_PASSWORD : Password should be at least 6 characters": the code is the first word.
    const QString code = message.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    // The match is exact, including upper case.
    const auto found = messageCodes().constFind(code);
    if (found != messageCodes().constEnd())
        return AuthError(*found, code);
    // Asked only after the table, so a known word keeps its own number even when it arrives with
    // status 429.
    if (httpStatus == 429)
        return AuthError(tooManyRequests, code, QStringLiteral("HTTP 429"));
    // An unknown word is kept along with the status, so the log text still shows both, as in
    // "[SOME_CODE] (HTTP 500)".
    return AuthError(internalError, code, QStringLiteral("HTTP %1").arg(httpStatus));
}

// Leaves out the service's word and the detail, which only what() adds.
QString AuthError::localizedDescription() const
{
    return descriptionFor(m_code);
}

QString AuthError::descriptionFor(qint64 code)
{
    // The switch is over a plain integer, so the compiler does not report an enumerator without a
    // case. A new code needs its text here, or it gets the default one, as internalError does on
    // purpose of having no case.
    switch (code) {
    case invalidCredential: return QStringLiteral("The supplied auth credential is malformed or has expired.");
    case userDisabled: return QStringLiteral("The user account has been disabled by an administrator.");
    case operationNotAllowed:
        return QStringLiteral("The given sign-in provider is disabled for this project.");
    case emailAlreadyInUse: return QStringLiteral("The email address is already in use by another account.");
    case invalidEmail: return QStringLiteral("The email address is badly formatted.");
    case wrongPassword: return QStringLiteral("The password is invalid or the user does not have a password.");
    case tooManyRequests:
        return QStringLiteral("We have blocked all requests from this device due to unusual activity. Try again later.");
    case userNotFound:
        return QStringLiteral("There is no user record corresponding to this identifier. The user may have been deleted.");
    case requiresRecentLogin:
        return QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before "
                              "retrying this request.");
    case invalidUserToken:
        return QStringLiteral("This user's credential isn't valid for this project. This can happen if the user's token "
                              "has been tampered with, or if the user isn't for the project associated with this API key.");
    // No word in messageCodes() leads to this code, nor to webContextCancelled, nullUser or
    // keychainError. fromServiceMessage() therefore does not produce them; they come from
    // constructing the error directly.
    case networkError:
        return QStringLiteral("Network error (such as timeout, interrupted connection or unreachable host) has occurred.");
    case userTokenExpired: return QStringLiteral("The user's credential is no longer valid. The user must sign in again.");
    case invalidAPIKey: return QStringLiteral("An invalid API Key was supplied in the request.");
    case userMismatch:
        return QStringLiteral("The supplied credentials do not correspond to the previously signed in user.");
    case weakPassword: return QStringLiteral("The password must be 6 characters long or more.");
    case missingEmail: return QStringLiteral("An email address must be provided.");
    case webContextCancelled: return QStringLiteral("The interaction was cancelled by the user.");
    case nullUser: return QStringLiteral("No user is signed in.");
    case missingOrInvalidNonce: return QStringLiteral("The request does not contain a valid nonce.");
    case keychainError: return QStringLiteral("An error occurred when accessing the keychain.");
    default:
        return QStringLiteral("An internal error has occurred, print and inspect the error details for more information.");
    }
}
