/*
 * Reads and writes day summaries as JSON and switches their texts between plain and encrypted.
 * Decoding runs through small helpers that throw a DecodingError naming the key at fault, so a
 * summary is returned whole or not at all. Encrypting and decrypting share transformSummary and
 * differ in the function passed to it. The isEncrypted flags, one on the summary and one on each
 * event, decide what is still to be transformed and must change together with the texts.
 */
#include "Models/DaySummary.h"

#include "VelCore/Crypto/CryptoUtils.h"
#include "VelCore/Json.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// Gives an id to records decoded without one. Decoding the same JSON twice then yields two
// different ids, until the record is written back with its id.
QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// An empty key stands for the decoded value itself. As it does not return, callers need no else
// branch after it.
[[noreturn]] void mismatch(const QString& key, const char* expected)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, key,
                        QStringLiteral("Expected to decode %1.").arg(QString::fromUtf8(expected)));
}

// The value under the key; none when it is missing or null.
std::optional<QJsonValue> present(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

// Unlike present, this tells a missing key from a null one, and each throws its own kind of error.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound, key, QStringLiteral("No value associated with key."));
    if (it->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, key, QStringLiteral("Expected String value but found null."));
    return *it;
}

QString text(const QJsonValue& value, const QString& key)
{
    if (!value.isString())
        mismatch(key, "String");
    return value.toString();
}

// A missing or null flag takes the given default, while a value of another type, such as 1 or
// "true", throws.
bool boolean(const QJsonObject& object, const QString& key, bool missing)
{
    const auto value = present(object, key);
    if (!value)
        return missing;
    if (!value->isBool())
        mismatch(key, "Bool");
    return value->toBool();
}

QStringList texts(const QJsonObject& object, const QString& key)
{
    const auto value = present(object, key);
    if (!value)
        return {};
    if (!value->isArray())
        mismatch(key, "Array<String>");
    QStringList out;
    const QJsonArray array = value->toArray();
    // The index goes into the key, so a number in third place among the meetings is reported as
    // "meetings[2]".
    for (qsizetype i = 0; i < array.size(); ++i)
        out.append(text(array.at(i), QStringLiteral("%1[%2]").arg(key).arg(i)));
    return out;
}

// Returns none for a missing or null list and an empty list for [], a difference toJson keeps by
// leaving out the key of a list that is none.
std::optional<QList<DayEvent>> events(const QJsonObject& object, const QString& key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        mismatch(key, "Array<DayEvent>");
    QList<DayEvent> out;
    const QJsonArray array = value->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            out.append(DayEvent::fromJson(array.at(i)));
        } catch (const DecodingError& error) {
            // Puts the place in the list before the key the event reported, so the error leads to
            // the field inside that event.
            throw error.prefixed(QStringLiteral("%1[%2]").arg(key).arg(i));
        }
    }
    return out;
}

QJsonArray array(const QStringList& list)
{
    QJsonArray out;
    for (const QString& entry : list)
        out.append(entry);
    return out;
}

QJsonArray array(const QList<DayEvent>& list)
{
    QJsonArray out;
    for (const DayEvent& event : list)
        out.append(event.toJson());
    return out;
}

using Transform = QString (*)(const QString&, const QString&);

// The events of a list in the other form: those whose flag is `from` are
// transformed and flagged `!from`; the others pass unchanged.
QList<DayEvent> sealEvents(const std::optional<QList<DayEvent>>& list, bool from, Transform transform,
                           const QString& code)
{
    // A list that is none comes out empty, so after a transform the summary holds a list and
    // toJson writes its key.
    QList<DayEvent> out = list.value_or(QList<DayEvent>());
    for (DayEvent& event : out) {
        // Events already in the wanted form are skipped; transforming them again would encrypt
        // them twice or decrypt plain text.
        if (event.isEncrypted != from)
            continue;
        event.title = transform(event.title, code);
        event.description = transform(event.description, code);
        event.isEncrypted = !from;
    }
    return out;
}

// Every text in the other form; the summary is assigned only when all calls succeeded.
void transformSummary(DaySummary& summary, bool toEncrypted, Transform transform, const QString& code)
{
    DaySummary next = summary;
    // A missing greeting is transformed as an empty text, so the greeting is set after either
    // direction. Fields not named here, such as id, creationDate and seen, come over unchanged
    // with the copy.
    next.greeting = transform(summary.greeting.value_or(QString()), code);
    next.onThisDay = transform(summary.onThisDay, code);
    for (QString& meeting : next.meetings)
        meeting = transform(meeting, code);
    for (QString& entry : next.classes)
        entry = transform(entry, code);
    // The flag to look for is the opposite of the goal: when encrypting, toEncrypted is true and
    // the events flagged false are taken.
    next.importantEvents = sealEvents(summary.importantEvents, !toEncrypted, transform, code);
    next.upcoming = sealEvents(summary.upcoming, !toEncrypted, transform, code);
    next.isEncrypted = toEncrypted;
    summary = std::move(next);
}

// This and open have the signature of Transform, so transformSummary can take either as a plain
// function pointer.
QString seal(const QString& plain, const QString& code) { return CryptoUtils::encryptData(plain, code); }
QString open(const QString& sealed, const QString& code) { return CryptoUtils::decryptData(sealed, code); }

} // namespace

// Title and description must be present as strings. A missing or null id, emoji or isEncrypted is
// accepted, and the flag then counts as false.
DayEvent DayEvent::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        mismatch(QString(), "DayEvent");
    const QJsonObject object = json.toObject();
    DayEvent event;
    const auto id = present(object, QStringLiteral("id"));
    event.id = id ? text(*id, QStringLiteral("id")) : newID();
    event.title = text(required(object, QStringLiteral("title")), QStringLiteral("title"));
    event.description = text(required(object, QStringLiteral("description")), QStringLiteral("description"));
    if (const auto emoji = present(object, QStringLiteral("emoji")))
        event.emoji = text(*emoji, QStringLiteral("emoji"));
    event.isEncrypted = boolean(object, QStringLiteral("isEncrypted"), false);
    return event;
}

QJsonObject DayEvent::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("description"), description);
    // An unset emoji leaves its key out instead of writing null.
    if (emoji)
        object.insert(QStringLiteral("emoji"), *emoji);
    object.insert(QStringLiteral("isEncrypted"), isEncrypted);
    return object;
}

DaySummary DaySummary::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        mismatch(QString(), "DaySummary");
    const QJsonObject object = json.toObject();
    DaySummary summary;
    const auto id = present(object, QStringLiteral("id"));
    summary.id = id ? text(*id, QStringLiteral("id")) : newID();
    if (const auto date = present(object, QStringLiteral("creationDate"))) {
        // The number has the meaning toJson gives it, the interval since the reference date; a
        // date written as a string throws.
        if (!date->isDouble())
            mismatch(QStringLiteral("creationDate"), "Double");
        summary.creationDate = Date(date->toDouble());
    } else {
        // Without a stored date the summary is dated at the moment of decoding.
        summary.creationDate = Date::now();
    }
    if (const auto greeting = present(object, QStringLiteral("greeting")))
        summary.greeting = text(*greeting, QStringLiteral("greeting"));
    summary.onThisDay = text(required(object, QStringLiteral("onThisDay")), QStringLiteral("onThisDay"));
    summary.meetings = texts(object, QStringLiteral("meetings"));
    summary.classes = texts(object, QStringLiteral("classes"));
    summary.importantEvents = events(object, QStringLiteral("importantEvents"));
    summary.upcoming = events(object, QStringLiteral("upcoming"));
    // The default here is true: a summary stored without the flag counts as seen.
    summary.seen = boolean(object, QStringLiteral("seen"), true);
    const auto userID = present(object, QStringLiteral("userID"));
    // A missing user is held as an empty string, which toJson then writes out, so the key is
    // present after one round trip.
    summary.userID = userID ? text(*userID, QStringLiteral("userID")) : QString();
    summary.isEncrypted = boolean(object, QStringLiteral("isEncrypted"), false);
    return summary;
}

QJsonObject DaySummary::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("creationDate"), creationDate.timeIntervalSinceReferenceDate());
    // A greeting that is none is left out, while an empty one is written as an empty string.
    if (greeting)
        object.insert(QStringLiteral("greeting"), *greeting);
    object.insert(QStringLiteral("onThisDay"), onThisDay);
    object.insert(QStringLiteral("meetings"), array(meetings));
    object.insert(QStringLiteral("classes"), array(classes));
    if (importantEvents)
        object.insert(QStringLiteral("importantEvents"), array(*importantEvents));
    if (upcoming)
        object.insert(QStringLiteral("upcoming"), array(*upcoming));
    object.insert(QStringLiteral("seen"), seen);
    object.insert(QStringLiteral("userID"), userID);
    object.insert(QStringLiteral("isEncrypted"), isEncrypted);
    return object;
}

void DaySummary::encrypt(const QString& recoveryCode)
{
    // Leaves an encrypted summary alone, so a second call cannot seal the texts twice.
    if (isEncrypted)
        return;
    transformSummary(*this, true, &seal, recoveryCode);
}

void DaySummary::decrypt(const QString& recoveryCode)
{
    // The summary's own flag decides first: when it is false, even events flagged as encrypted
    // stay sealed. Otherwise the code must be the one the texts were encrypted with.
    if (!isEncrypted)
        return;
    transformSummary(*this, false, &open, recoveryCode);
}
