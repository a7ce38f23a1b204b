/*
 * Describes how often something repeats: a type, a periodicity and a list of days kept as text.
 * Rules are made from a start date, a weekday list, JSON or the compact text
 * "type|periodicity|days". toString() and fromString() are two halves of one format and must
 * change together. The raw names of types and weekdays serve that text, the JSON decoding and the
 * hashes, while title() and description() build the wording for display.
 */
#include "VelCore/Models/Recurrence.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <limits>
#include <VelCore/JsonDocument.h>

namespace {

// Indexed by the enumerator's integer value, as weekdayRaw is, so the order must follow the enum.
// These words are also what stored text and JSON are matched against, so changing one makes
// existing data unreadable.
const QString typeRaw[] = {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
                           QStringLiteral("yearly")};
const QString weekdayRaw[] = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                              QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                              QStringLiteral("Saturday")};

// An optional sign and one or more ASCII digits, within 64 bits; nothing else.
std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying, since signed overflow is undefined. The division rounds
        // toward zero, which makes the limit exact: at value -922337203685477580, digit 8 gives
        // the limit -922337203685477580 and passes, reaching the minimum, while digit 9 gives
        // -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 is accepted
        // only with a minus sign.
        if (value == minimum)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// Text that is not an integer comes back unchanged. The last two digits are checked because 11, 12
// and 13 break the pattern: 21 gives "21st" and 22 "22nd", but 11 gives "11th" and 112 "112th".
QString ordinal(const QString& day)
{
    const auto parsed = parseInteger(day);
    if (!parsed)
        return day;
    const qint64 n = *parsed;
    const qint64 last = n % 10;
    const qint64 lastTwo = n % 100;
    const char* suffix = "th";
    if (last == 1 && lastTwo != 11)
        suffix = "st";
    else if (last == 2 && lastTwo != 12)
        suffix = "nd";
    else if (last == 3 && lastTwo != 13)
        suffix = "rd";
    return QString::number(n) + QLatin1String(suffix);
}

// Days that the plain form cannot carry (an empty day, a comma) are written
// as a JSON array after a type marked with this suffix, which the plain
// reading rejects, so no plain text changes meaning.
constexpr QChar escapedMark = u'*';

bool needsEscaping(const QStringList& days)
{
    for (const auto& day : days)
        if (day.isEmpty() || day.contains(u','))
            return true;
    return false;
}

} // namespace

namespace RecurrenceTypes {

QString rawValue(RecurrenceType type)
{
    return typeRaw[static_cast<int>(type)];
}

// The match is exact and case-sensitive: "daily" is found, "Daily" is not.
std::optional<RecurrenceType> fromRawValue(QStringView raw)
{
    for (const auto type : allCases)
        if (typeRaw[static_cast<int>(type)] == raw)
            return type;
    return std::nullopt;
}

} // namespace RecurrenceTypes

namespace Weekdays {

QString rawValue(Weekday day)
{
    return weekdayRaw[static_cast<int>(day)];
}

std::optional<Weekday> fromRawValue(QStringView raw)
{
    for (const auto day : allCases)
        if (weekdayRaw[static_cast<int>(day)] == raw)
            return day;
    return std::nullopt;
}

QString abbreviation(Weekday day)
{
    // The macro only marks the words for translation; the lookup happens on each call, so the
    // result follows the translator installed at that moment.
    static const char* const keys[] = {
        QT_TRANSLATE_NOOP("Weekday", "Sun"), QT_TRANSLATE_NOOP("Weekday", "Mon"), QT_TRANSLATE_NOOP("Weekday", "Tue"),
        QT_TRANSLATE_NOOP("Weekday", "Wed"), QT_TRANSLATE_NOOP("Weekday", "Thu"), QT_TRANSLATE_NOOP("Weekday", "Fri"),
        QT_TRANSLATE_NOOP("Weekday", "Sat")};
    return QCoreApplication::translate("Weekday", keys[static_cast<int>(day)]);
}

} // namespace Weekdays

size_t qHash(RecurrenceType type, size_t seed) noexcept
{
    return qHash(RecurrenceTypes::rawValue(type), seed);
}

size_t qHash(Weekday day, size_t seed) noexcept
{
    return qHash(Weekdays::rawValue(day), seed);
}

RecurrenceType JsonCodec<RecurrenceType>::decode(const QJsonValue& json)
{
    const QString raw = JsonCodec<QString>::decode(json);
    if (const auto type = RecurrenceTypes::fromRawValue(raw))
        return *type;
    throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                        QStringLiteral("unknown recurrence type \"%1\"").arg(raw));
}

Weekday JsonCodec<Weekday>::decode(const QJsonValue& json)
{
    const QString raw = JsonCodec<QString>::decode(json);
    if (const auto day = Weekdays::fromRawValue(raw))
        return *day;
    throw DecodingError(DecodingError::Kind::dataCorrupted, QString(), QStringLiteral("unknown weekday \"%1\"").arg(raw));
}

// The zone decides which calendar day the instant falls on: 23:00 UTC on 31 March is already 1
// April at UTC+2, so a monthly rule there gets "1" and a yearly one "04-01".
Recurrence Recurrence::fromStartDate(RecurrenceType type, Date startDate, qint64 periodicity, const QTimeZone& zone)
{
    const QDateTime start = startDate.toQDateTime(zone);
    // A fixed English locale keeps the weekday names equal to weekdayRaw whatever the user's
    // language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QStringList days;
    switch (type) {
    case RecurrenceType::daily:
        break;
    case RecurrenceType::weekly:
        days << english.dayName(start.date().dayOfWeek(), QLocale::LongFormat);
        break;
    case RecurrenceType::monthly:
        days << QString::number(start.date().day());
        break;
    case RecurrenceType::yearly:
        days << english.toString(start.date(), QStringLiteral("MM-dd"));
        break;
    }
    return Recurrence(type, periodicity, days);
}

// Order and duplicates are kept as given, and an empty list makes a weekly rule without days.
Recurrence Recurrence::weekly(const QList<Weekday>& weekdays, qint64 periodicity)
{
    QStringList days;
    days.reserve(weekdays.size());
    for (const auto day : weekdays)
        days << Weekdays::rawValue(day);
    return Recurrence(RecurrenceType::weekly, periodicity, days);
}

QString Recurrence::title() const
{
    static const char* const singular[] = {"Every day", "Every week", "Every month", "Every year"};
    static const char* const plural[] = {" days", " weeks", " months", " years"};
    const int t = static_cast<int>(type);
    // Only 1 takes the singular; 0 and negative numbers also fall through to the plural, as in
    // "Every 0 days".
    if (periodicity == 1)
        return QLatin1String(singular[t]);
    return QStringLiteral("Every ") + QString::number(periodicity) + QLatin1String(plural[t]);
}

// A daily rule has no description even if it carries days. Monthly days "1" and "15" become "on
// the 1st, 15th"; weekly and yearly days are joined as stored.
std::optional<QString> Recurrence::description() const
{
    if (type == RecurrenceType::daily || days.isEmpty())
        return std::nullopt;
    if (type == RecurrenceType::monthly) {
        QStringList ordinals;
        ordinals.reserve(days.size());
        for (const auto& day : days)
            ordinals << ordinal(day);
        return QStringLiteral("on the ") + ordinals.join(QStringLiteral(", "));
    }
    return QStringLiteral("on ") + days.join(QStringLiteral(", "));
}

QString Recurrence::toString() const
{
    const QString head = RecurrenceTypes::rawValue(type);
    const QString count = QString::number(periodicity);
    // Days Monday and Friday with periodicity 2 give "weekly|2|Monday,Friday", while the single
    // day "a,b" gives "weekly*|2|["a,b"]". Without days the text ends in a bar, as in "daily|1|",
    // which fromString() accepts.
    if (needsEscaping(days)) {
        const QByteArray array = QJsonDocument(QJsonArray::fromStringList(days)).toJson(QJsonDocument::Compact);
        return head + escapedMark + u'|' + count + u'|' + QString::fromUtf8(array);
    }
    return head + u'|' + count + u'|' + days.join(u',');
}

std::optional<Recurrence> Recurrence::fromString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString& s = *text;

    // Cut two non-empty pieces at "|"; what follows the second piece's separator is the third.
    QStringView pieces[3];
    int count = 0;
    qsizetype pos = 0;
    bool endedBySeparator = false;
    // Empty pieces are skipped, so leading or doubled bars before the second piece do no harm.
    // Splitting stops after two pieces, which leaves bars inside the days untouched:
    // "weekly|1|a|b" has the third piece "a|b".
    while (count < 2 && pos < s.size()) {
        const qsizetype bar = s.indexOf(u'|', pos);
        const qsizetype end = bar < 0 ? s.size() : bar;
        if (end > pos)
            pieces[count++] = QStringView(s).mid(pos, end - pos);
        endedBySeparator = bar >= 0;
        pos = bar < 0 ? s.size() : bar + 1;
    }
    if (count == 2 && endedBySeparator && pos < s.size())
        pieces[count++] = QStringView(s).mid(pos);
    if (count < 2)
        return std::nullopt;

    QStringView typeText = pieces[0];
    const bool escaped = typeText.endsWith(escapedMark);
    if (escaped)
        typeText.chop(1);
    const auto type = RecurrenceTypes::fromRawValue(typeText);
    const auto periodicity = parseInteger(pieces[1]);
    if (!type || !periodicity)
        return std::nullopt;

    // The marked form is written only when there are days, so a mark without a third piece is
    // refused.
    if (count == 2) {
        // A rule without days of any type: the form toString() writes for it.
        if (escaped)
            return std::nullopt;
        return Recurrence(*type, *periodicity, {});
    }

    QStringList days;
    if (escaped) {
        QJsonParseError error;
        // Json::parseDocument keeps a U+FEFF inside a day, which Qt's own parser can drop.
        const QJsonDocument document = Json::parseDocument(pieces[2].toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return std::nullopt;
        // One element that is not a string rejects the whole rule instead of losing a day
        // silently.
        for (const auto& value : document.array()) {
            if (!value.isString())
                return std::nullopt;
            days << value.toString();
        }
    } else {
        for (const auto day : pieces[2].split(u',', Qt::SkipEmptyParts))
            days << day.toString();
    }
    return Recurrence(*type, *periodicity, days);
}

QJsonValue Recurrence::toJson() const
{
    return VelCoreFields::encode(*this);
}

Recurrence Recurrence::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<Recurrence>(json);
}

// Out of line, as the hash is: the tuples of all the fields are built here only.
bool Recurrence::operator==(const Recurrence& other) const
{
    return velFields() == other.velFields();
}

size_t qHash(const Recurrence& recurrence, size_t seed) noexcept
{
    return VelCoreFields::hashOf(recurrence, seed);
}
