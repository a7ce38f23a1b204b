/*
 * Serves document reads, writes and queries over REST from one SQLite table, whose rows keep the
 * fields as compact JSON beside an owner column. installDocumentRoutes() creates that table and
 * registers the handlers, so it must run before seedDocument(). Routes under the documents root
 * first resolve the caller's uid. PATCH, DELETE and commit then build a Write for apply(), which
 * checks access and preconditions, works out the new fields and stores them. Single reads are
 * judged by mayRead(), queries by their filter on the caller's uid. Refusals are thrown as
 * EmulatorError.
 */
#include "cloud-emulator/CloudEmulator.h"
#include "cloud-emulator/DocumentLimits.h"
#include "cloud-emulator/DocumentRoutes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <limits>
#include <VelCore/JsonDocument.h>

// The document database: projects/{project}/databases/(default)/documents...
// Documents of top-level collections, kept as the REST "fields" JSON. Every
// request needs an ID token this emulator signed for the path's project, and
// the rules of deploy/firestore.rules decide what it may read and write (see
// the Access rules below).

namespace {

// Both totals belong to the process, not to one CloudEmulator, so two emulators in one program add
// to the same numbers. They are atomic because a reader may be on another thread than the routes.
std::atomic<qint64> g_handlingNanos{0};
std::atomic<qint64> g_writes{0};

// Capture 1 is the project in patterns built on this, so a collection is capture 2 and a document
// id capture 3. The parentheses of "(default)" are escaped because they are literal text in the
// path.
const QString root = QStringLiteral(R"(/v1/projects/([^/]+)/databases/\(default\)/documents)");

// In microseconds and never the same twice, as the service's update times
// are: a client may take an unchanged update time for an unchanged document.
QString nowText()
{
    // Holds the last time given out, shared by the whole process. The source is the system clock,
    // so advanceClock() does not move document times.
    static std::atomic<qint64> last{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 previous = last.load();
    // Two calls within one millisecond give, say, 5000 and then 5001. If the system clock is set
    // back, the times go on counting up from the last one.
    qint64 micros = std::max(now, previous + 1);
    // A failed exchange reloads `previous` with the value another thread stored, so the candidate
    // has to be worked out again from it.
    while (!last.compare_exchange_weak(previous, micros))
        micros = std::max(now, previous + 1);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    // "zzz" gives the milliseconds and the padded remainder the last three digits: micros ending
    // in 123007 are written as ".123007Z".
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("%1Z").arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

// An update time as microseconds since the epoch, whatever number of
// fraction digits it came with; none when it is not one.
std::optional<qint64> microsOf(const QString& text)
{
    // Only UTC times ending in "Z" are taken; an offset such as "+01:00" does not match and gives
    // none.
    static const QRegularExpression form(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?Z$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime seconds = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Refuses what has the right shape but is no date, such as month 13.
    if (!seconds.isValid())
        return std::nullopt;
    // Relabels the parsed clock time as UTC without shifting it; otherwise it would count as local
    // time and the result would be off by the machine's offset.
    seconds.setTimeSpec(Qt::UTC);
    // Pads, then cuts to six digits: "5" becomes 500000, "123456789" becomes 123456, and no
    // fraction becomes 0.
    const QString fraction = (match.captured(2) + QStringLiteral("000000")).left(6);
    return seconds.toSecsSinceEpoch() * 1000000 + fraction.toLongLong();
}

// The form used inside document names: no leading slash and no "/v1", unlike the request paths
// that `root` matches.
QString documentsRoot(const QString& project)
{
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(project);
}

// The 1500 limit is on UTF-8 bytes, so a name in a non-Latin script reaches it with fewer
// characters. A slash is refused because names are joined and split at slashes.
bool validSegment(const QString& segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..")
        && !segment.contains(QLatin1Char('/')) && segment.toUtf8().size() <= 1500;
}

// With the project, these two make up the primary key of the documents table.
struct Name {
    QString collection;
    QString id;
};

// A full document name of a top-level collection's document.
Name parseName(const QString& project, const QString& name)
{
    // The prefix contains the path's project, for which the caller's token was checked. A name
    // from another project is refused here, so a commit or batchGet cannot reach across projects.
    const QString prefix = documentsRoot(project) + QLatin1Char('/');
    if (!name.startsWith(prefix))
        throw EmulatorError(400, QStringLiteral("Document name is not in this database."), QStringLiteral("INVALID_ARGUMENT"));
    const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('/'));
    // "users/a" gives two parts and passes; "users/a/notes/b" gives four and is refused, as is a
    // trailing slash, which leaves an empty part.
    if (parts.size() != 2 || !validSegment(parts[0]) || !validSegment(parts[1]))
        throw EmulatorError(400, QStringLiteral("Only documents of top-level collections are kept."),
                            QStringLiteral("INVALID_ARGUMENT"));
    return {parts[0], parts[1]};
}

// Passing the project on matters: a valid token issued for another project also ends in 401 here.
// Routes call this before they read or write any document.
QString uidOf(CloudEmulator& emu, const EmulatorRequest& request, const QString& project)
{
    const std::optional<QString> uid = emu.uidForAuthorization(request.authorization, project);
    if (!uid)
        throw EmulatorError(401, QStringLiteral("Missing or invalid authentication."), QStringLiteral("UNAUTHENTICATED"));
    return *uid;
}

// For a known caller who lacks the right (403), where uidOf() answers an unknown one with 401.
// Being [[noreturn]], it lets the code after a check rely on that check having passed.
[[noreturn]] void denied()
{
    throw EmulatorError(403, QStringLiteral("Missing or insufficient permissions."), QStringLiteral("PERMISSION_DENIED"));
}

// One row of the table. `owner` is the "userID" text held apart from the fields, empty for shared
// documents, so access can be judged without looking into the JSON.
struct Stored {
    QJsonObject fields;
    QString owner;
    QString createTime;
    QString updateTime;
};

// Makes no access check of its own: a caller must judge the result with mayRead(), or as apply()
// does, before anything of it leaves the emulator.
std::optional<Stored> load(CloudEmulator& emu, const QString& project, const Name& name)
{
    const auto rows = emu.database().query(
        QStringLiteral("SELECT fields, owner, createTime, updateTime FROM documents WHERE project = ? AND collection = ? AND id = ?"),
        {project, name.collection, name.id});
    if (rows.empty())
        return std::nullopt;
    Stored stored;
    stored.fields = Json::parseDocument(rows[0][0].toByteArray()).object();
    stored.owner = rows[0][1].toString();
    stored.createTime = rows[0][2].toString();
    stored.updateTime = rows[0][3].toString();
    return stored;
}

// Builds the REST form of a document. The owner column stays out of it; clients see the owner only
// as the "userID" field.
QJsonObject documentJson(const QString& project, const Name& name, const Stored& stored)
{
    return QJsonObject{{QStringLiteral("name"), documentsRoot(project) + QLatin1Char('/') + name.collection
                                                    + QLatin1Char('/') + name.id},
                       {QStringLiteral("fields"), stored.fields},
                       {QStringLiteral("createTime"), stored.createTime},
                       {QStringLiteral("updateTime"), stored.updateTime}};
}

// The rules, as deploy/firestore.rules writes them for the service.
// - shared: service keys; every signed-in user reads them, nobody writes them
//   through these routes (the emulator's command line or admin route seeds them).
// - keyed by a user id: the document named by the user's id is that user's
//   alone, whoever wrote it first; the user may also read and delete older
//   documents that name them in "userID".
// - owned: the rest; a document is its "userID"'s, and a write must keep it so.
enum class Access { shared, userKeyed, owned };

// A collection not named here falls under `owned`, so a new collection is private to its
// documents' owners until it is listed.
Access accessOf(const QString& collection)
{
    if (collection == QLatin1String("apiKeys"))
        return Access::shared;
    if (collection == QLatin1String("users") || collection == QLatin1String("daySummaries"))
        return Access::userKeyed;
    return Access::owned;
}

// Must name the same collections that accessOf() calls shared: installDocumentRoutes() goes by
// this list when it deletes documents that have an owner from them.
const QStringList sharedCollections = {QStringLiteral("apiKeys")};

// Filters a query may carry, as the service bounds them.
constexpr qsizetype maximumFilters = 30;

// The owner a document's fields name: the text of its "userID".
QString ownerOf(const QJsonObject& fields)
{
    // A missing "userID", or one that is not a text, passes through the empty defaults and comes
    // out as an empty string.
    return fields.value(QStringLiteral("userID")).toObject().value(QStringLiteral("stringValue")).toString();
}

bool mayRead(const Name& name, const Stored& stored, const QString& uid)
{
    switch (accessOf(name.collection)) {
    case Access::shared: return true;
    // For a document "users/u1" whose "userID" is u2, both may read: u1 by the id and u2 as the
    // owner.
    case Access::userKeyed: return name.id == uid || stored.owner == uid;
    case Access::owned: return stored.owner == uid;
    }
    return false;
}

// One value in a comparable form: integers as text whichever way they came.
QJsonValue canonical(const QJsonValue& value)
{
    // {"integerValue": 5} and {"integerValue": "5"} both become the text form, so they compare
    // equal. Only the value itself is converted; integers inside arrays or maps keep the form they
    // came in.
    const QJsonObject object = value.toObject();
    if (object.contains(QStringLiteral("integerValue"))) {
        const QJsonValue inner = object.value(QStringLiteral("integerValue"));
        const QString text = inner.isString() ? inner.toString() : QString::number(inner.toInteger());
        return QJsonObject{{QStringLiteral("integerValue"), text}};
    }
    return value;
}

// Splits a field path at its dots, except inside backquotes: a.`b.c`.d gives "a", "b.c" and "d".
// The result has at least one segment, even for an empty path, which lets lookup() and place()
// read segments[0] unchecked.
QStringList pathSegments(const QString& path)
{
    QStringList segments;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so a backquote can be
            // part of a name.
            if (c == QLatin1Char('\\') && i + 1 < path.size())
                current += path.at(++i);
            else if (c == QLatin1Char('`'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('`')) {
            quoted = true;
        } else if (c == QLatin1Char('.')) {
            segments.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    segments.append(current);
    return segments;
}

// Follows one segment per call: for "a.b" it finds "a", steps through its mapValue and fields, and
// looks for "b" there. None means that the field is absent or that something on the way is not a
// map.
std::optional<QJsonValue> lookup(const QJsonObject& fields, const QStringList& segments, qsizetype at = 0)
{
    if (!fields.contains(segments[at]))
        return std::nullopt;
    const QJsonValue value = fields.value(segments[at]);
    if (at + 1 == segments.size())
        return value;
    const QJsonObject map = value.toObject().value(QStringLiteral("mapValue")).toObject();
    if (map.isEmpty())
        return std::nullopt;
    return lookup(map.value(QStringLiteral("fields")).toObject(), segments, at + 1);
}

// Sets (or with no value removes) the field at the path, making maps on the way.
void place(QJsonObject& fields, const QStringList& segments, const std::optional<QJsonValue>& value, qsizetype at = 0)
{
    const QString& key = segments[at];
    // The last segment: here the value is set or removed in the object at hand, and the callers up
    // the recursion store the changed copies.
    if (at + 1 == segments.size()) {
        if (value)
            fields.insert(key, *value);
        else
            fields.remove(key);
        return;
    }
    QJsonObject mapValue = fields.value(key).toObject().value(QStringLiteral("mapValue")).toObject();
    // The key is absent or holds something other than a map. A removal has nothing to remove and
    // leaves it alone, while setting "a.b" over a number in "a" replaces the number by a map.
    if (!fields.value(key).toObject().contains(QStringLiteral("mapValue"))) {
        if (!value)
            return;
        mapValue = QJsonObject();
    }
    // QJsonObject has value semantics, so `inner` is a copy. Without the two inserts after the
    // recursive call the change would be lost. Removing the last field of a map leaves the empty
    // map in place.
    QJsonObject inner = mapValue.value(QStringLiteral("fields")).toObject();
    place(inner, segments, value, at + 1);
    mapValue.insert(QStringLiteral("fields"), inner);
    fields.insert(key, QJsonObject{{QStringLiteral("mapValue"), mapValue}});
}

// A write in one form, whichever route it came from. The optionals tell "not asked" from a value,
// and apply() acts on that difference.
struct Write {
    enum class Kind { update, remove } kind = Kind::update;
    Name name;
    QJsonObject fields;
    // Unset, the write replaces all the fields. Set, it touches only the listed paths, so a set
    // but empty mask keeps the stored fields as they are.
    std::optional<QStringList> mask;
    // True demands that the document exists, false that it does not; unset checks nothing.
    std::optional<bool> exists;
    // The version the write was based on: the document must be at it.
    std::optional<QString> updateTime;
    // Field transforms applied after the update, in order: increments only.
    struct Transform {
        QString fieldPath;
        QJsonValue increment;
    };
    QList<Transform> transforms;
};

[[noreturn]] void baseVersionMismatch(const Name& name)
{
    throw EmulatorError(400,
                        QStringLiteral("The stored version of ") + name.collection + QLatin1Char('/') + name.id
                            + QStringLiteral(" does not match the required base version."),
                        QStringLiteral("FAILED_PRECONDITION"));
}

// A number value's sum with an increment, as the service adds them: two
// integers give an integer (held at the ends of the range), anything else
// with a double a double; a field that holds no number takes the increment.
QJsonValue incremented(const std::optional<QJsonValue>& current, const QJsonValue& increment)
{
    const QJsonObject by = increment.toObject();
    const QJsonObject now = current ? current->toObject() : QJsonObject();
    auto integerOf = [](const QJsonObject& value) {
        const QJsonValue inner = value.value(QStringLiteral("integerValue"));
        // The REST form carries an integer as text, but a client may send a JSON number, so both
        // are read.
        return inner.isString() ? inner.toString().toLongLong() : inner.toInteger();
    };
    const bool byInteger = by.contains(QStringLiteral("integerValue"));
    const bool nowInteger = now.contains(QStringLiteral("integerValue"));
    const bool nowDouble = now.contains(QStringLiteral("doubleValue"));
    // Absent fields and texts, for example, end here. The increment is stored in canonical form,
    // so an integer is kept as text.
    if (!nowInteger && !nowDouble)
        return canonical(increment);
    if (byInteger && nowInteger) {
        qint64 sum = 0;
        const qint64 a = integerOf(now);
        const qint64 b = integerOf(by);
        // Overflow needs both numbers to have the same sign, so the sign of `b` tells which end
        // was passed: the maximum + 1 stays the maximum.
        if (__builtin_add_overflow(a, b, &sum))
            sum = b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return QJsonObject{{QStringLiteral("integerValue"), QString::number(sum)}};
    }
    // At least one side is a double here: integer 2 + double 0.5 gives double 2.5. A large integer
    // can lose its lowest digits in the conversion.
    const double a = nowInteger ? double(integerOf(now)) : now.value(QStringLiteral("doubleValue")).toDouble();
    const double b = byInteger ? double(integerOf(by)) : by.value(QStringLiteral("doubleValue")).toDouble();
    return QJsonObject{{QStringLiteral("doubleValue"), a + b}};
}

QList<Write::Transform> transformsOf(const QJsonArray& transforms)
{
    QList<Write::Transform> out;
    for (const QJsonValue& value : transforms) {
        const QJsonObject transform = value.toObject();
        const QString path = transform.value(QStringLiteral("fieldPath")).toString();
        const QJsonObject increment = transform.value(QStringLiteral("increment")).toObject();
        // Exactly two keys are allowed, the path and the increment, so a transform that carries
        // another operation beside them is refused rather than half applied. An empty list passes
        // and gives no transforms.
        if (path.isEmpty() || transform.size() != 2
            || !(increment.contains(QStringLiteral("integerValue")) || increment.contains(QStringLiteral("doubleValue"))))
            throw EmulatorError(400, QStringLiteral("Only numeric increments of a field are supported."),
                                QStringLiteral("INVALID_ARGUMENT"));
        out.append({path, increment});
    }
    return out;
}

// Applies one write after the checks; gives the stored result (none for a
// delete), and with `transformResults` the values its transforms left.
std::optional<Stored> apply(CloudEmulator& emu, const QString& project, const QString& uid, const Write& write,
                            QJsonArray* transformResults = nullptr)
{
    // The row is loaded first because access may depend on its owner. Access is judged before the
    // preconditions, so a caller without rights gets 403 whatever precondition was sent.
    const std::optional<Stored> existing = load(emu, project, write.name);
    const Access access = accessOf(write.name.collection);
    if (access == Access::shared)
        denied();
    // Only the document of the caller's own id may be written. The exception is a delete: u1 may
    // remove "users/old" when its owner is u1, but not update it.
    if (access == Access::userKeyed && write.name.id != uid
        && !(write.kind == Write::Kind::remove && existing && existing->owner == uid))
        denied();
    // A document that does not exist yet passes here; whether the caller may create it is decided
    // by the "userID" of the finished fields.
    if (access == Access::owned && existing && existing->owner != uid)
        denied();
    if (write.exists) {
        if (*write.exists && !existing)
            throw EmulatorError(404, QStringLiteral("No document to update: ") + write.name.collection + QLatin1Char('/')
                                         + write.name.id, QStringLiteral("NOT_FOUND"));
        if (!*write.exists && existing)
            throw EmulatorError(409, QStringLiteral("Document already exists."), QStringLiteral("ALREADY_EXISTS"));
    }
    if (write.updateTime) {
        // Times are compared as numbers because clients may shorten or lengthen the fraction:
        // ".5Z" and ".500000Z" are the same version.
        const std::optional<qint64> wanted = microsOf(*write.updateTime);
        if (!wanted)
            throw EmulatorError(400, QStringLiteral("Invalid update time in a precondition."),
                                QStringLiteral("INVALID_ARGUMENT"));
        if (!existing || microsOf(existing->updateTime) != wanted)
            baseVersionMismatch(write.name);
    }
    // Counted once access and preconditions have passed, so a write refused further down, or
    // rolled back with its commit, is in the total too.
    ++g_writes;
    if (write.kind == Write::Kind::remove) {
        // With no precondition, deleting a document that does not exist goes through here without
        // an error.
        emu.database().query(QStringLiteral("DELETE FROM documents WHERE project = ? AND collection = ? AND id = ?"),
                             {project, write.name.collection, write.name.id});
        return std::nullopt;
    }
    QJsonObject fields;
    // A masked path found in the write is set and one missing from it is removed: mask "a", "b"
    // with fields {a: 1} sets "a" and deletes "b". Fields outside the mask keep their stored
    // values.
    if (write.mask) {
        fields = existing ? existing->fields : QJsonObject();
        for (const QString& path : *write.mask) {
            const QStringList segments = pathSegments(path);
            place(fields, segments, lookup(write.fields, segments));
        }
    } else {
        fields = write.fields;
    }
    // Transforms see the merged fields and one another's results: two increments of 1 on a stored
    // 5 leave 6 and then 7, and both are reported.
    for (const Write::Transform& transform : write.transforms) {
        const QStringList segments = pathSegments(transform.fieldPath);
        const QJsonValue result = incremented(lookup(fields, segments), transform.increment);
        place(fields, segments, result);
        if (transformResults)
            transformResults->append(result);
    }
    // Checks the finished fields, not the ones sent. A masked write that leaves "userID" alone
    // passes on the stored one, while a write that drops it or hands the document to someone else
    // is refused before it is stored.
    if (ownerOf(fields) != uid)
        denied();
    // Has to come after mask and transforms, since the limits apply to the whole document and a
    // small patch can push a large one over.
    documentLimits::check(documentsRoot(project) + QLatin1Char('/') + write.name.collection + QLatin1Char('/') + write.name.id,
                          write.name.collection, write.name.id, fields);
    const QString now = nowText();
    // An update keeps the first createTime. The SQL agrees with this: its conflict branch leaves
    // createTime out.
    Stored stored{fields, uid, existing ? existing->createTime : now, now};
    emu.database().query(
        QStringLiteral("INSERT INTO documents (project, collection, id, fields, owner, createTime, updateTime) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (project, collection, id) DO UPDATE SET "
                       "fields = excluded.fields, owner = excluded.owner, updateTime = excluded.updateTime"),
        {project, write.name.collection, write.name.id,
         QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)), uid, stored.createTime, now});
    return stored;
}

// Runs the body and adds its time to g_handlingNanos, passing the result through.
template <typename F>
auto timed(F&& body)
{
    QElapsedTimer timer;
    timer.start();
    // The destructor does the adding, so a body that ends by throwing is timed as well. `timer`
    // must be declared before `count`, which refers to it until the function is left.
    struct Count {
        QElapsedTimer& timer;
        ~Count() { g_handlingNanos += timer.nsecsElapsed(); }
    } count{timer};
    return body();
}

// A JSON string literal of the text.
QByteArray jsonString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // A plain char may be signed, and bytes of a multi-byte character would then be negative
        // and count as control characters. As unsigned they are 0x80 or more and go out unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += QByteArrayLiteral("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// The indexed text of a document's "userID" (a query of the owner's documents reads only those).
const QString userIDColumn = QStringLiteral("json_extract(fields, '$.userID.stringValue')");

// For a reply whose top level is an array, which EmulatorResponse::json() does not take.
EmulatorResponse rawJson(const QJsonArray& array)
{
    return EmulatorResponse{200, QJsonDocument(array).toJson(QJsonDocument::Compact), "application/json"};
}

// One equality test, its value in canonical form. runQuery needs operator== to find and drop the
// filter on the owner.
struct Filter {
    QString field;
    QJsonValue value;
    bool operator==(const Filter&) const = default;
};

// Flattens nested ANDs into one list: a AND (b AND c) gives three filters. The list has no place
// for an OR, so other operators must be refused, not skipped; a skipped filter would widen the
// result.
void collectFilters(const QJsonObject& where, QList<Filter>& out)
{
    if (where.contains(QStringLiteral("fieldFilter"))) {
        const QJsonObject filter = where.value(QStringLiteral("fieldFilter")).toObject();
        // The official clients send enums as numbers (EQUAL is 5, AND is 1).
        const QJsonValue op = filter.value(QStringLiteral("op"));
        // toString() is empty for a number and toInt(-1) gives -1 for a text, so each test fails
        // on the other's form and a missing operator matches neither.
        if (op.toString() != QLatin1String("EQUAL") && op.toInt(-1) != 5)
            throw EmulatorError(400, QStringLiteral("Only equality filters are supported."), QStringLiteral("INVALID_ARGUMENT"));
        const QString field = filter.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString();
        if (field.isEmpty() || !filter.contains(QStringLiteral("value")))
            throw EmulatorError(400, QStringLiteral("A filter without a field or value."), QStringLiteral("INVALID_ARGUMENT"));
        // Stored values are made canonical too when compared, so the form in which an integer was
        // sent does not matter.
        out.append({field, canonical(filter.value(QStringLiteral("value")))});
        return;
    }
    if (where.contains(QStringLiteral("compositeFilter"))) {
        const QJsonObject composite = where.value(QStringLiteral("compositeFilter")).toObject();
        const QJsonValue op = composite.value(QStringLiteral("op"));
        if (op.toString() != QLatin1String("AND") && op.toInt(-1) != 1)
            throw EmulatorError(400, QStringLiteral("Only AND filters are supported."), QStringLiteral("INVALID_ARGUMENT"));
        for (const QJsonValue& inner : composite.value(QStringLiteral("filters")).toArray())
            collectFilters(inner.toObject(), out);
        return;
    }
    throw EmulatorError(400, QStringLiteral("Unsupported filter."), QStringLiteral("INVALID_ARGUMENT"));
}

Write writeFromCommit(const QString& project, const QJsonObject& json)
{
    Write write;
    if (json.contains(QStringLiteral("delete"))) {
        write.kind = Write::Kind::remove;
        write.name = parseName(project, json.value(QStringLiteral("delete")).toString());
    } else if (json.contains(QStringLiteral("update"))) {
        const QJsonObject update = json.value(QStringLiteral("update")).toObject();
        write.name = parseName(project, update.value(QStringLiteral("name")).toString());
        write.fields = update.value(QStringLiteral("fields")).toObject();
        // The key's presence decides, not its content: an empty mask is still a mask and differs
        // from sending none, which replaces the whole document.
        if (json.contains(QStringLiteral("updateMask"))) {
            QStringList mask;
            for (const QJsonValue& path : json.value(QStringLiteral("updateMask")).toObject().value(QStringLiteral("fieldPaths")).toArray())
                mask.append(path.toString());
            write.mask = mask;
        }
        write.transforms = transformsOf(json.value(QStringLiteral("updateTransforms")).toArray());
    } else {
        throw EmulatorError(400, QStringLiteral("Unsupported write."), QStringLiteral("INVALID_ARGUMENT"));
    }
    // Read for deletes as well as updates. Without "currentDocument" the object is empty and the
    // write stays unconditional.
    const QJsonObject precondition = json.value(QStringLiteral("currentDocument")).toObject();
    if (precondition.contains(QStringLiteral("exists")) && precondition.contains(QStringLiteral("updateTime")))
        throw EmulatorError(400, QStringLiteral("A precondition names both existence and an update time."),
                            QStringLiteral("INVALID_ARGUMENT"));
    if (precondition.contains(QStringLiteral("exists")))
        write.exists = precondition.value(QStringLiteral("exists")).toBool();
    if (precondition.contains(QStringLiteral("updateTime")))
        write.updateTime = precondition.value(QStringLiteral("updateTime")).toString();
    return write;
}

void preconditionFromQuery(const EmulatorRequest& request, Write& write)
{
    const QString exists = request.query.queryItemValue(QStringLiteral("currentDocument.exists"));
    // Decoded in full because a client may send the colons of the time as %3A, a form microsOf()
    // would not accept.
    const QString updateTime = request.query.queryItemValue(QStringLiteral("currentDocument.updateTime"), QUrl::FullyDecoded);
    if (!exists.isEmpty() && !updateTime.isEmpty())
        throw EmulatorError(400, QStringLiteral("A precondition names both existence and an update time."),
                            QStringLiteral("INVALID_ARGUMENT"));
    if (!exists.isEmpty())
        write.exists = exists == QLatin1String("true");
    if (!updateTime.isEmpty())
        write.updateTime = updateTime;
}

} // namespace

// Writes without a token, past the access rules and size limits, into the project of the
// emulator's options. An existing document has its fields replaced whole.
void seedDocument(CloudEmulator& emu, const QString& collection, const QString& id, const QJsonObject& fields)
{
    if (!validSegment(collection) || !validSegment(id))
        throw EmulatorError(400, QStringLiteral("Invalid document path."), QStringLiteral("INVALID_ARGUMENT"));
    const QString now = nowText();
    // A shared document has no owner; any other is its "userID"'s.
    const QString owner = accessOf(collection) == Access::shared ? QString() : ownerOf(fields);
    // `now` is passed as both times, but on a conflict only updateTime is taken from it, so
    // seeding a document again keeps its first createTime.
    emu.database().query(
        QStringLiteral("INSERT INTO documents (project, collection, id, fields, owner, createTime, updateTime) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (project, collection, id) DO UPDATE SET "
                       "fields = excluded.fields, owner = excluded.owner, updateTime = excluded.updateTime"),
        {emu.options().projectId, collection, id, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)),
         owner, now, now});
}

// Runs on for the life of the process; to time one stretch of work, take the difference of two
// readings.
qint64 documentRoutesHandlingNanos()
{
    return g_handlingNanos.load();
}

qint64 documentRoutesWrites()
{
    return g_writes.load();
}

// Handlers capture the emulator by reference and are stored in that same emulator, so they do not
// outlive it.
void installDocumentRoutes(CloudEmulator& emu)
{
    // Safe to repeat on an existing data file because of IF NOT EXISTS. SQLite uses an index on an
    // expression only when the query contains the same expression, so the index and runQuery both
    // take it from userIDColumn.
    emu.database().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS documents (project TEXT NOT NULL, collection TEXT NOT NULL, id TEXT NOT NULL, "
        "fields TEXT NOT NULL, owner TEXT NOT NULL, createTime TEXT NOT NULL, updateTime TEXT NOT NULL, "
        "PRIMARY KEY (project, collection, id));"
        "CREATE INDEX IF NOT EXISTS documents_owner ON documents (project, collection, owner);"
        "CREATE INDEX IF NOT EXISTS documents_user ON documents (project, collection, ") + userIDColumn
        + QStringLiteral(", id);"));

    // Shared documents that an account wrote before the rules kept them from it.
    for (const QString& collection : sharedCollections)
        emu.database().query(QStringLiteral("DELETE FROM documents WHERE collection = ? AND owner <> ''"), {collection});

    const QString documentPattern = root + QStringLiteral("/([^/]+)/([^/]+)");

    // ListDocuments: a collection's documents in id order, a page at a time.
    // Only a shared collection may be listed: an unfiltered listing cannot be
    // shown to hold only the caller's documents, so the rules refuse it.
    emu.addRoute(QStringLiteral("GET"), root + QStringLiteral("/([^/]+)"), [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            // The uid itself is not needed; the call is here to refuse a caller without a valid
            // token.
            uidOf(emu, request, project);
            const QString collection = request.match.captured(2);
            if (!validSegment(collection))
                throw EmulatorError(400, QStringLiteral("Invalid collection."), QStringLiteral("INVALID_ARGUMENT"));
            if (accessOf(collection) != Access::shared)
                denied();
            // No page size, 0 or more than 300 all mean 300, while a negative number or other text
            // is an error.
            constexpr int maximumPage = 300;
            int pageSize = maximumPage;
            if (request.query.hasQueryItem(QStringLiteral("pageSize"))) {
                bool ok = false;
                pageSize = request.query.queryItemValue(QStringLiteral("pageSize")).toInt(&ok);
                if (!ok || pageSize < 0)
                    throw EmulatorError(400, QStringLiteral("Invalid page size."), QStringLiteral("INVALID_ARGUMENT"));
                if (pageSize == 0 || pageSize > maximumPage)
                    pageSize = maximumPage;
            }
            // Stays empty for the first page. Ids are never empty, so "id > ''" then lets every
            // document of the collection through.
            QString after;
            const QString token = request.query.queryItemValue(QStringLiteral("pageToken"));
            if (!token.isEmpty()) {
                // The token is the last id of the page before, in URL-safe base64. Since it names
                // a position and not an offset, documents added or deleted between two pages do
                // not shift the next one.
                const auto decoded = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::Base64UrlEncoding
                                                                       | QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    throw EmulatorError(400, QStringLiteral("Invalid page token."), QStringLiteral("INVALID_ARGUMENT"));
                after = QString::fromUtf8(*decoded);
            }
            // Asks for one row more than the page holds; its arrival shows that another page
            // follows, without a count.
            const auto rows = emu.database().query(
                QStringLiteral("SELECT id, fields, owner, createTime, updateTime FROM documents WHERE project = ? AND "
                               "collection = ? AND id > ? ORDER BY id LIMIT ?"),
                {project, collection, after, pageSize + 1});
            QJsonArray documents;
            QJsonObject reply;
            for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
                // Only reached when the extra row came. The token is made from the row before it,
                // the last one sent, and the extra row opens the next page.
                if (i == pageSize) {
                    reply.insert(QStringLiteral("nextPageToken"),
                                 QString::fromLatin1(rows[size_t(i - 1)][0].toString().toUtf8().toBase64(
                                     QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
                    break;
                }
                const auto& row = rows[size_t(i)];
                Stored stored{Json::parseDocument(row[1].toByteArray()).object(), row[2].toString(), row[3].toString(),
                              row[4].toString()};
                documents.append(documentJson(project, {collection, row[0].toString()}, stored));
            }
            // An empty collection answers {} without a "documents" key.
            if (!documents.isEmpty())
                reply.insert(QStringLiteral("documents"), documents);
            return EmulatorResponse::json(reply);
        });
    });

    // The serving time so far, for a client that runs the emulator as its own program (admin token only).
    emu.addRoute(QStringLiteral("GET"), QStringLiteral("/emulator/v1/serving"), [&emu](const EmulatorRequest& request) {
        // The 64-bit totals go out as text, since a reader that keeps JSON numbers as doubles
        // loses digits above 2^53.
        emu.requireAdmin(request);
        return EmulatorResponse::json(
            QJsonObject{{QStringLiteral("servingNanos"), QString::number(emu.servingNanos())},
                        {QStringLiteral("routesNanos"), QString::number(documentRoutesHandlingNanos())},
                        {QStringLiteral("writes"), QString::number(documentRoutesWrites())},
                        {QStringLiteral("requests"), emu.requestCount()}});
    });

    // The emulator's own seeding of documents, past the rules (admin token only).
    emu.addRoute(QStringLiteral("PATCH"),
                 QStringLiteral(R"(/emulator/v1/projects/([^/]+)/databases/\(default\)/documents/([^/]+)/([^/]+))"),
                 [&emu](const EmulatorRequest& request) {
        emu.requireAdmin(request);
        // seedDocument() writes to the emulator's own project whatever the path says, so a path
        // with another project must be refused here or the document would land in the wrong one.
        if (request.match.captured(1) != emu.options().projectId)
            throw EmulatorError(404, QStringLiteral("This emulator serves project ") + emu.options().projectId,
                                QStringLiteral("NOT_FOUND"));
        seedDocument(emu, request.match.captured(2), request.match.captured(3),
                     request.json().value(QStringLiteral("fields")).toObject());
        return EmulatorResponse::json(QJsonObject());
    });

    emu.addRoute(QStringLiteral("GET"), documentPattern, [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            const Name name{request.match.captured(2), request.match.captured(3)};
            const std::optional<Stored> stored = load(emu, project, name);
            // A missing document of another user's id is theirs to know about.
            if (!stored && accessOf(name.collection) == Access::userKeyed && name.id != uid)
                denied();
            // Reached for shared and owned collections, and for the caller's own id in a
            // user-keyed one.
            if (!stored)
                throw EmulatorError(404, QStringLiteral("No document: ") + name.collection + QLatin1Char('/') + name.id,
                                    QStringLiteral("NOT_FOUND"));
            if (!mayRead(name, *stored, uid))
                denied();
            return EmulatorResponse::json(documentJson(project, name, *stored));
        });
    });

    emu.addRoute(QStringLiteral("PATCH"), documentPattern, [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            Write write;
            write.name = {request.match.captured(2), request.match.captured(3)};
            if (!validSegment(write.name.collection) || !validSegment(write.name.id))
                throw EmulatorError(400, QStringLiteral("Invalid document path."), QStringLiteral("INVALID_ARGUMENT"));
            write.fields = request.json().value(QStringLiteral("fields")).toObject();
            // The parameter is repeated once per path, hence allQueryItemValues(). Full decoding
            // restores backquotes and other characters that arrive percent-encoded, which
            // pathSegments() needs to see.
            const QStringList mask = request.query.allQueryItemValues(QStringLiteral("updateMask.fieldPaths"),
                                                                      QUrl::FullyDecoded);
            // A query string cannot tell an empty mask from none, so no paths means that the whole
            // document is replaced.
            if (!mask.isEmpty())
                write.mask = mask;
            preconditionFromQuery(request, write);
            const std::optional<Stored> stored = apply(emu, project, uid, write);
            // The result can be read unchecked: apply() gives none only for a delete, and this
            // write keeps the default kind, update.
            return EmulatorResponse::json(documentJson(project, write.name, *stored));
        });
    });

    emu.addRoute(QStringLiteral("DELETE"), documentPattern, [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            Write write;
            write.kind = Write::Kind::remove;
            write.name = {request.match.captured(2), request.match.captured(3)};
            preconditionFromQuery(request, write);
            apply(emu, project, uid, write);
            return EmulatorResponse::json(QJsonObject());
        });
    });

    emu.addRoute(QStringLiteral("POST"), root + QStringLiteral(":runQuery"), [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            const QJsonObject query = request.json().value(QStringLiteral("structuredQuery")).toObject();
            const QJsonArray from = query.value(QStringLiteral("from")).toArray();
            // Exactly one collection, without its descendants: the access check below judges a
            // single collection.
            if (from.size() != 1 || from[0].toObject().value(QStringLiteral("allDescendants")).toBool())
                throw EmulatorError(400, QStringLiteral("A query reads one collection."), QStringLiteral("INVALID_ARGUMENT"));
            const QString collection = from[0].toObject().value(QStringLiteral("collectionId")).toString();
            QList<Filter> filters;
            if (query.contains(QStringLiteral("where")))
                collectFilters(query.value(QStringLiteral("where")).toObject(), filters);
            // The filter on "userID" counts towards the limit too.
            if (filters.size() > maximumFilters)
                throw EmulatorError(400, QStringLiteral("A query takes at most %1 filters.").arg(maximumFilters),
                                    QStringLiteral("INVALID_ARGUMENT"));
            // The rules let a query through only when it asks for the caller's own documents.
            const QJsonValue own = QJsonObject{{QStringLiteral("stringValue"), uid}};
            // One such filter is enough because the list is a pure AND: further filters can only
            // narrow the result. The whole value is compared, so a "userID" of another type does
            // not pass.
            const bool ownOnly = std::any_of(filters.cbegin(), filters.cend(), [&](const Filter& filter) {
                return filter.field == QLatin1String("userID") && filter.value == own;
            });
            // The shared service keys may be read by every signed-in user (and written by none).
            const bool shared = accessOf(collection) == Access::shared;
            if (!ownOnly && !shared)
                denied();
            // The owner's documents through the index on "userID", in id order;
            // the stored text goes out as it is, read only for further filters.
            QList<Filter> rest = filters;
            // The SQL already applies this filter for private collections, and dropping it often
            // leaves `rest` empty, which saves parsing the rows. For a shared collection the SQL
            // does not apply it, so it stays.
            if (!shared)
                rest.removeOne(Filter{QStringLiteral("userID"), own});
            const QString columns = QStringLiteral("SELECT id, CAST(fields AS BLOB), createTime, updateTime FROM documents ");
            // Private rows must match on both the "userID" text and the owner column; shared ones
            // are selected by collection alone.
            const auto rows = shared
                ? emu.database().query(columns + QStringLiteral("WHERE project = ? AND collection = ? ORDER BY id"),
                                       {project, collection})
                : emu.database().query(columns + QStringLiteral("WHERE project = ? AND collection = ? AND ") + userIDColumn
                                           + QStringLiteral(" = ? AND owner = ? ORDER BY id"),
                                       {project, collection, uid, uid});
            const QByteArray readTime = jsonString(nowText());
            const QByteArray prefix = "{\"document\":{\"name\":";
            const QByteArray namePrefix = documentsRoot(project).toUtf8() + '/' + collection.toUtf8() + '/';
            QByteArray body = "[";
            bool any = false;
            for (const auto& row : rows) {
                const QByteArray fields = row[1].toByteArray();
                // The fields are parsed only when filters are left over; otherwise the row goes
                // out unread.
                if (!rest.isEmpty()) {
                    const QJsonObject parsed = Json::parseDocument(fields).object();
                    const bool matches = std::all_of(rest.cbegin(), rest.cend(), [&](const Filter& filter) {
                        // A document that lacks the field does not match, whatever value is asked
                        // for.
                        return parsed.contains(filter.field) && canonical(parsed.value(filter.field)) == filter.value;
                    });
                    if (!matches)
                        continue;
                }
                // Rows may be skipped by the filters, so the comma depends on whether one was
                // written, not on the row's index.
                if (any)
                    body += ',';
                any = true;
                body += prefix;
                body += jsonString(QString::fromUtf8(namePrefix) + row[0].toString());
                body += ",\"fields\":";
                // Inserted without quoting because the column already holds compact JSON; the name
                // and the times are plain text and go through jsonString().
                body += fields;
                body += ",\"createTime\":";
                body += jsonString(row[2].toString());
                body += ",\"updateTime\":";
                body += jsonString(row[3].toString());
                body += "},\"readTime\":";
                body += readTime;
                body += '}';
            }
            // No match still gives one element that holds just the read time, not an empty array.
            if (!any)
                body += "{\"readTime\":" + readTime + '}';
            body += ']';
            return EmulatorResponse{200, body, "application/json"};
        });
    });

    emu.addRoute(QStringLiteral("POST"), root + QStringLiteral(":batchGet"), [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            // Taken once, so the entries of the reply share one read time.
            const QString readTime = nowText();
            QJsonArray results;
            for (const QJsonValue& value : request.json().value(QStringLiteral("documents")).toArray()) {
                const Name name = parseName(project, value.toString());
                const std::optional<Stored> stored = load(emu, project, name);
                // One document the caller may not read refuses the whole batch; a missing one is
                // only reported as missing, unless it is user-keyed under another user's id.
                if (stored && !mayRead(name, *stored, uid))
                    denied();
                if (!stored && accessOf(name.collection) == Access::userKeyed && name.id != uid)
                    denied();
                if (stored)
                    results.append(QJsonObject{{QStringLiteral("found"), documentJson(project, name, *stored)},
                                               {QStringLiteral("readTime"), readTime}});
                else
                    results.append(QJsonObject{{QStringLiteral("missing"), value.toString()},
                                               {QStringLiteral("readTime"), readTime}});
            }
            return rawJson(results);
        });
    });

    emu.addRoute(QStringLiteral("POST"), root + QStringLiteral(":commit"), [&emu](const EmulatorRequest& request) {
        return timed([&] {
            const QString project = request.match.captured(1);
            const QString uid = uidOf(emu, request, project);
            // The writes are parsed before the savepoint is opened, so a malformed one ends the
            // request before the database is touched.
            QList<Write> writes;
            for (const QJsonValue& value : request.json().value(QStringLiteral("writes")).toArray())
                writes.append(writeFromCommit(project, value.toObject()));
            // All or nothing, as a commit is.
            emu.database().exec(QStringLiteral("SAVEPOINT commit_writes"));
            QJsonArray results;
            try {
                // Writes run in the order sent, and apply() loads the row afresh each time, so a
                // later write sees what an earlier one in the same commit stored.
                for (const Write& write : writes) {
                    QJsonArray transformResults;
                    const std::optional<Stored> stored = apply(emu, project, uid, write, &transformResults);
                    // A delete leaves no stored document to take a time from, so it gets a fresh
                    // one.
                    QJsonObject result{{QStringLiteral("updateTime"), stored ? stored->updateTime : nowText()}};
                    if (!write.transforms.isEmpty())
                        result.insert(QStringLiteral("transformResults"), transformResults);
                    results.append(result);
                }
                emu.database().exec(QStringLiteral("RELEASE commit_writes"));
            } catch (...) {
                // ROLLBACK TO undoes the writes but leaves the savepoint open; the RELEASE after
                // it closes it, or it would stay open for the requests that follow.
                emu.database().exec(QStringLiteral("ROLLBACK TO commit_writes; RELEASE commit_writes"));
                // Passes the first failure on unchanged, so the client gets the refused write's
                // own status and message.
                throw;
            }
            // nowText() never repeats or goes back, so the commit time is later than the update
            // times in the results.
            return EmulatorResponse::json(
                QJsonObject{{QStringLiteral("writeResults"), results}, {QStringLiteral("commitTime"), nowText()}});
        });
    });
}
