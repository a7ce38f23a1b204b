// The account service: Identity Toolkit v1 (accounts:*), v2 accounts:revokeToken,
// the secure-token endpoint and the emulator's own out-of-band code list.
#include "cloud-emulator/CloudEmulator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>
#include <VelCore/JsonDocument.h>

namespace {

// Compared with QString::size(), which counts UTF-16 units, at sign-up, update and password reset.
constexpr int weakPasswordLength = 6;
// Deleting an account needs a sign-in this recent.
constexpr qint64 recentLoginSeconds = 300;

// Draws every byte from the system generator. bounded(256) gives 0 to 255, and the loop fills the
// whole buffer, so leaving it uninitialised at first is fine.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Uses the URL alphabet without padding, so a token can stand in a link or a form without
// escaping. 48 bytes give 64 characters, 24 bytes give 32.
QString randomToken(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Tokens are stored and looked up by this hash. It takes no salt, since the same token must always
// lead to the same row.
QByteArray tokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// The hash, the 1000 rounds and the 32 bytes are not stored beside the result, so changing one of
// them makes every stored password stop matching.
QByteArray passwordHash(const QString& password, const QByteArray& salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, 1000, 32);
}

bool looksLikeEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(email).hasMatch();
}

// As it never returns, callers can use a value right after checking it, without an else branch.
// The message becomes the error of a reply with status 400.
[[noreturn]] void fail(const char* message)
{
    throw EmulatorError(400, QString::fromLatin1(message));
}

// A missing field, a null and an empty string all come back empty; any other type is an error.
// Routes that must tell a missing field from an empty one ask body.contains() as well.
QString text(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        throw EmulatorError(400, QStringLiteral("INVALID_ARGUMENT : \"%1\" must be a string").arg(QLatin1String(key)));
    return value.toString();
}

// Decodes the second of the parts separated by dots, so two parts are enough. Anything that isn't
// a JSON object in base64url gives nullopt, and the caller decides what that means.
std::optional<QJsonObject> jwtClaims(const QString& token)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() < 2)
        return std::nullopt;
    auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    if (!payload)
        return std::nullopt;
    const QJsonDocument document = Json::parseDocument(*payload);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Holds the queries and token building that the routes share. It keeps no account data of its own:
// each call reads or writes the database, so a change made by one route is seen by the next. An
// Account is a copy of a row and goes stale when the row is updated.
class Accounts {
public:
    explicit Accounts(CloudEmulator& emulator) : m_emulator(emulator), m_db(emulator.database()) {}

    // The emulator's clock counts whole seconds; the milliseconds come from the real clock. With
    // now() at 1700 and a real time ending in 345 ms the result is 1700345.
    qint64 nowMs() const { return m_emulator.now() * 1000 + QDateTime::currentMSecsSinceEpoch() % 1000; }

    // One row of accounts. The times are in milliseconds, and columns that are NULL arrive as
    // empty strings or byte arrays, so an empty hash means that no password is set.
    struct Account {
        QString uid;
        QString email;
        QByteArray hash;
        QByteArray salt;
        QString displayName;
        qint64 createdAt = 0;
        qint64 lastLoginAt = 0;
        qint64 validSince = 0;
    };

    // A column name can't be bound as a parameter, so it is put into the text of the statement. It
    // must only come from literals, as in the two callers below; the value is bound.
    std::optional<Account> find(const QString& column, const QString& value)
    {
        const auto rows = m_db.query(QStringLiteral("SELECT uid, email, password_hash, password_salt, display_name, created_at,"
                                                    " last_login_at, valid_since FROM accounts WHERE %1 = ?")
                                         .arg(column),
                                     {value});
        if (rows.empty())
            return std::nullopt;
        const auto& r = rows.front();
        // The positions follow the order of the SELECT above, so both have to be changed together.
        return Account{r[0].toString(), r[1].toString(), r[2].toByteArray(), r[3].toByteArray(), r[4].toString(),
                       r[5].toLongLong(), r[6].toLongLong(), r[7].toLongLong()};
    }
    std::optional<Account> byUid(const QString& uid) { return find(QStringLiteral("uid"), uid); }
    // The email column is declared NOCASE, so spellings that differ only in ASCII case find the
    // same account.
    std::optional<Account> byEmail(const QString& email) { return find(QStringLiteral("email"), email); }

    // Empty arguments are stored as NULL. For the email this matters because the column is UNIQUE:
    // many accounts may have NULL, but only one could have an empty string. The salt is stored
    // even without a password, so that one set later can be hashed with it.
    QString create(const QString& email, const QString& password, const QString& displayName)
    {
        // The Id128 form has 32 hexadecimal digits, of which the first 28 are kept.
        const QString uid = QUuid::createUuid().toString(QUuid::Id128).left(28);
        const QByteArray salt = randomBytes(16);
        const qint64 now = nowMs();
        m_db.query(QStringLiteral("INSERT INTO accounts (uid, email, password_hash, password_salt, display_name, created_at,"
                                  " last_login_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {uid, email.isEmpty() ? QVariant() : QVariant(email),
                    password.isEmpty() ? QVariant() : QVariant(passwordHash(password, salt)), salt,
                    displayName.isEmpty() ? QVariant() : QVariant(displayName), now, now});
        // Only an account with both parts can sign in by password. Other accounts get their
        // provider row from the caller.
        if (!email.isEmpty() && !password.isEmpty())
            addProvider(uid, QStringLiteral("password"), email, email);
        return uid;
    }

    // The key is the pair of provider and raw id, not the uid. Adding a pair that exists replaces
    // its row and gives it to the new uid, so callers look it up first.
    void addProvider(const QString& uid, const QString& providerID, const QString& rawID, const QString& email)
    {
        m_db.query(QStringLiteral("INSERT OR REPLACE INTO account_providers (uid, provider_id, raw_id, email) VALUES (?, ?, ?, ?)"),
                   {uid, providerID, rawID, email.isEmpty() ? QVariant() : QVariant(email)});
    }

    void touchLogin(const QString& uid)
    {
        m_db.query(QStringLiteral("UPDATE accounts SET last_login_at = ? WHERE uid = ?"), {nowMs(), uid});
    }

    // Gives the provider that was linked first, or an empty string when there is none.
    QString providerOf(const QString& uid)
    {
        return m_db.scalar(QStringLiteral("SELECT provider_id FROM account_providers WHERE uid = ? ORDER BY rowid LIMIT 1"),
                           {uid})
            .toString();
    }

    // A new ID token and refresh token for a sign-in now.
    QJsonObject issue(const QString& uid, const QString& signInProvider, qint64 authTime)
    {
        const auto account = byUid(uid);
        const QString refreshToken = randomToken(48);
        // Only the hash is stored; the token itself leaves in the reply and can't be read back.
        // The sign-in time and provider are kept with it, because ID tokens made from it later
        // must repeat them.
        m_db.query(QStringLiteral("INSERT INTO refresh_tokens (token_hash, uid, issued_at_ms, auth_time, provider, revoked)"
                                  " VALUES (?, ?, ?, ?, ?, 0)"),
                   {tokenHash(refreshToken), uid, nowMs(), authTime, signInProvider});
        return QJsonObject{{QStringLiteral("idToken"), idToken(uid, signInProvider, authTime)},
                           {QStringLiteral("refreshToken"), refreshToken},
                           {QStringLiteral("expiresIn"), QString::number(m_emulator.idTokenLifetime())},
                           {QStringLiteral("localId"), uid},
                           {QStringLiteral("email"), account ? account->email : QString()}};
    }

    // Builds the claims from the account as it is now, so a changed email appears in the next
    // token. An account without an email gets no email claims and an empty identities object.
    QString idToken(const QString& uid, const QString& signInProvider, qint64 authTime)
    {
        const auto account = byUid(uid);
        QJsonObject identities;
        QJsonObject firebase{{QStringLiteral("sign_in_provider"), signInProvider}};
        QJsonObject claims{{QStringLiteral("auth_time"), authTime}, {QStringLiteral("firebase"), firebase}};
        if (account && !account->email.isEmpty()) {
            claims.insert(QStringLiteral("email"), account->email);
            claims.insert(QStringLiteral("email_verified"), false);
            identities.insert(QStringLiteral("email"), QJsonArray{account->email});
        }
        firebase.insert(QStringLiteral("identities"), identities);
        // QJsonObject has value semantics: the claims hold a copy of firebase made before the
        // identities were added, so it has to be inserted again.
        claims.insert(QStringLiteral("firebase"), firebase);
        return m_emulator.signIdToken(uid, claims);
    }

    // Describes the account in the shape that lookup and update return. Providers are read afresh,
    // while the other fields come from the argument, so a caller that has just written must pass a
    // newly read account.
    QJsonObject userInfo(const Account& account)
    {
        QJsonArray providers;
        for (const auto& row : m_db.query(
                 QStringLiteral("SELECT provider_id, raw_id, email FROM account_providers WHERE uid = ? ORDER BY rowid"),
                 {account.uid})) {
            QJsonObject provider{{QStringLiteral("providerId"), row[0].toString()},
                                 {QStringLiteral("rawId"), row[1].toString()},
                                 {QStringLiteral("federatedId"), row[1].toString()}};
            // The provider may have given no email; the key is then left out instead of being sent
            // empty.
            if (!row[2].isNull())
                provider.insert(QStringLiteral("email"), row[2].toString());
            providers.append(provider);
        }
        // Numbers go out as text, in mixed units: validSince is cut down to seconds, so 1700345
        // becomes "1700", while createdAt and lastLoginAt stay in milliseconds.
        QJsonObject user{{QStringLiteral("localId"), account.uid},
                         {QStringLiteral("emailVerified"), false},
                         {QStringLiteral("providerUserInfo"), providers},
                         {QStringLiteral("validSince"), QString::number(account.validSince / 1000)},
                         {QStringLiteral("createdAt"), QString::number(account.createdAt)},
                         {QStringLiteral("lastLoginAt"), QString::number(account.lastLoginAt)},
                         {QStringLiteral("lastRefreshAt"),
                          QDateTime::fromMSecsSinceEpoch(account.lastLoginAt, Qt::UTC).toString(Qt::ISODateWithMs)}};
        if (!account.email.isEmpty())
            user.insert(QStringLiteral("email"), account.email);
        if (!account.displayName.isEmpty())
            user.insert(QStringLiteral("displayName"), account.displayName);
        // Present only for accounts with a password, which a client can use to tell them apart.
        if (!account.hash.isEmpty())
            user.insert(QStringLiteral("passwordUpdatedAt"), double(account.createdAt));
        return user;
    }

    // The account of a request's idToken.
    Account signedIn(const QJsonObject& body)
    {
        const QString token = text(body, "idToken");
        if (token.isEmpty())
            fail("MISSING_ID_TOKEN");
        const QString uid = m_emulator.uidForIdToken(token);
        // A token can outlive its account, so the uid it names is looked up before use.
        const auto account = byUid(uid);
        if (!account)
            fail("USER_NOT_FOUND");
        return *account;
    }

    // Gives 0 when the token or its claim can't be read. For the check at deletion this is a
    // sign-in long ago, so the doubtful case is refused.
    qint64 authTimeOf(const QJsonObject& body)
    {
        const auto claims = jwtClaims(text(body, "idToken"));
        return claims ? claims->value(QStringLiteral("auth_time")).toInteger() : 0;
    }

    // The code is stored as it is and not as a hash, because the listing route has to show it. No
    // mail goes out from here; a test fetches the code from that list.
    void recordOobCode(const QString& email, const QString& requestType)
    {
        const QString code = randomToken(24);
        m_db.query(QStringLiteral("INSERT INTO oob_codes (email, code, request_type, created_at) VALUES (?, ?, ?, ?)"),
                   {email, code, requestType, nowMs()});
    }

    // Both are references, so the emulator and its database must outlive this object. The routes
    // also use m_db directly for statements they alone need.
    CloudEmulator& m_emulator;
    EmulatorDatabase& m_db;
};

// Takes the object by value, so the caller's copy stays without the kind field.
QJsonObject withKind(QJsonObject object, const char* kind)
{
    object.insert(QStringLiteral("kind"), QString::fromLatin1(kind));
    return object;
}

} // namespace

// Creates the tables first, as every handler below relies on them, and then registers the routes.
// The handlers share one Accounts object through a shared_ptr and hold plain references to the
// emulator, which must outlive them. They report refusals by throwing EmulatorError and otherwise
// return a JSON reply.
void installAccountRoutes(CloudEmulator& emulator)
{
    auto& db = emulator.database();
    // IF NOT EXISTS keeps the accounts of an existing database. Providers and refresh tokens refer
    // to accounts with ON DELETE CASCADE, which SQLite follows only while foreign keys are
    // switched on for the connection. The other two tables have no such reference, so their rows
    // stay when an account goes.
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS accounts ("
        " uid TEXT PRIMARY KEY, email TEXT UNIQUE COLLATE NOCASE, password_hash BLOB, password_salt BLOB,"
        " display_name TEXT, created_at INTEGER NOT NULL, last_login_at INTEGER NOT NULL,"
        " valid_since INTEGER NOT NULL DEFAULT 0, email_verified INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS account_providers ("
        " uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, provider_id TEXT NOT NULL, raw_id TEXT NOT NULL,"
        " email TEXT, PRIMARY KEY (provider_id, raw_id));"
        "CREATE TABLE IF NOT EXISTS refresh_tokens ("
        " token_hash BLOB PRIMARY KEY, uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,"
        " issued_at_ms INTEGER NOT NULL, auth_time INTEGER NOT NULL, provider TEXT NOT NULL, revoked INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS oob_codes ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, code TEXT NOT NULL, request_type TEXT NOT NULL,"
        " created_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS revoked_provider_tokens ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, provider_id TEXT NOT NULL, token_hash BLOB NOT NULL,"
        " created_at INTEGER NOT NULL);"));

    auto accounts = std::make_shared<Accounts>(emulator);
    CloudEmulator* emu = &emulator;

    // Creates a password account and signs it in at once. The checks run from missing to malformed
    // to taken, so a request with several faults gets the first one's message.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:signUp"), [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const QString email = text(body, "email").trimmed();
        const QString password = text(body, "password");
        if (email.isEmpty())
            fail("MISSING_EMAIL");
        if (!looksLikeEmail(email))
            fail("INVALID_EMAIL");
        if (password.isEmpty())
            fail("MISSING_PASSWORD");
        if (password.size() < weakPasswordLength)
            fail("WEAK_PASSWORD : Password should be at least 6 characters");
        // Asked before the insert, so that a taken email gives this message and not a database
        // error from the UNIQUE column.
        if (accounts->byEmail(email))
            fail("EMAIL_EXISTS");
        const QString uid = accounts->create(email, password, text(body, "displayName"));
        return EmulatorResponse::json(withKind(accounts->issue(uid, QStringLiteral("password"), emu->now()),
                                               "identitytoolkit#SignupNewUserResponse"));
    });

    // Checks the password against the stored hash and starts a new session; earlier refresh tokens
    // stay valid.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:signInWithPassword"),
                      [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const QString email = text(body, "email").trimmed();
        const QString password = text(body, "password");
        if (email.isEmpty())
            fail("INVALID_EMAIL");
        if (password.isEmpty())
            fail("MISSING_PASSWORD");
        if (!looksLikeEmail(email))
            fail("INVALID_EMAIL");
        const auto account = accounts->byEmail(email);
        if (!account)
            fail("EMAIL_NOT_FOUND");
        // The empty hash has to be tested as well: an account made through another provider has no
        // password, and it gets the same answer as a wrong one.
        if (account->hash.isEmpty() || passwordHash(password, account->salt) != account->hash)
            fail("INVALID_PASSWORD");
        accounts->touchLogin(account->uid);
        QJsonObject reply = accounts->issue(account->uid, QStringLiteral("password"), emu->now());
        reply.insert(QStringLiteral("registered"), true);
        reply.insert(QStringLiteral("displayName"), account->displayName);
        return EmulatorResponse::json(withKind(reply, "identitytoolkit#VerifyPasswordResponse"));
    });

    // Signs in with an identity token from Apple. The account is found by the token's subject, and
    // one is created at the first sign-in.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:signInWithIdp"),
                      [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        QString form = text(body, "postBody");
        if (form.isEmpty())
            fail("INVALID_IDP_RESPONSE : postBody is missing");
        // postBody is a form inside a JSON string. QUrlQuery does not read + as a space, so this
        // is done before decoding; a real plus sign arrives as %2B and is not affected.
        form.replace(QLatin1Char('+'), QLatin1Char(' '));
        const QUrlQuery post(form);
        const auto field = [&post](const char* name) {
            return post.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
        };
        const QString providerID = field("providerId");
        if (providerID != QStringLiteral("apple.com"))
            fail("INVALID_PROVIDER_ID : Provider Id is not supported.");
        const QString idToken = field("id_token");
        const auto claims = jwtClaims(idToken);
        if (idToken.isEmpty() || !claims)
            fail("INVALID_IDP_RESPONSE : Unable to parse the identity token.");
        const QString subject = claims->value(QStringLiteral("sub")).toString();
        if (subject.isEmpty())
            fail("INVALID_IDP_RESPONSE : The identity token has no subject.");
        // The end time itself counts as expired: with exp 1000 the token is refused from second
        // 1000 on. The comparison is made only if exp is a number.
        if (const auto exp = claims->value(QStringLiteral("exp")); exp.isDouble() && exp.toInteger() <= emu->now())
            fail("INVALID_IDP_RESPONSE : The identity token has expired.");
        // The token carries the SHA-256 (hex) of the raw nonce the client sends.
        const QString tokenNonce = claims->value(QStringLiteral("nonce")).toString();
        const QString rawNonce = field("nonce");
        // Both sides must have a nonce or neither: one without the other is refused here, and two
        // empty ones skip the comparison below.
        if (tokenNonce.isEmpty() != rawNonce.isEmpty())
            fail("MISSING_OR_INVALID_NONCE : Nonce is missing in the request.");
        // toHex() writes lower case and the comparison is exact, so the token must carry its
        // digest in lower case too.
        if (!tokenNonce.isEmpty()
            && QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex())
                   != tokenNonce)
            fail("MISSING_OR_INVALID_NONCE : The nonce in the identity token does not match the SHA-256 hash of the raw "
                 "nonce in the request.");

        const QString email = claims->value(QStringLiteral("email")).toString();
        // The lookup goes by provider and subject, not by email, so the user stays the same after
        // changing the address.
        QString uid = accounts->m_db
                          .scalar(QStringLiteral("SELECT uid FROM account_providers WHERE provider_id = ? AND raw_id = ?"),
                                  {providerID, subject})
                          .toString();
        const bool isNewUser = uid.isEmpty();
        if (isNewUser) {
            // If another account already has this email, the new one is created without it,
            // because the column is UNIQUE. The two accounts are not joined, and the provider row
            // still records the address.
            const bool emailFree = !email.isEmpty() && !accounts->byEmail(email);
            uid = accounts->create(emailFree ? email : QString(), QString(), QString());
            // create() adds a provider only for passwords, so the link is made here. Without it
            // the next sign-in would not find the account and would create another one.
            accounts->addProvider(uid, providerID, subject, email);
        } else {
            // A new account already got its login time when it was created.
            accounts->touchLogin(uid);
        }
        QJsonObject reply = accounts->issue(uid, providerID, emu->now());
        reply.insert(QStringLiteral("providerId"), providerID);
        reply.insert(QStringLiteral("federatedId"), subject);
        reply.insert(QStringLiteral("isNewUser"), isNewUser);
        reply.insert(QStringLiteral("emailVerified"), false);
        reply.insert(QStringLiteral("oauthIdToken"), idToken);
        reply.insert(QStringLiteral("rawUserInfo"), QString::fromUtf8(QJsonDocument(*claims).toJson(QJsonDocument::Compact)));
        return EmulatorResponse::json(withKind(reply, "identitytoolkit#VerifyAssertionResponse"));
    });

    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:lookup"), [accounts](const EmulatorRequest& request) {
        const auto account = accounts->signedIn(request.json());
        return EmulatorResponse::json(
            withKind(QJsonObject{{QStringLiteral("users"), QJsonArray{accounts->userInfo(account)}}},
                     "identitytoolkit#GetAccountInfoResponse"));
    });

    // Changes the email, password or display name of the signed-in account; fields that are not
    // sent stay as they are. A change of email or password ends the sessions so far and answers
    // with new tokens.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:update"),
                      [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const auto account = accounts->signedIn(body);
        auto& db = accounts->m_db;
        const QString email = text(body, "email").trimmed();
        const QString password = text(body, "password");
        bool credentialsChanged = false;
        // A change of upper or lower case alone does not count as a new email. Without this the
        // lookup below, which ignores case, would find the account itself and report the address
        // as taken.
        if (!email.isEmpty() && email.compare(account.email, Qt::CaseInsensitive) != 0) {
            if (!looksLikeEmail(email))
                fail("INVALID_EMAIL");
            if (accounts->byEmail(email))
                fail("EMAIL_EXISTS");
            db.query(QStringLiteral("UPDATE accounts SET email = ? WHERE uid = ?"), {email, account.uid});
            // For the password provider the raw id is the email itself, so both columns move
            // along. Rows of other providers keep their own ids.
            db.query(QStringLiteral("UPDATE account_providers SET raw_id = ?, email = ? WHERE uid = ? AND provider_id = 'password'"),
                     {email, email, account.uid});
            credentialsChanged = true;
        }
        // contains() separates a password that was not sent, which changes nothing, from an empty
        // one, which has length 0 and is refused as weak.
        if (body.contains(QStringLiteral("password"))) {
            if (password.size() < weakPasswordLength)
                fail("WEAK_PASSWORD : Password should be at least 6 characters");
            // Hashed with the account's existing salt, which is why no salt is written here.
            db.query(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE uid = ?"),
                     {passwordHash(password, account.salt), account.uid});
            // Read again because account is a copy from before the email change above.
            const QString current = accounts->byUid(account.uid)->email;
            if (!current.isEmpty() && accounts->providerOf(account.uid).isEmpty())
                accounts->addProvider(account.uid, QStringLiteral("password"), current, current);
            credentialsChanged = true;
        }
        if (body.contains(QStringLiteral("displayName")))
            db.query(QStringLiteral("UPDATE accounts SET display_name = ? WHERE uid = ?"),
                     {text(body, "displayName"), account.uid});
        // Runs after the new name is stored, so a request that both sets and deletes the display
        // name ends without one.
        for (const QJsonValue attribute : body.value(QStringLiteral("deleteAttribute")).toArray()) {
            if (attribute.toString() == QStringLiteral("DISPLAY_NAME"))
                db.query(QStringLiteral("UPDATE accounts SET display_name = NULL WHERE uid = ?"), {account.uid});
        }
        // Read again so that the reply shows the values just written and not those from the start
        // of the request.
        QJsonObject reply = accounts->userInfo(*accounts->byUid(account.uid));
        if (credentialsChanged) {
            // Older sessions end when the e-mail or password changes.
            db.query(QStringLiteral("UPDATE accounts SET valid_since = ? WHERE uid = ?"), {emu->now() * 1000, account.uid});
            // This must come before the new tokens are issued, or the new refresh token would be
            // revoked with the old ones. valid_since alone is not enough: it is cut to the full
            // second, so a token issued earlier in that same second would still pass it.
            db.query(QStringLiteral("UPDATE refresh_tokens SET revoked = 1 WHERE uid = ?"), {account.uid});
        }
        // After a change of credentials the client's old refresh token is dead, so it gets new
        // tokens even without asking for them.
        if (credentialsChanged || body.value(QStringLiteral("returnSecureToken")).toBool()) {
            const QJsonObject tokens = accounts->issue(account.uid, QStringLiteral("password"), emu->now());
            for (auto it = tokens.begin(); it != tokens.end(); ++it)
                reply.insert(it.key(), it.value());
        }
        return EmulatorResponse::json(withKind(reply, "identitytoolkit#SetAccountInfoResponse"));
    });

    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:delete"),
                      [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const auto account = accounts->signedIn(body);
        // A sign-in exactly 300 seconds ago still passes and one of 301 seconds is refused.
        // Refreshing the token does not help, since refreshed tokens keep the original sign-in
        // time.
        if (emu->now() - accounts->authTimeOf(body) > recentLoginSeconds)
            fail("CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
        // Providers and refresh tokens follow through the cascade declared on their tables.
        accounts->m_db.query(QStringLiteral("DELETE FROM accounts WHERE uid = ?"), {account.uid});
        return EmulatorResponse::json(withKind(QJsonObject{}, "identitytoolkit#DeleteAccountResponse"));
    });

    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:sendOobCode"),
                      [accounts](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const QString type = text(body, "requestType");
        QString email = text(body, "email").trimmed();
        // A reset is for someone who can't sign in, so it takes the address from the request and
        // needs no token. It must belong to an account.
        if (type == QStringLiteral("PASSWORD_RESET")) {
            if (email.isEmpty())
                fail("MISSING_EMAIL");
            if (!looksLikeEmail(email))
                fail("INVALID_EMAIL");
            if (!accounts->byEmail(email))
                fail("EMAIL_NOT_FOUND");
        } else if (type == QStringLiteral("VERIFY_EMAIL")) {
            // Here the request's own email is ignored: the address comes from the signed-in
            // account, which may have none.
            email = accounts->signedIn(body).email;
            if (email.isEmpty())
                fail("MISSING_EMAIL");
        } else {
            fail("INVALID_REQ_TYPE : Unsupported request parameters.");
        }
        accounts->recordOobCode(email, type);
        return EmulatorResponse::json(withKind(QJsonObject{{QStringLiteral("email"), email}},
                                               "identitytoolkit#GetOobConfirmationCodeResponse"));
    });

    // Serves two steps with one path. Without newPassword it only checks the code and tells which
    // email it belongs to, leaving the code usable; with newPassword it sets the password and uses
    // the code up.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/accounts:resetPassword"),
                      [accounts, emu](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const QString code = text(body, "oobCode");
        // The type is part of the condition, so a code sent to verify an email can't reset a
        // password.
        const auto rows = accounts->m_db.query(
            QStringLiteral("SELECT email, request_type FROM oob_codes WHERE code = ? AND request_type = 'PASSWORD_RESET'"),
            {code});
        if (code.isEmpty() || rows.empty())
            fail("INVALID_OOB_CODE");
        const QString email = rows.front()[0].toString();
        // The code stores an address and not a uid, so the account may have been deleted or have
        // changed its email since.
        const auto account = accounts->byEmail(email);
        if (!account)
            fail("EMAIL_NOT_FOUND");
        if (body.contains(QStringLiteral("newPassword"))) {
            const QString password = text(body, "newPassword");
            // Checked before anything is written, so after a password that is too short the same
            // code can be tried again.
            if (password.size() < weakPasswordLength)
                fail("WEAK_PASSWORD : Password should be at least 6 characters");
            // Stores the hash and the new start of valid sessions in one statement. The reply
            // carries no tokens, so the user has to sign in with the new password.
            accounts->m_db.query(QStringLiteral("UPDATE accounts SET password_hash = ?, valid_since = ? WHERE uid = ?"),
                                 {passwordHash(password, account->salt), emu->now() * 1000, account->uid});
            accounts->m_db.query(QStringLiteral("UPDATE refresh_tokens SET revoked = 1 WHERE uid = ?"), {account->uid});
            // Removes the code once the password is stored, so it works only one time.
            accounts->m_db.query(QStringLiteral("DELETE FROM oob_codes WHERE code = ?"), {code});
        }
        return EmulatorResponse::json(withKind(
            QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")}},
            "identitytoolkit#ResetPasswordResponse"));
    });

    // Records that a provider's token was given up, as a hash with its owner and time. The
    // account's own sessions in refresh_tokens are not changed.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v2/accounts:revokeToken"),
                      [accounts](const EmulatorRequest& request) {
        const QJsonObject body = request.json();
        const auto account = accounts->signedIn(body);
        const QString providerID = text(body, "providerId");
        const QString token = text(body, "token");
        if (providerID != QStringLiteral("apple.com"))
            fail("INVALID_PROVIDER_ID : Provider Id is not supported.");
        if (token.isEmpty())
            fail("INVALID_ARGUMENT : token is missing");
        accounts->m_db.query(QStringLiteral("INSERT INTO revoked_provider_tokens (uid, provider_id, token_hash, created_at)"
                                            " VALUES (?, ?, ?, ?)"),
                             {account.uid, providerID, tokenHash(token), accounts->nowMs()});
        return EmulatorResponse::json(QJsonObject{});
    });

    // Trades a refresh token for a new ID token. Unlike the accounts routes it also takes form
    // data, and its fields are written with underscores.
    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/v1/token"), [accounts, emu](const EmulatorRequest& request) {
        QString grantType;
        QString refreshToken;
        // Only the beginning is compared, since a charset may follow the type. Whatever is not
        // JSON is read as a form.
        if (request.contentType.startsWith(QStringLiteral("application/json"))) {
            const QJsonObject body = request.json();
            grantType = text(body, "grant_type");
            refreshToken = text(body, "refresh_token");
        } else {
            const QUrlQuery form = request.form();
            grantType = form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
            refreshToken = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
        }
        if (grantType.isEmpty())
            fail("MISSING_GRANT_TYPE");
        if (grantType != QStringLiteral("refresh_token"))
            fail("INVALID_GRANT_TYPE");
        if (refreshToken.isEmpty())
            fail("MISSING_REFRESH_TOKEN");
        // The token arrives in the clear and the table holds hashes, so it is hashed again for the
        // lookup.
        const auto rows = accounts->m_db.query(
            QStringLiteral("SELECT uid, issued_at_ms, auth_time, provider, revoked FROM refresh_tokens WHERE token_hash = ?"),
            {tokenHash(refreshToken)});
        if (rows.empty()) {
            fail("INVALID_REFRESH_TOKEN");
        }
        const auto& row = rows.front();
        const QString uid = row[0].toString();
        const auto account = accounts->byUid(uid);
        if (!account)
            fail("USER_NOT_FOUND");
        const qint64 lifetime = emu->refreshTokenLifetime();
        // Three reasons share one message: revoked, issued before valid_since, or too old. A
        // lifetime of 0 means that tokens don't age. With 3600 and an issue time of 1000000 ms,
        // second 4600 gives exactly 3600000 ms and still passes, while 4601 does not.
        if (row[4].toLongLong() != 0 || row[1].toLongLong() < account->validSince
            || (lifetime > 0 && emu->now() * 1000 - row[1].toLongLong() > lifetime * 1000))
            fail("TOKEN_EXPIRED");
        // Provider and sign-in time come from the stored row and not from the clock, so refreshing
        // doesn't count as a new sign-in.
        const QString idToken = accounts->idToken(uid, row[3].toString(), row[2].toLongLong());
        // The same refresh token goes back and no new row is written, so its age keeps counting
        // from the first issue. access_token and id_token hold the same value.
        return EmulatorResponse::json(QJsonObject{{QStringLiteral("access_token"), idToken},
                                                  {QStringLiteral("expires_in"), QString::number(emu->idTokenLifetime())},
                                                  {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                                  {QStringLiteral("refresh_token"), refreshToken},
                                                  {QStringLiteral("id_token"), idToken},
                                                  {QStringLiteral("user_id"), uid},
                                                  {QStringLiteral("project_id"), emu->options().projectId}});
    });

    // The emulator's own endpoints, for tests and for trying things out by hand;
    // they answer only to the emulator's admin token.
    emulator.addRoute(QStringLiteral("GET"), QStringLiteral("/emulator/v1/projects/([^/]+)/oobCodes"),
                      [accounts, emu](const EmulatorRequest& request) {
        // Comes first, so nothing is read or changed for a caller without the admin token; the two
        // routes below do the same.
        emu->requireAdmin(request);
        QJsonArray codes;
        // Sorted by the growing id, so the newest code is last and a test can take the last entry
        // for an address.
        for (const auto& row : accounts->m_db.query(
                 QStringLiteral("SELECT email, code, request_type FROM oob_codes ORDER BY id"))) {
            codes.append(QJsonObject{{QStringLiteral("email"), row[0].toString()},
                                     {QStringLiteral("oobCode"), row[1].toString()},
                                     {QStringLiteral("oobLink"), QStringLiteral("http://127.0.0.1/emulator/action?mode=resetPassword&oobCode=")
                                                                     + row[1].toString()},
                                     {QStringLiteral("requestType"), row[2].toString()}});
        }
        return EmulatorResponse::json(QJsonObject{{QStringLiteral("oobCodes"), codes}});
    });

    emulator.addRoute(QStringLiteral("POST"), QStringLiteral("/emulator/v1/projects/([^/]+)/accounts/([^/]+):revokeRefreshTokens"),
                      [accounts, emu](const EmulatorRequest& request) {
        emu->requireAdmin(request);
        // Group 1 is the project from the path and group 2 the account. The project part is
        // matched but not compared with the emulator's own.
        const QString uid = request.match.captured(2);
        if (!accounts->byUid(uid))
            throw EmulatorError(404, QStringLiteral("USER_NOT_FOUND"));
        // Marks the existing tokens and moves valid_since as well, as a change of password does.
        // The account and its password stay, so the user can sign in again.
        accounts->m_db.query(QStringLiteral("UPDATE refresh_tokens SET revoked = 1 WHERE uid = ?"), {uid});
        accounts->m_db.query(QStringLiteral("UPDATE accounts SET valid_since = ? WHERE uid = ?"), {emu->now() * 1000, uid});
        return EmulatorResponse::json(QJsonObject{});
    });

    emulator.addRoute(QStringLiteral("DELETE"), QStringLiteral("/emulator/v1/projects/([^/]+)/accounts"),
                      [accounts, emu](const EmulatorRequest& request) {
        emu->requireAdmin(request);
        // Clears all accounts and codes between tests. Providers and refresh tokens go with the
        // accounts through the cascade; the record of revoked provider tokens is kept.
        accounts->m_db.exec(QStringLiteral("DELETE FROM accounts; DELETE FROM oob_codes;"));
        return EmulatorResponse::json(QJsonObject{});
    });
}
