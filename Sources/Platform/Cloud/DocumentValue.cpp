/*
 * Converts typed document fields to and from the database's REST JSON, and reads and edits them by
 * dotted field path. Incoming JSON goes from documentFromRest through documentNamed and
 * fieldsFromRest into the recursive FieldValue::fromRest, and malformed input leaves as a
 * DocumentDecodingError through one helper. Outgoing fields have two writers, one that builds
 * QJsonObject trees and one that appends JSON bytes directly; both use the same wire shapes, so a
 * new kind of value has to be added to both, to the reader and to the comparison. leafPaths
 * produces the quoted paths that fieldAt, topSegment and applyMask take apart again. The functions
 * keep no state between calls.
 */
#include "Platform/Cloud/DocumentValue.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>
#include <utility>

namespace cloud {

namespace {

// Nesting deeper than this is refused (the database itself allows 20 levels).
constexpr int kMaxDepth = 32;

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end of its year and the month
    // arithmetic below needs no leap case. January and February therefore belong to the year
    // before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The shift by 399 makes the division round down for
    // negative years, which keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The term (153 * month + 2) / 5 gives the days before a month counted from March as 0,
    // following the 31 and 30 day pattern. January is month 10, so 1 January gets (1530 + 2) / 5 +
    // 1 - 1 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 in this count. That date has era 4, yoe 369 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras; the two must
// keep the same epoch shift or times will not survive a round trip.
void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year does not spill into the next one. For day 135080 this is (135080 - 92 + 3 - 0) / 365 =
    // 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Undoes the month formula of daysFromCivil: day 306 gives (1530 + 2) / 153 = 10, which is
    // January, and the next line gives day 306 - 306 + 1 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // January and February were counted with the year before, so the calendar year is one more.
    y += m <= 2;
}

// Being noreturn, it lets a caller end a branch without a return value, as fromRest does on its
// last line.
[[noreturn]] void fail(const QString& message)
{
    throw DocumentDecodingError(message);
}

// Decides whether a name can stand in a field path without backticks. The letters are compared as
// ASCII ranges, so an accented letter makes a name need quoting, as do a dot, a space, a leading
// digit and an empty name.
bool isPlainIdentifier(const QString& name)
{
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// Makes a name safe to join with dots: a field called a.b becomes `a.b` in backticks and stays one
// segment. pathSegments undoes it.
QString quotedSegment(const QString& name)
{
    if (isPlainIdentifier(name))
        return name;
    QString escaped = name;
    // Backslashes are doubled first; the other way round, the backslashes added before backticks
    // would be doubled too and the name would not read back.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
    return u'`' + escaped + u'`';
}

// The segments of a dotted field path, backtick quoting undone.
QStringList pathSegments(const QString& path)
{
    // Walks the text once with a flag for being inside backticks, where dots are plain characters.
    // The path a.`b.c` gives the two segments a and b.c.
    QStringList segments;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, whatever it is. A
            // backslash that ends the text has nothing to escape and is kept as a character.
            if (c == u'\\' && i + 1 < path.size())
                current += path.at(++i);
            else if (c == u'`')
                quoted = false;
            else
                current += c;
        } else if (c == u'`') {
            quoted = true;
        } else if (c == u'.') {
            segments.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last segment has no dot after it, so it is added here. An empty path thus gives one
    // empty segment and the list is never empty, which topSegment relies on.
    segments.append(current);
    return segments;
}

// Descends into maps that hold something and lists everything else as a leaf, arrays included. An
// empty map counts as a leaf too, otherwise it would appear in no path and be lost from a mask:
// {a: {b: 1, c: {}}} gives a.b and a.c.
void collectLeaves(const FieldMap& fields, const QString& prefix, QStringList& out)
{
    for (const auto& [name, value] : fields) {
        const QString path = prefix.isEmpty() ? quotedSegment(name) : prefix + u'.' + quotedSegment(name);
        if (value.type() == FieldValue::Type::map && !value.mapValue().empty())
            collectLeaves(value.mapValue(), path, out);
        else
            out.append(path);
    }
}

// Follows the segments down through nested maps. The result points into `fields` and lasts as long
// as that entry does. A missing name, or a value on the way that is not a map, gives nullptr,
// while a field that holds the null value gives a pointer to it; applyMask depends on that
// difference.
const FieldValue* lookup(const FieldMap& fields, const QStringList& segments)
{
    const FieldMap* level = &fields;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto found = level->find(segments.at(i));
        if (found == level->end())
            return nullptr;
        if (i + 1 == segments.size())
            return &found->second;
        if (found->second.type() != FieldValue::Type::map)
            return nullptr;
        level = &found->second.mapValue();
    }
    return nullptr;
}

} // namespace

QString Timestamp::toText() const
{
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. Borrowing a day
    // fixes it: -1 second becomes day -1 and 86399 seconds, written as 1969-12-31T23:59:59.
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    qint64 y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    // The fraction is padded to nine digits, so 5 nanoseconds come out as .000000005 and not as
    // .5.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'))
        .arg(nanos, 9, 10, QLatin1Char('0'));
}

Timestamp Timestamp::fromText(const QString& text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction of 1 to 9 digits](Z|+HH:MM|-HH:MM), read by hand:
    // cheaper than a pattern, and safe to call from several threads.
    const qsizetype size = text.size();
    // The cursor that both lambdas below move forward. Each checks it against the end before it
    // reads, so text that is cut short fails instead of being read past its end.
    qsizetype at = 0;
    // Takes exactly that many ASCII digits; a sign, a space or a digit of another script fails.
    auto number = [&](int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i, ++at) {
            if (at >= size || text[at].unicode() < '0' || text[at].unicode() > '9')
                fail(QStringLiteral("A timestamp is not RFC 3339 text."));
            value = value * 10 + (text[at].unicode() - '0');
        }
        return value;
    };
    auto take = [&](char16_t expected) {
        if (at >= size || text[at].unicode() != expected)
            fail(QStringLiteral("A timestamp is not RFC 3339 text."));
        ++at;
    };
    const int year = number(4);
    take(u'-');
    const unsigned month = static_cast<unsigned>(number(2));
    take(u'-');
    const unsigned day = static_cast<unsigned>(number(2));
    if (at >= size || (text[at] != u'T' && text[at] != u't'))
        fail(QStringLiteral("A timestamp is not RFC 3339 text."));
    ++at;
    const int hour = number(2);
    take(u':');
    const int minute = number(2);
    take(u':');
    const int second = number(2);
    qint32 nanos = 0;
    if (at < size && text[at] == u'.') {
        ++at;
        int digits = 0;
        // Stops after nine digits. A tenth stays under the cursor, where it is neither Z nor a
        // sign, and so the text is refused rather than rounded.
        while (at < size && digits < 9 && text[at].unicode() >= '0' && text[at].unicode() <= '9') {
            nanos = nanos * 10 + (text[at].unicode() - '0');
            ++digits;
            ++at;
        }
        if (digits == 0)
            fail(QStringLiteral("A timestamp is not RFC 3339 text."));
        // Scales a short fraction to nanoseconds: .5 reads as 5 and is multiplied by ten eight
        // times, giving 500000000.
        for (int i = digits; i < 9; ++i)
            nanos *= 10;
    }
    qint64 offset = 0;
    if (at < size && (text[at] == u'Z' || text[at] == u'z')) {
        ++at;
    } else if (at < size && (text[at] == u'+' || text[at] == u'-')) {
        const bool behind = text[at] == u'-';
        ++at;
        const int oh = number(2);
        take(u':');
        const int om = number(2);
        if (oh > 23 || om > 59)
            fail(QStringLiteral("A timestamp's offset is out of range."));
        // Seconds the written time is ahead of UTC, negative when it is behind; it is subtracted
        // at the end. 12:00:00+02:00 has the offset 7200 and becomes 10:00:00 UTC.
        offset = (oh * 3600 + om * 60) * (behind ? -1 : 1);
    } else {
        fail(QStringLiteral("A timestamp is not RFC 3339 text."));
    }
    // Anything left after the zone makes the whole text invalid.
    if (at != size)
        fail(QStringLiteral("A timestamp is not RFC 3339 text."));
    // February gets 29 here and the leap year is checked separately below.
    static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it is used as an index into monthDays, so the order of these
    // conditions matters. A second of 60 is refused, so a leap second does not decode.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59
        || second > 59)
        fail(QStringLiteral("A timestamp is out of range."));
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        fail(QStringLiteral("A timestamp is out of range."));
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return Timestamp{seconds, nanos};
}

// This and the factories that follow set the type together with the one member that belongs to it.
// Comparison and the writers look at the type first and then at that member alone, so the two must
// be set as a pair.
FieldValue FieldValue::fromBool(bool value)
{
    FieldValue v;
    v.m_type = Type::boolean;
    v.m_bool = value;
    return v;
}

FieldValue FieldValue::fromInteger(qint64 value)
{
    FieldValue v;
    v.m_type = Type::integer;
    v.m_integer = value;
    return v;
}

FieldValue FieldValue::fromDouble(double value)
{
    FieldValue v;
    v.m_type = Type::real;
    v.m_double = value;
    return v;
}

FieldValue FieldValue::fromText(QString value)
{
    FieldValue v;
    v.m_type = Type::text;
    v.m_text = std::move(value);
    return v;
}

FieldValue FieldValue::fromTimestamp(Timestamp value)
{
    FieldValue v;
    v.m_type = Type::timestamp;
    v.m_timestamp = value;
    return v;
}

FieldValue FieldValue::fromArray(std::vector<FieldValue> values)
{
    FieldValue v;
    v.m_type = Type::array;
    v.m_array = std::move(values);
    return v;
}

FieldValue FieldValue::fromMap(FieldMap fields)
{
    FieldValue v;
    v.m_type = Type::map;
    v.m_map = std::move(fields);
    return v;
}

// Values of different types are unequal even when the numbers match: integer 1 is not double 1.0.
// Arrays and maps compare their elements through this same operator, so its rule for NaN holds
// inside them as well.
bool FieldValue::operator==(const FieldValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::null:
        return true;
    case Type::boolean:
        return m_bool == other.m_bool;
    case Type::integer:
        return m_integer == other.m_integer;
    case Type::real:
        // NaN equals NaN here: a document that holds one is unchanged by a read.
        return m_double == other.m_double || (std::isnan(m_double) && std::isnan(other.m_double));
    case Type::text:
        return m_text == other.m_text;
    case Type::timestamp:
        return m_timestamp == other.m_timestamp;
    case Type::array:
        return m_array == other.m_array;
    case Type::map:
        return m_map == other.m_map;
    }
    return false;
}

QJsonObject FieldValue::toRest() const
{
    switch (m_type) {
    case Type::null:
        return {{QStringLiteral("nullValue"), QStringLiteral("NULL_VALUE")}};
    case Type::boolean:
        return {{QStringLiteral("booleanValue"), m_bool}};
    case Type::integer:
        // Sent as decimal text because a JSON number is commonly read as a double, which cannot
        // hold each integer above 2^53.
        return {{QStringLiteral("integerValue"), QString::number(m_integer)}};
    case Type::real:
        // JSON has no literals for NaN and the infinities, so they travel as the strings that
        // fromRest recognises.
        if (std::isnan(m_double))
            return {{QStringLiteral("doubleValue"), QStringLiteral("NaN")}};
        if (std::isinf(m_double))
            return {{QStringLiteral("doubleValue"), m_double > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
        return {{QStringLiteral("doubleValue"), m_double}};
    case Type::text:
        return {{QStringLiteral("stringValue"), m_text}};
    case Type::timestamp:
        return {{QStringLiteral("timestampValue"), m_timestamp.toText()}};
    case Type::array: {
        QJsonArray values;
        for (const FieldValue& value : m_array)
            values.append(value.toRest());
        return {{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}};
    }
    case Type::map:
        return {{QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fieldsToRest(m_map)}}}};
    }
    return {};
}

// Reads one value of the form {kind: content} and calls itself for the elements of arrays and maps
// with `depth` one higher. fieldsFromRest starts at 1, so nesting up to level 32 is read and level
// 33 throws, which bounds the recursion.
FieldValue FieldValue::fromRest(const QJsonValue& json, int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("A value is nested too deeply."));
    if (!json.isObject())
        fail(QStringLiteral("A value is not an object."));
    const QJsonObject object = json.toObject();
    // Checked before the first key is taken: an empty object has no first entry, and with two
    // kinds the choice between them would be arbitrary.
    if (object.size() != 1)
        fail(QStringLiteral("A value does not hold exactly one kind."));
    const QString kind = object.begin().key();
    const QJsonValue inner = object.begin().value();
    if (kind == QLatin1String("nullValue")) {
        // Both a JSON null and the text NULL_VALUE are accepted; other content is refused.
        if (!inner.isNull() && inner.toString() != QLatin1String("NULL_VALUE"))
            fail(QStringLiteral("A null value is malformed."));
        return FieldValue();
    }
    if (kind == QLatin1String("booleanValue")) {
        if (!inner.isBool())
            fail(QStringLiteral("A Boolean value is not a Boolean."));
        return fromBool(inner.toBool());
    }
    if (kind == QLatin1String("integerValue")) {
        if (inner.isString()) {
            bool ok = false;
            // The conversion reports failure for text that is not a number and for one outside 64
            // bits, so an overflow is refused and not wrapped.
            const qint64 value = inner.toString().toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("An integer value is not a 64-bit integer."));
            return fromInteger(value);
        }
        if (inner.isDouble()) {
            const double number = inner.toDouble();
            // Exactly representable integers only: 2^53 and beyond travel as text.
            if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
                fail(QStringLiteral("An integer value is not a 64-bit integer."));
            return fromInteger(static_cast<qint64>(number));
        }
        fail(QStringLiteral("An integer value is not a 64-bit integer."));
    }
    if (kind == QLatin1String("doubleValue")) {
        if (inner.isDouble())
            return fromDouble(inner.toDouble());
        if (inner.isString()) {
            const QString text = inner.toString();
            if (text == QLatin1String("NaN"))
                return fromDouble(std::numeric_limits<double>::quiet_NaN());
            if (text == QLatin1String("Infinity"))
                return fromDouble(std::numeric_limits<double>::infinity());
            if (text == QLatin1String("-Infinity"))
                return fromDouble(-std::numeric_limits<double>::infinity());
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (ok)
                return fromDouble(value);
        }
        fail(QStringLiteral("A double value is not a number."));
    }
    if (kind == QLatin1String("stringValue")) {
        if (!inner.isString())
            fail(QStringLiteral("A text value is not text."));
        return fromText(inner.toString());
    }
    if (kind == QLatin1String("timestampValue")) {
        // Two forms are read: RFC 3339 text, or an object with seconds and nanos. In the object a
        // missing part counts as zero.
        if (inner.isString())
            return fromTimestamp(Timestamp::fromText(inner.toString()));
        if (inner.isObject()) {
            const QJsonObject parts = inner.toObject();
            const QJsonValue seconds = parts.value(QStringLiteral("seconds"));
            const QJsonValue nanos = parts.value(QStringLiteral("nanos"));
            bool ok = true;
            // A part of the wrong type falls back to a number outside the accepted range, the
            // smallest 64-bit integer for seconds and -1 for nanos, so the single range check
            // below refuses it.
            const qint64 s = seconds.isString() ? seconds.toString().toLongLong(&ok)
                                                : (seconds.isUndefined() ? 0 : seconds.toInteger(std::numeric_limits<qint64>::min()));
            const qint64 n = nanos.isUndefined() ? 0 : nanos.toInteger(-1);
            // Years 1 to 9999, as the text form allows.
            if (!ok || s < -62135596800 || s > 253402300799 || n < 0 || n > 999999999)
                fail(QStringLiteral("A timestamp value is malformed."));
            return fromTimestamp(Timestamp{s, static_cast<qint32>(n)});
        }
        fail(QStringLiteral("A timestamp value is malformed."));
    }
    if (kind == QLatin1String("arrayValue")) {
        if (!inner.isObject())
            fail(QStringLiteral("An array value is malformed."));
        const QJsonValue values = inner.toObject().value(QStringLiteral("values"));
        // An array without the `values` key is an empty array, not an error; maps treat a missing
        // `fields` the same way.
        if (values.isUndefined())
            return fromArray({});
        if (!values.isArray())
            fail(QStringLiteral("An array value is malformed."));
        std::vector<FieldValue> items;
        const QJsonArray array = values.toArray();
        items.reserve(static_cast<size_t>(array.size()));
        for (const QJsonValue& item : array) {
            FieldValue value = fromRest(item, depth + 1);
            // Direct nesting is refused, but an array may hold a map that itself holds an array.
            if (value.type() == Type::array)
                fail(QStringLiteral("An array holds an array."));
            items.push_back(std::move(value));
        }
        return fromArray(std::move(items));
    }
    if (kind == QLatin1String("mapValue")) {
        if (!inner.isObject())
            fail(QStringLiteral("A map value is malformed."));
        const QJsonValue fields = inner.toObject().value(QStringLiteral("fields"));
        if (fields.isUndefined())
            return fromMap({});
        if (!fields.isObject())
            fail(QStringLiteral("A map value is malformed."));
        FieldMap map;
        const QJsonObject object = fields.toObject();
        // Keys are taken as raw names. Backtick quoting belongs to field paths and is not applied
        // to the names in a map.
        for (auto it = object.begin(); it != object.end(); ++it)
            map.emplace(it.key(), fromRest(it.value(), depth + 1));
        return fromMap(std::move(map));
    }
    // An unknown kind throws instead of being skipped, so a document is not read with a field
    // silently missing. The name comes from the input, so the message keeps at most 40 characters
    // of it.
    fail(QStringLiteral("A value of an unsupported kind: %1").arg(kind.left(40)));
}

QJsonObject fieldsToRest(const FieldMap& fields)
{
    QJsonObject object;
    for (const auto& [name, value] : fields)
        object.insert(name, value.toRest());
    return object;
}

namespace {

// Appends the text as a quoted JSON string. It scans UTF-8 bytes and copies the stretches between
// escaped characters in one go: for a"b it copies a, writes the escaped quote, and copies b after
// the loop.
void appendJsonText(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    qsizetype plain = 0; // start of the run not yet copied
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // The cast is needed where char is signed: bytes of multi-byte characters are 0x80 or more
        // and would otherwise be negative and be taken for control characters.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.constData() + plain, utf8.size() - plain);
    out += '"';
}

// Declared ahead because values and field maps call each other.
void appendFieldsJson(QByteArray& out, const FieldMap& fields);

// The byte counterpart of FieldValue::toRest, which avoids building a QJsonObject for each value.
// Its nested calls append to the same buffer, so each branch must close the braces it opened.
void appendValueJson(QByteArray& out, const FieldValue& value)
{
    switch (value.type()) {
    case FieldValue::Type::null:
        out += "{\"nullValue\":\"NULL_VALUE\"}";
        return;
    case FieldValue::Type::boolean:
        out += value.boolValue() ? "{\"booleanValue\":true}" : "{\"booleanValue\":false}";
        return;
    case FieldValue::Type::integer:
        out += "{\"integerValue\":\"";
        out += QByteArray::number(value.integerValue());
        out += "\"}";
        return;
    case FieldValue::Type::real: {
        const double d = value.doubleValue();
        out += "{\"doubleValue\":";
        if (std::isnan(d))
            out += "\"NaN\"";
        else if (std::isinf(d))
            out += d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        out += '}';
        return;
    }
    case FieldValue::Type::text:
        out += "{\"stringValue\":";
        appendJsonText(out, value.textValue());
        out += '}';
        return;
    case FieldValue::Type::timestamp:
        out += "{\"timestampValue\":\"";
        out += value.timestampValue().toText().toLatin1();
        out += "\"}";
        return;
    case FieldValue::Type::array: {
        out += "{\"arrayValue\":{\"values\":[";
        bool first = true;
        for (const FieldValue& element : value.arrayValue()) {
            // exchange gives the old flag and clears it, so the first element gets no comma and
            // each later one gets a comma before it.
            if (!std::exchange(first, false))
                out += ',';
            appendValueJson(out, element);
        }
        out += "]}}";
        return;
    }
    case FieldValue::Type::map:
        out += "{\"mapValue\":{\"fields\":";
        appendFieldsJson(out, value.mapValue());
        out += "}}";
        return;
    }
}

void appendFieldsJson(QByteArray& out, const FieldMap& fields)
{
    out += '{';
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!std::exchange(first, false))
            out += ',';
        appendJsonText(out, name);
        out += ':';
        appendValueJson(out, value);
    }
    out += '}';
}

} // namespace

// Gives the same JSON content as fieldsToRest, already as bytes. The reserve spares small
// documents repeated growth of the buffer; larger ones still grow it.
QByteArray fieldsToRestJson(const FieldMap& fields)
{
    QByteArray out;
    out.reserve(1024);
    appendFieldsJson(out, fields);
    return out;
}

// The result includes the surrounding quotes, so it can be placed in a JSON text as it is.
QByteArray jsonText(const QString& text)
{
    QByteArray out;
    appendJsonText(out, text);
    return out;
}

// A document without a `fields` key is one with no fields and gives an empty map, while a key that
// holds something other than an object, null included, throws.
FieldMap fieldsFromRest(const QJsonValue& json)
{
    if (json.isUndefined())
        return {};
    if (!json.isObject())
        fail(QStringLiteral("The fields of a document are not an object."));
    FieldMap fields;
    const QJsonObject object = json.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        fields.emplace(it.key(), FieldValue::fromRest(it.value(), 1));
    return fields;
}

// Splits a full resource name into collection and id and leaves the fields and update time for the
// caller to fill in.
Document documentNamed(const QString& name, const QString& documentsRoot)
{
    // The slash is part of the prefix, so a root that ends in documents does not match a name that
    // goes on as documents2/.
    const QString prefix = documentsRoot + u'/';
    if (!name.startsWith(prefix))
        fail(QStringLiteral("A document lies outside the database."));
    const QStringList segments = name.mid(prefix.size()).split(u'/');
    // Exactly two segments are accepted, so a name in a nested collection, such as a/b/c/d, is
    // refused.
    if (segments.size() != 2 || !isValidPathSegment(segments.at(0)) || !isValidPathSegment(segments.at(1)))
        fail(QStringLiteral("A document's name is not that of a top-level collection's document."));
    Document document;
    document.collection = segments.at(0);
    document.id = segments.at(1);
    return document;
}

Document documentFromRest(const QJsonValue& json, const QString& documentsRoot)
{
    if (!json.isObject())
        fail(QStringLiteral("A document is not an object."));
    const QJsonObject object = json.toObject();
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString())
        fail(QStringLiteral("A document has no name."));
    Document document = documentNamed(name.toString(), documentsRoot);
    document.fields = fieldsFromRest(object.value(QStringLiteral("fields")));
    // Kept as the server's text, without parsing. When it is missing or not text the member stays
    // as it was made and the document is still accepted.
    const QJsonValue updateTime = object.value(QStringLiteral("updateTime"));
    if (updateTime.isString())
        document.updateTime = updateTime.toString();
    return document;
}

// Names are quoted where needed, so the paths can be used as a mask and split again without losing
// a name that contains a dot.
QStringList leafPaths(const FieldMap& fields)
{
    QStringList paths;
    collectLeaves(fields, QString(), paths);
    return paths;
}

// The pointer refers into `fields` and must not be used after that entry is removed or the map is
// gone.
const FieldValue* fieldAt(const FieldMap& fields, const QString& path)
{
    return lookup(fields, pathSegments(path));
}

QString topSegment(const QString& path)
{
    return pathSegments(path).constFirst();
}

// Makes each masked path of `target` agree with `patch`: a value found there is copied in, one
// that is missing is removed. With target {a: {x: 1, y: 2}}, patch {a: {x: 5}} and the mask a.x,
// a.y the result is {a: {x: 5}}. Fields outside the mask stay as they are, unless a plain value
// has to give way to a map on the path.
void applyMask(FieldMap& target, const FieldMap& patch, const QStringList& mask)
{
    for (const QString& path : mask) {
        const QStringList segments = pathSegments(path);
        const FieldValue* value = lookup(patch, segments);
        FieldMap* level = &target;
        bool reached = true;
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            // For a removal, a missing parent means there is nothing to remove. Stopping here
            // keeps the lookup below from inserting an empty parent.
            if (!value && level->find(segments.at(i)) == level->end()) {
                reached = false;
                break;
            }
            // When a value is being written this inserts a missing parent, which the next check
            // turns into a map.
            FieldValue& next = (*level)[segments.at(i)];
            // A value that is not a map blocks the path. A removal leaves it alone, while a write
            // replaces it: a.b = 1 on {a: 7} gives {a: {b: 1}}.
            if (next.type() != FieldValue::Type::map) {
                if (!value) {
                    reached = false;
                    break;
                }
                next = FieldValue::fromMap({});
            }
            level = &next.mapValue();
        }
        if (!reached)
            continue;
        // A map at the path replaces the old one whole and is not merged with it. On removal,
        // erasing an absent name does nothing, and a parent left empty stays as an empty map.
        if (value)
            (*level)[segments.last()] = *value;
        else
            level->erase(segments.last());
    }
}

// Tells whether a text can be a collection name or a document id. A slash would split it into more
// segments. The length limit counts UTF-8 bytes and not characters, so 750 two-byte letters just
// fit.
bool isValidPathSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
        || segment.contains(u'/') || segment.toUtf8().size() > 1500)
        return false;
    // Refuses the ASCII control characters, with 0x7f among them; other Unicode characters pass.
    for (const QChar c : segment) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace cloud
