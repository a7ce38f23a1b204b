/*
 * Moves the user's record, the day summary and the shared service keys between the app's models
 * and cloud documents. Two secrets are chained: the password from the keychain encrypts the
 * recovery code, and the recovery code encrypts the summary's texts. fetchUserInfo opens the
 * stored code and passes it through keepRecoveryCode to the account and the keychain, while the
 * save methods run the chain the other way. The static functions convert and encrypt without any
 * cloud access. Cloud reads and writes go through the store held by m_documents, under the id of
 * the signed-in user.
 */
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"

#include "Data/Cloud/DocumentCoding.h"
#include "Data/Cloud/RecoveryCodeCheck.h"
#include "Data/Cloud/TaskFirestoreClient.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

#include "VelCore/Crypto/CryptoUtils.h"
#include "VelCore/Json.h"
#include "VelCore/Models/ApiKey.h"

#include <QJsonArray>

VELBIN_LOG_CATEGORY(lcUserClient, "UserInfoFirestoreClient")

namespace {

const QString usersCollection = QStringLiteral("users");
const QString summariesCollection = QStringLiteral("daySummaries");
const QString apiKeysCollection = QStringLiteral("apiKeys");

const DocumentCoding::Keys& userKeys()
{
    // Encoding and decoding both pass this one object, so a key added here applies to both
    // directions at once.
    static const DocumentCoding::Keys keys{{QStringLiteral("memberSince")}, {}};
    return keys;
}

const DocumentCoding::Keys& summaryKeys()
{
    static const DocumentCoding::Keys keys{{QStringLiteral("creationDate")}, {}};
    return keys;
}

// Brings each event to the wanted state and skips those already in it, so a mixed list is not
// encrypted twice. With encrypted = true and flags [true, false], only the second event is
// transformed. A missing list stays missing. An exception from `transform` leaves the list half
// changed, which is why transformSummary passes in a copy's lists.
template <typename Transform>
void transformEvents(std::optional<QList<DayEvent>>& events, bool encrypted, Transform transform)
{
    if (!events)
        return;
    for (DayEvent& event : *events) {
        if (event.isEncrypted == encrypted)
            continue;
        event.title = transform(event.title);
        event.description = transform(event.description);
        event.isEncrypted = encrypted;
    }
}

// Every text of the summary through `transform`, on a copy that replaces the
// summary only when all succeed.
template <typename Transform>
void transformSummary(DaySummary& summary, bool encrypted, Transform transform)
{
    DaySummary copy = summary;
    // A missing greeting goes through as empty text, so the copy has a greeting afterwards even if
    // the summary had none.
    copy.greeting = transform(copy.greeting.value_or(QString()));
    copy.onThisDay = transform(copy.onThisDay);
    for (QString& meeting : copy.meetings)
        meeting = transform(meeting);
    for (QString& item : copy.classes)
        item = transform(item);
    transformEvents(copy.importantEvents, encrypted, transform);
    transformEvents(copy.upcoming, encrypted, transform);
    copy.isEncrypted = encrypted;
    // The only write to the caller's summary. An exception from any transform above leaves before
    // this line, with the texts and the flag still matching each other.
    summary = std::move(copy);
}

} // namespace

LiveUserInfoFirestoreClient::LiveUserInfoFirestoreClient(LiveDocuments documents, KeychainHelper keychain)
    : m_documents(std::move(documents)), m_keychain(std::move(keychain))
{
}

cloud::FieldMap LiveUserInfoFirestoreClient::encode(const UserInfo& userInfo)
{
    return DocumentCoding::encode(userInfo.toJson().toObject(), userKeys());
}

UserInfo LiveUserInfoFirestoreClient::decode(const cloud::FieldMap& fields)
{
    return UserInfo::fromJson(DocumentCoding::decode(fields, userKeys()));
}

cloud::FieldMap LiveUserInfoFirestoreClient::encode(const DaySummary& summary)
{
    // Built by hand, so a field added to DaySummary has to be added here and in decodeDaySummary,
    // under the same key.
    QJsonObject object{{QStringLiteral("id"), summary.id},
                       {QStringLiteral("creationDate"), summary.creationDate.timeIntervalSinceReferenceDate()},
                       {QStringLiteral("onThisDay"), summary.onThisDay},
                       {QStringLiteral("meetings"), QJsonArray::fromStringList(summary.meetings)},
                       {QStringLiteral("classes"), QJsonArray::fromStringList(summary.classes)},
                       {QStringLiteral("seen"), summary.seen},
                       {QStringLiteral("userID"), summary.userID},
                       {QStringLiteral("isEncrypted"), summary.isEncrypted}};
    // An absent greeting gets no key at all, which decodeDaySummary reads back as nullopt.
    if (summary.greeting)
        object.insert(QStringLiteral("greeting"), *summary.greeting);
    const auto events = [](const QList<DayEvent>& list) {
        QJsonArray array;
        for (const DayEvent& event : list) {
            QJsonObject item{{QStringLiteral("id"), event.id},
                             {QStringLiteral("title"), event.title},
                             {QStringLiteral("description"), event.description},
                             {QStringLiteral("isEncrypted"), event.isEncrypted}};
            if (event.emoji)
                item.insert(QStringLiteral("emoji"), *event.emoji);
            array.append(item);
        }
        return array;
    };
    // The two event lists are left out when unset but written as an empty array when set and
    // empty, so the difference survives a round trip.
    if (summary.importantEvents)
        object.insert(QStringLiteral("importantEvents"), events(*summary.importantEvents));
    if (summary.upcoming)
        object.insert(QStringLiteral("upcoming"), events(*summary.upcoming));
    return DocumentCoding::encode(object, summaryKeys());
}

DaySummary LiveUserInfoFirestoreClient::decodeDaySummary(const cloud::FieldMap& fields)
{
    const QJsonObject object = DocumentCoding::decode(fields, summaryKeys());
    DaySummary summary;
    // A document without this text fails to decode as a whole; the other plain fields below fall
    // back to empty values or false.
    summary.onThisDay = Json::require<QString>(object, QStringLiteral("onThisDay"));
    summary.id = Json::optional<QString>(object, QStringLiteral("id")).value_or(QString());
    summary.creationDate = Json::optional<Date>(object, QStringLiteral("creationDate")).value_or(Date());
    summary.greeting = Json::optional<QString>(object, QStringLiteral("greeting"));
    summary.meetings = Json::optional<QStringList>(object, QStringLiteral("meetings")).value_or(QStringList());
    summary.classes = Json::optional<QStringList>(object, QStringLiteral("classes")).value_or(QStringList());
    summary.seen = Json::optional<bool>(object, QStringLiteral("seen")).value_or(false);
    summary.userID = Json::optional<QString>(object, QStringLiteral("userID")).value_or(QString());
    summary.isEncrypted = Json::optional<bool>(object, QStringLiteral("isEncrypted")).value_or(false);
    // Reads one optional event list. Without the key the list is nullopt, and a key holding
    // anything but an array, null included, throws. Within an event only the emoji may be missing,
    // so one incomplete event fails the entire summary.
    const auto events = [&object](const QString& key) -> std::optional<QList<DayEvent>> {
        if (!object.contains(key))
            return std::nullopt;
        if (!object.value(key).isArray())
            throw DecodingError(DecodingError::Kind::typeMismatch, key, QStringLiteral("Expected an array."));
        QList<DayEvent> list;
        for (const QJsonValue& value : object.value(key).toArray()) {
            const QJsonObject item = Json::requireObject(value);
            DayEvent event;
            event.id = Json::require<QString>(item, QStringLiteral("id"));
            event.title = Json::require<QString>(item, QStringLiteral("title"));
            event.description = Json::require<QString>(item, QStringLiteral("description"));
            event.emoji = Json::optional<QString>(item, QStringLiteral("emoji"));
            event.isEncrypted = Json::require<bool>(item, QStringLiteral("isEncrypted"));
            list.append(std::move(event));
        }
        return list;
    };
    summary.importantEvents = events(QStringLiteral("importantEvents"));
    summary.upcoming = events(QStringLiteral("upcoming"));
    return summary;
}

void LiveUserInfoFirestoreClient::encrypt(DaySummary& summary, const QString& recoveryCode)
{
    // The summary's own flag decides, so a second call changes nothing instead of encrypting the
    // encrypted text again.
    if (summary.isEncrypted)
        return;
    transformSummary(summary, true, [&](const QString& text) { return CryptoUtils::encryptData(text, recoveryCode); });
}

void LiveUserInfoFirestoreClient::decrypt(DaySummary& summary, const QString& recoveryCode)
{
    // A plain summary returns untouched whatever the code is. For an encrypted one, a decryption
    // error reaches the caller and the summary remains encrypted.
    if (!summary.isEncrypted)
        return;
    transformSummary(summary, false, [&](const QString& text) { return CryptoUtils::decryptData(text, recoveryCode); });
}

// Reads the account's password and turns every KeychainError into nullopt. Callers therefore
// cannot tell a password that was never stored from a keychain that failed; only the log shows the
// second case.
QCoro::Task<std::optional<QString>> LiveUserInfoFirestoreClient::password(QString uid) const
{
    std::optional<QString> found;
    try {
        found = co_await m_keychain.getPassword(uid);
    } catch (const KeychainHelper::KeychainError& error) {
        if (error.kind() != KeychainHelper::KeychainError::Kind::noPassword)
            qCCritical(lcUserClient).noquote() << "Error reading the keychain:" << error.localizedDescription();
    }
    co_return found;
}

QCoro::Task<bool> LiveUserInfoFirestoreClient::keepRecoveryCode(QString uid, QString code) const
{
    std::optional<QString> kept;
    try {
        kept = co_await m_keychain.getRecoveryCode(uid);
    } catch (const KeychainHelper::KeychainError&) {
        // An unreadable or absent kept code counts as none. An empty optional differs from any
        // string, so `kept != code` is then true and the code is both checked and saved below.
        kept.reset();
    }
    // A code already kept was checked when it was kept; another one must open
    // the account's data first, or it would replace a good code with a stale one.
    if (kept != code) {
        // Only doesNotMatch rejects the code. nothingToCheck lets it pass, since an account
        // without encrypted titles has nothing to test it on. Errors of the store are not caught
        // here and end the caller's fetch too.
        const RecoveryCodeMatch match = co_await checkRecoveryCode(m_documents.store(), uid, code);
        if (match == RecoveryCodeMatch::doesNotMatch) {
            qCWarning(lcUserClient) << "The user record's recovery code does not open the account's data; it is not kept.";
            co_return false;
        }
    }
    // The setter is optional. When present it runs even for a code the keychain already holds,
    // because the account is told separately from the keychain.
    if (m_documents.account().setRecoveryCode)
        co_await m_documents.account().setRecoveryCode(code);
    // An unchanged code is not written again. A failed save is only logged and the result stays
    // true: the code was accepted, even though the keychain could not store it.
    if (kept != code) {
        try {
            co_await m_keychain.saveRecoveryCode(code, uid);
        } catch (const KeychainHelper::KeychainError& error) {
            qCCritical(lcUserClient).noquote()
                << "Error saving the recovery code to the keychain:" << error.localizedDescription();
        }
    }
    co_return true;
}

// Loads the user's record and reports through the status how far it got. A missing or undecodable
// document is a status, not an exception, while errors from ownerID and from the store's query are
// thrown. With a password, the code comes from the record; without one, from the keychain.
QCoro::Task<FetchedUserInfo> LiveUserInfoFirestoreClient::fetchUserInfo()
{
    using Status = FetchedUserInfo::Status;
    const QString uid = co_await m_documents.ownerID();
    const cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(usersCollection, uid));
    FetchedUserInfo fetched;
    if (snapshot.documents.isEmpty()) {
        printLine(QStringLiteral("Error fetching user info: document not found."));
        fetched.status = Status::notFound;
        co_return fetched;
    }
    UserInfo record;
    try {
        record = decode(snapshot.documents.first().fields);
    } catch (const std::exception&) {
        printLine(QStringLiteral("Error fetching user info."));
        fetched.status = Status::undecodable;
        co_return fetched;
    }
    // From here on the record itself is usable, so this is the starting status; only a path that
    // ends with a plain code raises it to found.
    fetched.status = Status::withoutRecoveryCode;
    const std::optional<QString> pass = co_await password(uid);
    if (pass) {
        // A record that holds no code keeps withoutRecoveryCode; the keychain's copy is not
        // consulted when a password exists.
        if (record.recoveryCode) {
            std::optional<QString> code;
            try {
                code = CryptoUtils::decryptData(*record.recoveryCode, *pass);
            } catch (const std::exception&) {
                code.reset(); // a wrong password: the record without its code
            }
            // The decryption succeeding is not enough: the code must also open the account's data.
            // If it does not, it is dropped here and the status stays withoutRecoveryCode.
            if (code && !co_await keepRecoveryCode(uid, *code))
                code.reset();
            // Replaces the encrypted text with the plain code or with nothing, so the caller never
            // receives the encrypted form.
            record.recoveryCode = code;
            if (code)
                fetched.status = Status::found;
        }
    } else {
        printLine(QStringLiteral("Trying to get recovery code from Keychain for user: ") + uid);
        // Without the password the stored text cannot be opened. It is cleared before the keychain
        // is asked, so that a failed lookup returns the record with no code rather than with the
        // encrypted one.
        record.recoveryCode.reset();
        try {
            record.recoveryCode = co_await m_keychain.getRecoveryCode(uid);
            fetched.status = Status::found;
        } catch (const KeychainHelper::KeychainError&) {
            printLine(QStringLiteral("Error fetching user info: ")
                      + KeychainHelper::KeychainError::noRecoveryCode().localizedDescription());
        }
    }
    fetched.userInfo = std::move(record);
    co_return fetched;
}

// Opposite of the decryption in fetchUserInfo: takes the plain code from m_documents and encrypts
// it with the keychain's password. A missing password, a missing code and a failed encryption all
// give nullopt, which saveUserInfo treats as "leave the code out" and saveRecoveryCode as "write
// nothing".
QCoro::Task<std::optional<QString>> LiveUserInfoFirestoreClient::encryptedRecoveryCode(QString uid) const
{
    std::optional<QString> encrypted;
    const std::optional<QString> pass = co_await password(uid);
    if (!pass) {
        qCCritical(lcUserClient).noquote()
            << "Error retrieving user password from Keychain. Settings recovery code to nil:"
            << KeychainHelper::KeychainError::noPassword().localizedDescription();
    } else {
        const std::optional<QString> code = co_await m_documents.recoveryCode();
        if (code) {
            try {
                encrypted = CryptoUtils::encryptData(*code, *pass);
            } catch (const std::exception& error) {
                qCCritical(lcUserClient).noquote()
                    << "Error retrieving user password from Keychain. Settings recovery code to nil:"
                    << describeError(error);
            }
        }
    }
    co_return encrypted;
}

cloud::OutboxEntry LiveUserInfoFirestoreClient::entryOf(UserInfo userInfo, const QString& uid,
                                                        std::optional<QString> encryptedCode)
{
    // Both ids are set to the document's name, whatever the caller's record held, so that the
    // three agree.
    userInfo.id = uid;
    userInfo.userID = uid;
    // Overwrites any code inside the caller's record. A record from fetchUserInfo carries the
    // plain code, which must not go into the document.
    userInfo.recoveryCode = std::move(encryptedCode);
    // A merge: a code left out keeps the one stored.
    cloud::OutboxEntry entry;
    entry.kind = cloud::OutboxEntry::Kind::merge;
    entry.collection = usersCollection;
    entry.documentID = uid;
    entry.fields = encode(userInfo);
    // The mask is derived from the encoded fields and so has to follow them; it names just the
    // paths this entry writes.
    entry.mask = cloud::leafPaths(entry.fields);
    return entry;
}

QCoro::Task<> LiveUserInfoFirestoreClient::saveUserInfo(UserInfo userInfo)
{
    // Without a signed-in user there is no document to write to, and the save ends quietly instead
    // of throwing.
    const QString uid = co_await m_documents.ownerIDIfSignedIn();
    if (uid.isEmpty())
        co_return;
    const std::optional<QString> encrypted = co_await encryptedRecoveryCode(uid);
    // Only the collection, document id and fields of the entry are used here; its kind and mask
    // are not passed to the store, which is asked for a merge directly.
    cloud::OutboxEntry entry = entryOf(std::move(userInfo), uid, encrypted);
    // The count is added to by every device: written only where the record is made.
    QStringList counters{QStringLiteral("completedTasks")};
    co_await m_documents.store()->mergeDocument(entry.collection, entry.documentID, std::move(entry.fields),
                                                std::move(counters));
}

QCoro::Task<> LiveUserInfoFirestoreClient::saveRecoveryCode()
{
    const QString uid = co_await m_documents.ownerIDIfSignedIn();
    if (uid.isEmpty())
        co_return;
    // A failure to encrypt must not touch the document, or the code already stored there could be
    // lost.
    const std::optional<QString> encrypted = co_await encryptedRecoveryCode(uid);
    if (!encrypted)
        co_return;
    // The one field: the rest of the record stays as the cloud holds it.
    cloud::FieldMap fields;
    fields[QStringLiteral("recoveryCode")] = cloud::FieldValue::fromText(*encrypted);
    co_await m_documents.store()->mergeDocument(usersCollection, uid, std::move(fields));
}

// Turns document changes into UserInfo changes for the handler. The record is only decoded, not
// decrypted, so its recovery code arrives as the document holds it, unlike the one from
// fetchUserInfo.
Registration LiveUserInfoFirestoreClient::addListener(ChangeHandler<UserInfo> handler)
{
    // The handler is captured by value because the listener outlives this call. A change that does
    // not decode is dropped without a message, and the handler is not called for it.
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>&) {
        using Kind = DocumentChange<UserInfo>::Kind;
        UserInfo record;
        try {
            record = decode(change.document.fields);
        } catch (const std::exception&) {
            return;
        }
        // Added is the fallback for every kind other than modified and removed.
        Kind kind = Kind::added;
        if (change.kind == cloud::DocumentChange::Kind::modified) {
            kind = Kind::modified;
            printLine(QStringLiteral("Modified userInfo: ") + record.id);
        } else if (change.kind == cloud::DocumentChange::Kind::removed) {
            kind = Kind::removed;
            printLine(QStringLiteral("Deleted user: ") + record.id);
        }
        handler(DocumentChange<UserInfo>{kind, record});
    };
    return m_documents.listen(usersCollection, std::move(convert), QStringLiteral("Error fetching user info: "),
                              false);
}

// Reads the user's summary and returns it in plain text. No document, an undecodable one, no
// recovery code and a failed decryption all end in an exception, so a returned summary is
// complete.
QCoro::Task<DaySummary> LiveUserInfoFirestoreClient::fetchDaySummary()
{
    const QString uid = co_await m_documents.ownerID();
    const cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(summariesCollection, uid));
    if (snapshot.documents.isEmpty())
        throw TaskFirestoreClientError(TaskFirestoreClientError::error,
                                       QStringLiteral("Error fetching day summary: document not found."));
    DaySummary summary = decodeDaySummary(snapshot.documents.first().fields);
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    // The code is demanded before the summary's flag is looked at, so even a plain summary is not
    // returned without one.
    if (!code)
        throw TaskFirestoreClientError(TaskFirestoreClientError::error, QStringLiteral("No recovery code found"));
    decrypt(summary, *code);
    co_return summary;
}

// Keeps a single summary per user, in the document named after the uid. With cloud sync off it
// does nothing.
QCoro::Task<> LiveUserInfoFirestoreClient::saveDaySummary(DaySummary summary)
{
    if (!SharedKey::cloudSync().value())
        co_return;
    const QString uid = co_await m_documents.ownerID();
    const cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(summariesCollection, uid));
    // Clears summaries stored under other names. With uid "u1" and documents "a" and "u1", "a" is
    // deleted and "u1" is left for setDocument to replace at the end.
    for (const cloud::Document& document : snapshot.documents) {
        if (document.id == uid)
            continue;
        decodeDaySummary(document.fields); // one that does not read as a summary stops the save
        // The document's own path, not the id it names.
        co_await m_documents.store()->deleteDocument(summariesCollection, document.id);
    }
    DaySummary copy = std::move(summary);
    copy.id = uid;
    copy.userID = uid;
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code)
        throw TaskFirestoreClientError(TaskFirestoreClientError::error, QStringLiteral("No recovery code found"));
    // Has to come before encode, which writes the texts and the flag as they stand. A summary
    // already marked encrypted passes through unchanged.
    encrypt(copy, *code);
    co_await m_documents.store()->setDocument(summariesCollection, uid, encode(copy));
}

QCoro::Task<> LiveUserInfoFirestoreClient::markDaySummarySeen()
{
    const QString uid = co_await m_documents.ownerID();
    cloud::FieldMap seen;
    seen.emplace(QStringLiteral("seen"), cloud::FieldValue::fromBool(true));
    // Touches only the "seen" field of the document that saveDaySummary writes, so no text has to
    // be decrypted or sent again.
    co_await m_documents.store()->updateDocument(summariesCollection, uid, std::move(seen));
    // The local copy follows only after the cloud update; if that throws, the local flag stays as
    // it was. With no local summary there is nothing to mark.
    SharedKey::daySummary().withLock([](std::optional<DaySummary>& summary) {
        if (summary)
            summary->seen = true;
    });
}

QCoro::Task<std::optional<ApiKey>> LiveUserInfoFirestoreClient::fetchApiKey(QString id)
{
    // The id is not used, as the keys belong to no user. The call still matters: an exception from
    // it ends the fetch before the query.
    co_await m_documents.ownerID();
    // Matches the "id" field inside the document, not the document's name. If several match, the
    // first is used, and no match gives nullopt.
    cloud::Query query{apiKeysCollection, {{QStringLiteral("id"), cloud::FieldValue::fromText(id)}}};
    const cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(std::move(query));
    std::optional<ApiKey> key;
    if (!snapshot.documents.isEmpty())
        key = ApiKey::fromJson(DocumentCoding::decode(snapshot.documents.first().fields, {}));
    co_return key;
}
