/*
 * Reads iCalendar bytes into events, expands their repeats within a time window, and carries text
 * through libical without losing outer spaces or carriage returns. Item::parseAll checks the
 * bytes, lets libical parse them, has Reader resolve times and zones, and groups components by UID
 * into a master and its overrides. The libical tree is then freed; items keep plain values, rule
 * texts and a shared OwnZones that their times point into. Item::occurrences gathers the original
 * starts of a series, removes excluded and overridden ones, applies moves and builds the spans.
 * Walks over rules are bounded, and a caller can learn that a result was cut short.
 */
#include "Platform/Calendar/IcsItem.h"

#include "Platform/Calendar/SystemEvent.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

namespace Ics {
namespace {

// Frees a component with its children, so pointers taken from a tree end with its root.
struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A null pointer, which libical gives for a missing value, becomes a null string.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Reads the first property of the kind. A property that is present but empty gives an empty
// string, not nullopt.
std::optional<QString> optionalText(icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    // The qualified name is needed: the overload for char pointers in this unnamed namespace hides
    // the one that takes a property.
    return Ics::text(property);
}

std::optional<QString> optionalUri(icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    const char* value = property ? icalproperty_get_value_as_string(property) : nullptr;
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// Guards the conversions that follow from fields that form no real date, such as 30 February. The
// month is tested before it is used to ask for the length of the month. Second 60 passes as a leap
// second; hour 24 does not.
bool plausible(const icaltimetype& t)
{
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1)
        return false;
    if (t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    if (t.is_date)
        return true;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60;
}

// A VTIMEZONE that libical can expand at a bounded cost: few parts, yearly rules.
bool zoneIsTame(icalcomponent* vtimezone)
{
    int parts = 0;
    // A refused zone is not expanded at all: Reader then tries Qt's zones and at last local time.
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        if (++parts > 64)
            return false;
        // A part's start is the point its rules are expanded from, so a part without one is of no
        // use.
        if (!icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY))
            return false;
        for (icalproperty* rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); rule;
             rule = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype r = icalproperty_get_rrule(rule);
            if (r.freq != ICAL_YEARLY_RECURRENCE || r.interval != 1)
                return false;
        }
        int rdates = 0;
        for (icalproperty* rdate = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY); rdate;
             rdate = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY))
            if (++rdates > 1000)
                return false;
    }
    // A zone without parts names no offset and is refused too.
    return parts > 0;
}

// An absent PARTSTAT and a value without a counterpart here both give unknown.
int participantStatus(icalproperty* property)
{
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER);
    if (!parameter)
        return SystemParticipantStatus::unknown;
    switch (icalparameter_get_partstat(parameter)) {
    case ICAL_PARTSTAT_NEEDSACTION: return SystemParticipantStatus::pending;
    case ICAL_PARTSTAT_ACCEPTED: return SystemParticipantStatus::accepted;
    case ICAL_PARTSTAT_DECLINED: return SystemParticipantStatus::declined;
    case ICAL_PARTSTAT_TENTATIVE: return SystemParticipantStatus::tentative;
    case ICAL_PARTSTAT_DELEGATED: return SystemParticipantStatus::delegated;
    case ICAL_PARTSTAT_COMPLETED: return SystemParticipantStatus::completed;
    case ICAL_PARTSTAT_INPROCESS: return SystemParticipantStatus::inProcess;
    default: return SystemParticipantStatus::unknown;
    }
}

// The address is kept as the whole URL, scheme included. The name comes from the CN parameter and
// stays unset without one.
SystemParticipant participant(icalproperty* property)
{
    SystemParticipant result;
    const QString address = text(icalproperty_get_value_as_string(property));
    if (!address.isEmpty())
        result.url = QUrl(address);
    if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
        if (const char* name = icalparameter_get_cn(cn))
            result.name = QString::fromUtf8(name);
    result.participantStatus = participantStatus(property);
    return result;
}

// Makes the app's simple form of a rule: frequency, interval, end and weekdays. Other BY parts are
// dropped, which does not change the occurrences, since those are expanded from the rule's text.
// toDate turns the end of the rule into an instant in the form of the series.
std::optional<SystemRecurrenceRule> systemRule(const icalrecurrencetype& r, const std::function<Date(const icaltimetype&)>& toDate)
{
    SystemRecurrenceRule rule;
    switch (r.freq) {
    case ICAL_DAILY_RECURRENCE: rule.frequency = SystemRecurrenceFrequency::daily; break;
    case ICAL_WEEKLY_RECURRENCE: rule.frequency = SystemRecurrenceFrequency::weekly; break;
    case ICAL_MONTHLY_RECURRENCE: rule.frequency = SystemRecurrenceFrequency::monthly; break;
    case ICAL_YEARLY_RECURRENCE: rule.frequency = SystemRecurrenceFrequency::yearly; break;
    default: return std::nullopt; // finer than a day: the app has no form for it
    }
    rule.interval = std::max<short>(r.interval, 1);
    // An end date wins over a count. One that is no real date is passed over, so the count
    // applies, or no end at all.
    if (!icaltime_is_null_time(r.until) && plausible(r.until))
        rule.recurrenceEnd = SystemRecurrenceEnd{toDate(r.until), 0};
    else if (r.count > 0)
        rule.recurrenceEnd = SystemRecurrenceEnd{std::nullopt, r.count};
    QList<int> days;
    // The array ends at the ICAL_RECURRENCE_ARRAY_MAX mark or at its full size. A numbered weekday
    // loses its number: 2MO, the second Monday, gives just 2 for Monday.
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int day = icalrecurrencetype_day_day_of_week(r.by_day[i]); // 1 = Sunday
        if (day >= 1 && day <= 7)
            days << day;
    }
    if (!days.isEmpty())
        rule.daysOfTheWeek = days;
    return rule;
}

// A date or a floating time gets no zone. Neither does a time whose zone only Qt knows, as its
// icalZone is null; libical then works on its bare wall clock.
icaltimetype toIcal(const WallTime& w)
{
    icaltimetype t = icaltime_null_time();
    t.year = w.year;
    t.month = w.month;
    t.day = w.day;
    t.is_date = w.isDate() ? 1 : 0;
    if (!w.isDate()) {
        t.hour = w.hour;
        t.minute = w.minute;
        t.second = w.second;
    }
    if (w.kind == WallTime::Kind::utc)
        t.zone = icaltimezone_get_utc_timezone();
    else if (w.kind == WallTime::Kind::zoned)
        t.zone = w.icalZone;
    return t;
}

// Takes the date and clock of t but the kind and zones of form, ignoring any zone in t. This
// brings the times a rule yields into the form of its series; for an all-day form the clock is
// zeroed.
WallTime withFields(WallTime form, const icaltimetype& t)
{
    form.year = t.year;
    form.month = t.month;
    form.day = t.day;
    form.hour = form.isDate() ? 0 : t.hour;
    form.minute = form.isDate() ? 0 : t.minute;
    form.second = form.isDate() ? 0 : t.second;
    return form;
}

QDate dateOf(const WallTime& w)
{
    return QDate(w.year, w.month, w.day);
}

// Turns a wall time into an instant. Dates start at local midnight and floating times are read in
// the local zone, so both move with the zone given: 09:00 floating is 07:00 UTC in a zone two
// hours ahead.
Date instantIn(const WallTime& w, const QTimeZone& localZone)
{
    const QDate date(w.year, w.month, w.day);
    switch (w.kind) {
    case WallTime::Kind::date:
        return Date::fromQDateTime(QDateTime(date, QTime(0, 0), localZone));
    case WallTime::Kind::floating:
        return Date::fromQDateTime(QDateTime(date, QTime(w.hour, w.minute, w.second), localZone));
    case WallTime::Kind::utc:
        return Date::fromQDateTime(QDateTime(date, QTime(w.hour, w.minute, w.second), QTimeZone::utc()));
    case WallTime::Kind::zoned:
        if (w.icalZone) {
            icaltimetype t = toIcal(w);
            // The zone goes in as an argument instead, and the fields must stand as bare wall time
            // for it.
            t.zone = nullptr;
            return Date::fromUnix(double(icaltime_as_timet_with_zone(t, w.icalZone)));
        }
        return Date::fromQDateTime(QDateTime(date, QTime(w.hour, w.minute, w.second), w.qtZone));
    }
    return Date();
}


// Marks that stand in libical's tree for what its parser trims (spaces and
// tabs around a text value) and its writer drops (CR). Control characters
// are no iCalendar text, so the marks never stand for themselves.
constexpr char crMark = '\x01';
constexpr char spaceMark = '\x02';
constexpr char tabMark = '\x03';

bool isMark(char c)
{
    return c == crMark || c == spaceMark || c == tabMark;
}

// The text properties whose values are read and written as the user's text.
bool isTextLine(QByteArrayView line)
{
    for (const char* name : {"SUMMARY", "DESCRIPTION", "LOCATION"}) {
        const qsizetype n = qsizetype(qstrlen(name));
        // The name must be followed by a colon or a semicolon, so a longer name that merely begins
        // alike does not match. The size test comes first because line[n] is read.
        if (line.size() > n && qstrnicmp(line.data(), name, n) == 0 && (line[n] == ':' || line[n] == ';'))
            return true;
    }
    return false;
}

// The bytes with the spaces and tabs at either end of a text value marked,
// its content lines unfolded; the bytes themselves when there are none.
QByteArray protectSpaces(const QByteArray& bytes)
{
    // A quick test that spares most files the rewrite. It is broad, since ": " within a sentence
    // also triggers it, but that costs only time. Bytes that already hold a mark are rewritten
    // too, so that the marks mean one thing.
    const bool marked = std::any_of(bytes.begin(), bytes.end(), isMark);
    if (!marked && !bytes.contains(": ") && !bytes.contains(":\t") && !bytes.contains(" \n") && !bytes.contains(" \r\n")
        && !bytes.contains("\t\n") && !bytes.contains("\t\r\n"))
        return bytes;
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        line.removeIf(isMark);
        // A line that begins with a space or tab continues the one before, without that first
        // character: "SUMMARY:Team" and "  lunch" make "SUMMARY:Team lunch". Unfolding must come
        // before marking, or a space at a fold in mid-value would look like one at the end.
        if (!lines.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t'))
            lines.last() += line.mid(1);
        else
            lines << line;
        from = end + 1;
    }
    for (QByteArray& line : lines) {
        if (!isTextLine(line))
            continue;
        // The value begins after the first colon outside quotes; a quoted parameter may hold a
        // colon of its own.
        qsizetype colon = -1;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == ':' && !quoted) {
                colon = i;
                break;
            }
        }
        if (colon < 0)
            continue;
        // Returns false at the first character that is neither a space nor a tab, which ends the
        // loops below. A mark already set ends them as well.
        auto mark = [&line](qsizetype i) {
            if (line[i] == ' ')
                line[i] = spaceMark;
            else if (line[i] == '\t')
                line[i] = tabMark;
            else
                return false;
            return true;
        };
        // From the front and then from the back. A value of "  Hi " gets two marks before and one
        // after; in a value of blanks alone the first loop marks them all and the second stops at
        // once.
        for (qsizetype i = colon + 1; i < line.size() && mark(i); ++i) {
        }
        for (qsizetype i = line.size() - 1; i > colon && mark(i); --i) {
        }
    }
    // Lines come out unfolded and with CRLF ends, whatever ends they had.
    return lines.join("\r\n") + "\r\n";
}

} // namespace

// ---- reading ----

struct OwnZones {
    OwnZones() = default;
    // A copy would free the same zones a second time.
    OwnZones(const OwnZones&) = delete;
    OwnZones& operator=(const OwnZones&) = delete;
    // The second argument frees the zone structure itself along with its content.
    ~OwnZones()
    {
        for (icaltimezone* zone : zones)
            icaltimezone_free(zone, 1);
    }
    // The zones built from VTIMEZONE parts of one file. Wall times hold bare pointers to them, so
    // each item of the file shares ownership of this object.
    QList<icaltimezone*> zones;
};

// Turns libical's times into WallTime values. One reader serves one file, so each TZID is resolved
// once. It owns neither the calendar nor the zones passed in, and both must outlive it.
class Reader {
public:
    Reader(OwnZones& zones, icalcomponent* calendar) : m_own(zones), m_calendar(calendar) {}

    // The TZIDs that neither the zone database nor the file knows, in the order met.
    const QStringList& unknownZones() const { return m_unknown; }

    // Gives nullopt for a null or impossible time. The order of the tests decides the kind: a date
    // has no zone, UTC needs no name, a TZID is resolved, and what is left is floating.
    std::optional<WallTime> wallTime(icalproperty* property, const icaltimetype& t)
    {
        if (icaltime_is_null_time(t) || !plausible(t))
            return std::nullopt;
        WallTime w;
        w.year = t.year;
        w.month = t.month;
        w.day = t.day;
        if (t.is_date) {
            w.kind = WallTime::Kind::date;
            return w;
        }
        w.hour = t.hour;
        w.minute = t.minute;
        // QTime knows no second 60, so a leap second is read as 59.
        w.second = std::min(t.second, 59);
        if (icaltime_is_utc(t)) {
            w.kind = WallTime::Kind::utc;
            return w;
        }
        icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        const char* name = tzid ? icalparameter_get_tzid(tzid) : nullptr;
        if (!name || !*name) {
            w.kind = WallTime::Kind::floating;
            return w;
        }
        w.tzid = QString::fromUtf8(name);
        resolve(w);
        return w;
    }

    std::optional<WallTime> property(icalcomponent* component, icalproperty_kind kind)
    {
        icalproperty* p = icalcomponent_get_first_property(component, kind);
        if (!p)
            return std::nullopt;
        icalvalue* value = icalproperty_get_value(p);
        if (!value)
            return std::nullopt;
        // The kind is checked because a property may carry another kind of value, which must not
        // be read as a date and time.
        const icalvalue_kind valueKind = icalvalue_isa(value);
        if (valueKind != ICAL_DATETIME_VALUE && valueKind != ICAL_DATE_VALUE)
            return std::nullopt;
        return wallTime(p, icalvalue_get_datetime(value));
    }

private:
    // Sets the kind and zone of w from its TZID. It tries the cache, libical's zones, the file's
    // own VTIMEZONE and Qt's zones by IANA or Windows name, and falls back to local time.
    void resolve(WallTime& w)
    {
        auto cached = m_zones.constFind(w.tzid);
        if (cached != m_zones.constEnd()) {
            w.kind = cached->kind;
            w.icalZone = cached->icalZone;
            w.qtZone = cached->qtZone;
            return;
        }
        // The cache stores a whole WallTime, but only its kind and two zones are read back; its
        // date and clock are those of the first time met.
        WallTime zone = w;
        zone.kind = WallTime::Kind::zoned;
        const QByteArray name = w.tzid.toUtf8();
        // The system database first: it knows the rules of the named place best.
        if (icaltimezone* builtin = builtinZone(name))
            zone.icalZone = builtin;
        else if (icalcomponent* vtimezone = ownZone(name))
            zone.icalZone = makeZone(vtimezone);
        if (!zone.icalZone) {
            // Also reached when the file's own zone was refused or could not be built. A Windows
            // name is translated: "W. Europe Standard Time" becomes Europe/Berlin.
            QTimeZone qt(name);
            // (An empty name would give the system's zone.)
            if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name); !qt.isValid() && !iana.isEmpty())
                qt = QTimeZone(iana);
            if (qt.isValid())
                zone.qtZone = qt;
            else {
                zone.kind = WallTime::Kind::floating; // an unknown zone reads as local time
                // Listed once per name, since the cache answers when it comes up again.
                m_unknown << w.tzid;
            }
        }
        m_zones.insert(w.tzid, zone);
        w.kind = zone.kind;
        w.icalZone = zone.icalZone;
        w.qtZone = zone.qtZone;
    }

    // libical's zone of the system database for the TZID, if any. Its zones
    // live as long as the program and its lookup walks every name, so what it
    // gives is kept for every file that names the zone.
    static icaltimezone* builtinZone(const QByteArray& tzid)
    {
        static std::mutex mutex;
        static QHash<QByteArray, icaltimezone*> known;
        {
            // The lock is let go before the slow search. Two threads may then search for the same
            // name, which does no harm as both insert the same result.
            std::lock_guard lock(mutex);
            // A null result is remembered too, so an unknown name is not searched for again.
            if (const auto found = known.constFind(tzid); found != known.constEnd())
                return *found;
        }
        // First by the place name, then by the longer TZID form that libical itself writes.
        icaltimezone* zone = icaltimezone_get_builtin_timezone(tzid.constData());
        if (!zone)
            zone = icaltimezone_get_builtin_timezone_from_tzid(tzid.constData());
        std::lock_guard lock(mutex);
        if (known.size() < 4096) // a hostile folder's made-up names do not grow it without end
            known.insert(tzid, zone);
        return zone;
    }

    icalcomponent* ownZone(const QByteArray& tzid)
    {
        for (icalcomponent* c = icalcomponent_get_first_component(m_calendar, ICAL_VTIMEZONE_COMPONENT); c;
             c = icalcomponent_get_next_component(m_calendar, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
            // The first part with this TZID decides: if it is not tame, null is given without
            // looking for another.
            if (p && tzid == icalproperty_get_tzid(p))
                return zoneIsTame(c) ? c : nullptr;
        }
        return nullptr;
    }

    icaltimezone* makeZone(icalcomponent* vtimezone)
    {
        icaltimezone* zone = icaltimezone_new();
        if (!zone)
            return nullptr;
        // The zone takes ownership of its component, while the original belongs to the calendar's
        // tree, so it gets a copy.
        icalcomponent* copy = icalcomponent_new_clone(vtimezone);
        // On failure the zone has not taken the copy, so both must be freed here.
        if (!icaltimezone_set_component(zone, copy)) {
            icalcomponent_free(copy);
            icaltimezone_free(zone, 1);
            return nullptr;
        }
        m_own.zones << zone;
        return zone;
    }

    OwnZones& m_own;
    icalcomponent* m_calendar;
    QHash<QString, WallTime> m_zones;
    QStringList m_unknown;
};

namespace {

// Checks made before libical sees the bytes: size, UTF-8 and nesting depth
// (libical frees and prints components recursively).
bool acceptable(const QByteArray& bytes, QString* why)
{
    // Stores the reason when the caller wants one and gives false, so a check can return it
    // directly.
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (bytes.size() > maxFileBytes)
        return fail(QStringLiteral("the file is larger than %1 bytes").arg(maxFileBytes));
    // libical reads a C string and would stop at the NUL, dropping the rest without a word.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("the file holds a NUL byte"));
    if (!QByteArrayView(bytes).isValidUtf8())
        return fail(QStringLiteral("the file is not UTF-8"));
    // Counted from the lines alone, before anything is built. Names are compared without regard to
    // case.
    int depth = 0;
    int components = 0;
    qsizetype lineStart = 0;
    while (lineStart < bytes.size()) {
        qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = bytes.size();
        const QByteArrayView line(bytes.constData() + lineStart, lineEnd - lineStart);
        if (line.size() >= 6 && qstrnicmp(line.data(), "BEGIN:", 6) == 0) {
            if (++depth > maxNesting)
                return fail(QStringLiteral("components are nested deeper than %1").arg(maxNesting));
            if (++components > 20000)
                return fail(QStringLiteral("the file holds too many components"));
        } else if (line.size() >= 4 && qstrnicmp(line.data(), "END:", 4) == 0) {
            // Held at zero, so surplus END lines cannot win room for deeper nesting later: after
            // two of them a BEGIN still counts as depth 1.
            depth = std::max(0, depth - 1);
        }
        lineStart = lineEnd + 1;
    }
    return true;
}

} // namespace

Item::~Item() = default;

// Whether a replaces b among copies of one event. The higher SEQUENCE wins; when equal, the later
// DTSTAMP, and a stamped copy beats one without. Full equality gives false, so the copy met first
// stays.
bool supersedes(const Component& a, const Component& b)
{
    if (a.sequence != b.sequence)
        return a.sequence > b.sequence;
    return a.stamp && (!b.stamp || *a.stamp > *b.stamp);
}

// The component that speaks for the whole item: the master, or the first override when the file
// holds no master. The pointer leads into the item and is null only if both are missing.
const Component* Item::lead() const
{
    if (m_master)
        return &*m_master;
    return m_overrides.isEmpty() ? nullptr : &m_overrides.first();
}

// Gives the first event of the file alone, or null with the reason in why.
std::shared_ptr<Item> Item::parse(const QByteArray& bytes, const QTimeZone& localZone, QString* why)
{
    const QList<std::shared_ptr<Item>> items = parseAll(bytes, localZone, why);
    return items.isEmpty() ? nullptr : items.first();
}

// An empty list means failure, with the reason in why. On success why holds notes on parts that
// were skipped or read in part, joined by semicolons, and is empty when there were none.
QList<std::shared_ptr<Item>> Item::parseAll(const QByteArray& bytes, const QTimeZone& localZone, QString* why)
{
    using Items = QList<std::shared_ptr<Item>>;
    if (!acceptable(bytes, why))
        return {};
    auto fail = [why](const QString& reason) -> Items {
        if (why)
            *why = reason;
        return {};
    };
    // Owns the tree until the function returns, so whatever an item keeps must be copied out of
    // it.
    ComponentPtr root(parseCalendar(bytes));
    if (!root)
        return fail(QStringLiteral("it is not iCalendar data"));
    icalcomponent* calendar = root.get();
    // libical wraps several top-level components in an XROOT; the first calendar inside is read.
    if (icalcomponent_isa(calendar) == ICAL_XROOT_COMPONENT)
        calendar = icalcomponent_get_first_component(calendar, ICAL_VCALENDAR_COMPONENT);
    if (!calendar || (icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT && icalcomponent_isa(calendar) != ICAL_VEVENT_COMPONENT))
        return fail(QStringLiteral("it holds no calendar"));

    auto zones = std::make_shared<OwnZones>();
    Reader reader(*zones, calendar);
    auto instant = [&localZone](const WallTime& w) { return instantIn(w, localZone); };

    QList<icalcomponent*> events;
    // A lone VEVENT without a calendar around it is accepted as the one event.
    if (icalcomponent_isa(calendar) == ICAL_VEVENT_COMPONENT)
        events << calendar;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        events << c;

    QStringList notes; // parts skipped or read in part
    auto note = [&notes](const QString& text) {
        if (!notes.contains(text))
            notes << text;
    };
    // The components of each event (one UID; an event without one stands alone), in file order.
    struct Group {
        QString uid;
        bool hasUid = true;
        QList<Component> components;
    };
    QList<Group> groups;
    // Holds indexes, not pointers, because groups may move its elements when it grows.
    QHash<QString, qsizetype> groupOf;
    int place = 0;
    for (icalcomponent* event : events) {
        // Counted before any check, so a skipped event uses up a place as well.
        ++place;
        Component component;
        component.uid = text(icalcomponent_get_uid(event));
        auto start = reader.property(event, ICAL_DTSTART_PROPERTY);
        // Without a start nothing can be placed in time, so the event is left out and the rest of
        // the file is still read.
        if (!start) {
            note(QStringLiteral("an event has no valid DTSTART"));
            continue;
        }
        component.start = *start;
        component.recurrenceId = reader.property(event, ICAL_RECURRENCEID_PROPERTY);
        if (icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            // The override is dropped rather than kept without its id, because a component without
            // one is taken for the master.
            if (!component.recurrenceId) {
                note(QStringLiteral("an override has no valid RECURRENCE-ID"));
                continue;
            }
            if (icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER))
                component.thisAndFuture = icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
        }
        if (icalproperty* sequence = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY))
            component.sequence = icalproperty_get_sequence(sequence);
        if (auto stamp = reader.property(event, ICAL_DTSTAMP_PROPERTY))
            component.stamp = instant(*stamp);

        component.summary = optionalText(event, ICAL_SUMMARY_PROPERTY).value_or(QString());
        component.description = optionalText(event, ICAL_DESCRIPTION_PROPERTY);
        component.location = optionalText(event, ICAL_LOCATION_PROPERTY);
        if (auto url = optionalUri(event, ICAL_URL_PROPERTY); url && !url->isEmpty())
            component.url = QUrl(*url);
        if (icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
            switch (icalproperty_get_status(status)) {
            case ICAL_STATUS_CONFIRMED: component.status = SystemEventStatus::confirmed; break;
            case ICAL_STATUS_TENTATIVE: component.status = SystemEventStatus::tentative; break;
            case ICAL_STATUS_CANCELLED: component.status = SystemEventStatus::canceled; break;
            default: break;
            }
        }
        if (icalproperty* organizer = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY))
            component.organizer = participant(organizer);
        for (icalproperty* a = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); a;
             a = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY))
            component.attendees << participant(a);

        // The length of each occurrence.
        component.end = reader.property(event, ICAL_DTEND_PROPERTY);
        if (component.end && component.start.isDate() && !component.end->isDate()) {
            // A day as the start and a time as the end (some programs write
            // it): the span runs from that day's midnight, read in the end's zone.
            WallTime midnight = *component.end;
            // With a start of 1 May and an end of 1 May at 10:00, the start becomes 00:00 in the
            // end's zone and the event lasts ten hours. It is no longer an all-day event from here
            // on.
            midnight.year = component.start.year;
            midnight.month = component.start.month;
            midnight.day = component.start.day;
            midnight.hour = midnight.minute = midnight.second = 0;
            component.start = midnight;
        } else if (component.end && component.end->isDate() != component.start.isDate()) {
            // The reverse case, a timed start with a date as its end, loses the end; the length
            // then comes from DURATION, or is zero.
            component.end.reset();
        }
        if (component.start.isDate()) {
            // Whole days, with the end date excluded: 1 May to 3 May is two days. Without an end
            // or a length it is one day, and PT36H also gives one, since the division drops the
            // rest. The clamp makes an end on or before the start one day.
            qint64 days = 1;
            if (component.end)
                days = dateOf(component.start).daysTo(dateOf(*component.end));
            else if (icalproperty* d = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY))
                days = icaldurationtype_as_int(icalproperty_get_duration(d)) / 86400;
            component.durationSeconds = std::clamp<qint64>(days, 1, 36600) * 86400;
        } else {
            // Measured between instants, so a clock change counts: 01:00 to 04:00 in a night that
            // skips an hour lasts two hours. An end before the start gives zero.
            qint64 seconds = 0;
            if (component.end)
                seconds = qint64(instant(*component.end).timeIntervalSinceReferenceDate()
                                 - instant(component.start).timeIntervalSinceReferenceDate());
            else if (icalproperty* d = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY))
                seconds = icaldurationtype_as_int(icalproperty_get_duration(d));
            component.durationSeconds = std::clamp<qint64>(seconds, 0, qint64(100) * 366 * 86400);
        }
        // Records that the property is present, even where DTEND decided the length.
        component.hasDuration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY) != nullptr;

        // Rules, extra dates and exclusions are read from masters alone; an override stands for
        // one place in its series.
        if (!component.recurrenceId) {
            for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
                const icalrecurrencetype r = icalproperty_get_rrule(p);
                if (r.freq == ICAL_NO_RECURRENCE)
                    continue;
                // Kept as text and parsed again at each expansion, so the item holds nothing that
                // belongs to the libical tree.
                const char* ruleText = icalproperty_get_value_as_string(p);
                component.rrules << QByteArray(ruleText ? ruleText : "");
                const WallTime form = component.start;
                // The end of a rule is read in the form of the series' start, unless it is given
                // in UTC.
                auto toDate = [&localZone, form](const icaltimetype& t) {
                    WallTime until = withFields(form, t);
                    if (icaltime_is_utc(t))
                        until.kind = WallTime::Kind::utc;
                    return instantIn(until, localZone);
                };
                if (auto rule = systemRule(r, toDate))
                    component.rules << *rule;
            }
            for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
                // An RDATE is either a plain time or a period. A null time marks the period, whose
                // own end or length then replaces that of the series. Entries that form no real
                // date are skipped.
                const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
                ExtraDate extra;
                if (!icaltime_is_null_time(value.time)) {
                    auto w = reader.wallTime(p, value.time);
                    if (!w)
                        continue;
                    extra.start = *w;
                } else {
                    // A period: its own end or length.
                    auto w = reader.wallTime(p, value.period.start);
                    if (!w)
                        continue;
                    extra.start = *w;
                    if (!icaltime_is_null_time(value.period.end))
                        extra.end = reader.wallTime(p, value.period.end);
                    else if (!icaldurationtype_is_null_duration(value.period.duration))
                        extra.durationSeconds = std::clamp<qint64>(icaldurationtype_as_int(value.period.duration), 0,
                                                                   qint64(100) * 366 * 86400);
                }
                component.rdates << extra;
            }
            for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
                if (auto w = reader.wallTime(p, icalproperty_get_exdate(p)))
                    component.exdates << *w;
        }

        const bool hasUid = !component.uid.isEmpty();
        // An event without a UID gets its place as the key, such as "#3", so that two of them are
        // not merged. hasUid records that this key does not come from the file.
        const QString key = hasUid ? component.uid : QStringLiteral("#%1").arg(place);
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            found = groupOf.insert(key, groups.size());
            groups.append(Group{key, hasUid, {}});
        }
        groups[*found].components << component;
    }

    Items items;
    for (Group& group : groups) {
        std::shared_ptr<Item> item(new Item);
        item->m_uid = group.uid;
        item->m_hasUid = group.hasUid;
        item->m_localZone = localZone;
        // Each item keeps the file's own zones alive, since its wall times point into them.
        item->m_ownZones = zones;
        // Of several copies of the event or of one override, the latest counts.
        for (Component& c : group.components) {
            if (c.recurrenceId)
                continue;
            if (item->m_master) {
                note(QStringLiteral("the file holds two events with one UID"));
                // Replaces the master only if this copy is newer; with equal sequence and stamp
                // the first in the file stays.
                if (!supersedes(c, *item->m_master))
                    continue;
            }
            item->m_master = c;
        }
        // Known only once the master is chosen, which is why overrides are handled in a second
        // pass.
        const bool allDaySeries = item->m_master && item->m_master->start.isDate();
        for (Component& c : group.components) {
            if (!c.recurrenceId)
                continue;
            // An all-day series matches its overrides by their date, whatever time they name.
            WallTime id = *c.recurrenceId;
            if (allDaySeries && !id.isDate()) {
                // Uses the date as written, without converting between zones: an id of 3 May 09:00
                // UTC becomes 3 May.
                id.kind = WallTime::Kind::date;
                id.hour = id.minute = id.second = 0;
            }
            // This instant ties an override to the series: occurrences compares it with the starts
            // that the rules yield.
            c.originalStart = instantIn(id, localZone);
            auto same = std::find_if(item->m_overrides.begin(), item->m_overrides.end(),
                                     [&](const Component& o) { return o.originalStart == c.originalStart; });
            if (same == item->m_overrides.end()) {
                item->m_overrides << c;
                continue;
            }
            note(QStringLiteral("the file holds one override twice"));
            if (supersedes(c, *same))
                *same = c;
        }
        items << item;
    }
    for (const QString& zone : reader.unknownZones())
        note(QStringLiteral("the time zone \"%1\" is unknown; its times are read as local time").arg(zone));
    // With no event left, the notes gathered on the way are the best reason to give.
    if (items.isEmpty())
        return fail(notes.isEmpty() ? QStringLiteral("it holds no event") : notes.join(QStringLiteral("; ")));
    if (why)
        *why = notes.join(QStringLiteral("; "));
    return items;
}

// Overrides alone count as recurring, as each names one occurrence of a series.
bool Item::isRecurring() const
{
    if (!m_overrides.isEmpty())
        return true;
    return m_master && (!m_master->rrules.isEmpty() || !m_master->rdates.isEmpty());
}

Date Item::toDate(const WallTime& w) const
{
    return instantIn(w, m_localZone);
}

Date Item::endFor(const Component& component, Date start) const
{
    // A timed event lasts a fixed number of elapsed seconds, also across a clock change.
    if (!component.start.isDate())
        return start.addingTimeInterval(double(component.durationSeconds));
    // Whole days end at local midnight, whatever the clocks do between.
    const QDateTime local = start.toQDateTime(m_localZone);
    // The stored length is a multiple of 86400: 172800 seconds give two calendar days.
    return Date::fromQDateTime(QDateTime(local.date().addDays(component.durationSeconds / 86400), QTime(0, 0), m_localZone));
}

// Builds the span of one occurrence. end is given only for dates listed as periods; otherwise the
// component's own length applies.
Occurrence Item::make(const Component& component, Date start, std::optional<Date> recurrenceId,
                      std::optional<Date> end) const
{
    Occurrence occurrence;
    occurrence.start = start;
    // An end before the start is raised to the start, giving an empty span instead of a negative
    // one.
    occurrence.end = end ? std::max(*end, start) : endFor(component, start);
    occurrence.isAllDay = component.start.isDate();
    occurrence.recurrenceId = recurrenceId;
    // Points into this item, so the occurrence must not outlive it.
    occurrence.component = &component;
    return occurrence;
}

namespace {

// The window includes its start but not its end. An event from 09:00 to 10:00 lies outside a
// window that begins at 10:00, while one of zero length at 10:00 lies inside.
bool overlaps(Date start, Date end, Date windowStart, Date windowEnd)
{
    if (start >= windowEnd)
        return false;
    return end > windowStart || (end == start && start >= windowStart);
}

// The wall time of an instant in the form of `form` (its zone or the local one).
icaltimetype wallOf(Date instant, const WallTime& form, const QTimeZone& localZone)
{
    // The inverse of instantIn. The result has its date flag unset even for an all-day form, so a
    // caller that needs dates must set the flag and clear the clock.
    const double unix = instant.timeIntervalSinceReferenceDate() + Date::unixEpochOffset;
    if (form.kind == WallTime::Kind::utc)
        return icaltime_from_timet_with_zone(time_t(unix), 0, icaltimezone_get_utc_timezone());
    if (form.kind == WallTime::Kind::zoned && form.icalZone)
        return icaltime_from_timet_with_zone(time_t(unix), 0, form.icalZone);
    const QTimeZone& zone = form.kind == WallTime::Kind::zoned ? form.qtZone : localZone;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(unix), zone);
    icaltimetype t = icaltime_null_time();
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    t.hour = local.time().hour();
    t.minute = local.time().minute();
    t.second = local.time().second();
    return t;
}

// libical ends its BY arrays with a mark, so a first slot holding the mark means the part is
// absent.
template <size_t N>
bool hasAny(const short (&values)[N])
{
    return values[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The bound by size is needed because a full array carries no end mark.
template <size_t N, typename F>
void forEach(const short (&values)[N], F&& f)
{
    for (size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        f(int(values[i]));
}

// Whether libical expands the rule in bounded time. Its iterator searches
// for the next instance however far away it is, stepping by the rule's
// frequency, so a rule whose instances never come (the 51st Friday of a month,
// 30 February) or a sub-daily rule filtered by days costs seconds per call.
// Such rules are refused, and their series is shown cut short.
bool expandable(const icalrecurrencetype& r)
{
    // Parts that pick out days or larger units. Below a day's frequency they would make the
    // iterator step through long empty stretches.
    const bool dayParts = hasAny(r.by_month) || hasAny(r.by_month_day) || hasAny(r.by_year_day) || hasAny(r.by_week_no);
    switch (r.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
        if (dayParts || hasAny(r.by_day) || hasAny(r.by_set_pos))
            return false;
        break;
    // Weekdays are still allowed here: at hourly steps the longest gap is a few days.
    case ICAL_HOURLY_RECURRENCE:
        if (dayParts || hasAny(r.by_set_pos))
            return false;
        break;
    default:
        break;
    }
    // A numbered weekday (the 2nd Monday) exists only within a month or a year.
    const bool withinMonth = r.freq == ICAL_MONTHLY_RECURRENCE || (r.freq == ICAL_YEARLY_RECURRENCE && hasAny(r.by_month));
    // The highest number a weekday can have: 5 in a month, 53 in a year, and 0 where a number has
    // no meaning. A plain weekday has position 0 and passes; 2MO in a weekly rule does not.
    const int positions = withinMonth ? 5 : (r.freq == ICAL_YEARLY_RECURRENCE && !hasAny(r.by_week_no) ? 53 : 0);
    bool numbered = true;
    forEach(r.by_day, [&](int day) {
        if (std::abs(icalrecurrencetype_day_position(short(day))) > positions)
            numbered = false;
    });
    if (!numbered)
        return false;

    QList<int> months;
    forEach(r.by_month, [&](int month) {
        if (month >= 1 && month <= 12)
            months << month;
    });
    // Months were named, but none from 1 to 12, so no instance can come.
    if (months.isEmpty() && hasAny(r.by_month))
        return false;
    if (months.isEmpty())
        months = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    if (hasAny(r.by_month_day)) {
        // Indexed by month number, slot 0 being unused; February has its leap-year length. So the
        // 29th of February passes and the 30th is refused.
        static constexpr int longest[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool some = false;
        forEach(r.by_month_day, [&](int day) {
            // One reachable pair of day and month is enough. Negative days count from the end of
            // the month, so -31 exists only where 31 does.
            for (int month : std::as_const(months))
                some = some || (day != 0 && std::abs(day) <= longest[month]);
        });
        if (!some)
            return false;
    }
    // A day of the year may lie outside the months named: day 100 falls in April, so with January
    // alone the rule has no instance.
    if (hasAny(r.by_year_day) && hasAny(r.by_month)) {
        bool some = false;
        for (const int year : {2023, 2024}) { // a common and a leap year
            const int length = QDate(year, 1, 1).daysInYear();
            forEach(r.by_year_day, [&](int yearDay) {
                // Negative days count from the year's end: -1 in 2023 is 365 + 1 - 1 = 365. Zero
                // gives 366 there, beyond the length, and is refused below.
                const int day = yearDay > 0 ? yearDay : length + 1 + yearDay;
                if (day >= 1 && day <= length)
                    some = some || months.contains(QDate(year, 1, 1).addDays(day - 1).month());
            });
        }
        if (!some)
            return false;
    }
    return true;
}

// Seconds between the instances of a rule without BY parts whose steps are
// fixed in wall-clock time (up to weekly), or 0 for any other rule.
qint64 fixedStep(const icalrecurrencetype& r, bool allDay)
{
    if (hasAny(r.by_second) || hasAny(r.by_minute) || hasAny(r.by_hour) || hasAny(r.by_day) || hasAny(r.by_month_day)
        || hasAny(r.by_year_day) || hasAny(r.by_week_no) || hasAny(r.by_month) || hasAny(r.by_set_pos))
        return 0;
    // An interval below one is read as one. Every second week gives 2 * 7 * 86400 = 1209600.
    const qint64 interval = std::max<qint64>(1, r.interval);
    switch (r.freq) {
    // An all-day series has no clock to step by seconds, minutes or hours, so it gets 0 and is
    // left to the iterator.
    case ICAL_SECONDLY_RECURRENCE: return allDay ? 0 : interval;
    case ICAL_MINUTELY_RECURRENCE: return allDay ? 0 : interval * 60;
    case ICAL_HOURLY_RECURRENCE: return allDay ? 0 : interval * 3600;
    case ICAL_DAILY_RECURRENCE: return interval * 86400;
    case ICAL_WEEKLY_RECURRENCE: return interval * 7 * 86400;
    default: return 0;
    }
}

// Wall-clock fields as seconds, whatever their zone (for steps in wall time).
qint64 wallSeconds(icaltimetype t)
{
    // Without a zone the fields are counted as if in UTC, so each day has 86400 seconds and the
    // difference of two results is free of clock changes.
    t.zone = nullptr;
    return qint64(icaltime_as_timet(t));
}

// The inverse of wallSeconds; form supplies the date flag and the zone, which the seconds do not
// carry.
icaltimetype wallFromSeconds(qint64 seconds, const icaltimetype& form)
{
    icaltimetype t = icaltime_from_timet_with_zone(time_t(seconds), 0, nullptr);
    t.is_date = form.is_date;
    t.zone = form.zone;
    if (t.is_date)
        t.hour = t.minute = t.second = 0;
    return t;
}

} // namespace

// Gives the occurrences that overlap the window, sorted by start. It first gathers original starts
// in a widened range, then applies exclusions, overrides and moves, and tests the final spans
// against the real window. truncated may be null; it is set when a limit or a refused rule may
// have left some out.
QList<Occurrence> Item::occurrences(Date windowStart, Date windowEnd, bool* truncated) const
{
    QList<Occurrence> result;
    if (truncated)
        *truncated = false;
    if (windowEnd <= windowStart)
        return result;
    if (!m_master) {
        // Overrides without their series: each stands alone.
        for (const Component& o : m_overrides) {
            const Date start = toDate(o.start);
            Occurrence occurrence = make(o, start, o.originalStart);
            if (overlaps(occurrence.start, occurrence.end, windowStart, windowEnd))
                result << occurrence;
        }
        return result;
    }
    const Component& m = *m_master;
    const Date masterStart = toDate(m.start);
    if (!isRecurring()) {
        Occurrence occurrence = make(m, masterStart, std::nullopt);
        if (overlaps(occurrence.start, occurrence.end, windowStart, windowEnd))
            result << occurrence;
        return result;
    }

    // Overrides of this and the following occurrences move those by as much
    // as they moved their own: the original starts are looked for that much further.
    const double reach = futureReach();
    // Widened on both sides, since a move can go forward or back.
    const Date reachStart = windowStart.addingTimeInterval(-reach);
    const Date reachEnd = windowEnd.addingTimeInterval(reach);

    // Original starts of the series within reach of the window.
    QMap<double, Date> starts;
    QHash<double, Date> periodEnds; // of the dates given as periods
    // A coarse test with two days to spare, as an all-day span may really end somewhat later than
    // its seconds say. overlaps makes the exact choice later. Returns whether the start was kept.
    auto consider = [&](Date start, qint64 length) {
        const Date end = start.addingTimeInterval(double(length));
        if (start < reachEnd && (end.addingTimeInterval(2 * 86400.0) > reachStart)) {
            starts.insert(start.timeIntervalSinceReferenceDate(), start);
            return true;
        }
        return false;
    };
    // The master's own start belongs to the series even if its rule does not yield that day.
    consider(masterStart, m.durationSeconds);
    for (const ExtraDate& rdate : m.rdates) {
        WallTime w = rdate.start;
        // An extra date of the other kind takes the form of the series: a time becomes its day in
        // an all-day series, and a date becomes midnight in a timed one.
        if (w.isDate() != m.start.isDate())
            w = withFields(m.start, toIcal(rdate.start));
        const Date start = toDate(w);
        std::optional<Date> end;
        if (!m.start.isDate() && rdate.end && !rdate.end->isDate())
            end = toDate(*rdate.end);
        else if (!m.start.isDate() && rdate.durationSeconds)
            end = start.addingTimeInterval(double(*rdate.durationSeconds));
        const qint64 length = end ? qint64(end->timeIntervalSince(start)) : m.durationSeconds;
        // The end is stored only if the start was kept, under the same key.
        if (consider(start, std::max<qint64>(length, 0)) && end)
            periodEnds.insert(start.timeIntervalSinceReferenceDate(), *end);
    }

    for (const QByteArray& ruleText : m.rrules) {
        // The parsed rule owns its rscale text, which the paths further down must free before
        // leaving.
        icalrecurrencetype rule = icalrecurrencetype_from_string(ruleText.constData());
        if (rule.freq == ICAL_NO_RECURRENCE)
            continue;
        std::optional<Date> until;
        if (!icaltime_is_null_time(rule.until) && plausible(rule.until)) {
            WallTime u = withFields(m.start, rule.until);
            // An end in UTC is an instant of its own and must not be read in the zone of the
            // series.
            if (icaltime_is_utc(rule.until) && !u.isDate())
                u.kind = WallTime::Kind::utc;
            if (rule.until.is_date && !m.start.isDate()) {
                // A date as the end of a timed series: the whole of that day.
                u.kind = WallTime::Kind::floating;
                u.hour = 23;
                u.minute = 59;
                u.second = 59;
            }
            until = toDate(u);
        }
        icaltimetype dtstart = toIcal(m.start);
        // Only this rule is given up; the master's start, the extra dates and other rules still
        // count.
        if (!expandable(rule)) {
            if (truncated)
                *truncated = true;
            free(rule.rscale);
            continue;
        }
        // The iterator steps in the series' own wall time, which wallOf gives
        // exactly; the margin covers an occurrence begun before the window and
        // a clock change. A wider one would cost a sub-daily rule its steps.
        const Date jumpTo = reachStart.addingTimeInterval(-double(m.durationSeconds) - 3 * 3600.0);
        // A counted rule cannot start later in libical: one with fixed steps
        // starts at its last instance before the window, with what is left of its count.
        if (const qint64 step = fixedStep(rule, dtstart.is_date); rule.count > 0 && step > 0 && jumpTo > masterStart) {
            const qint64 from = wallSeconds(dtstart);
            // For a daily rule of ten from 1 May and a jump to the same hour on 5 May, four
            // instances are skipped: six remain, starting on 5 May. Counting in wall time keeps
            // the hour across a clock change.
            const qint64 skipped = (wallSeconds(wallOf(jumpTo, m.start, m_localZone)) - from) / step;
            if (skipped >= rule.count) {
                free(rule.rscale);
                continue; // every instance ended before the window
            }
            if (skipped > 0) {
                rule.count -= int(skipped);
                dtstart = wallFromSeconds(from + skipped * step, dtstart);
            }
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
        if (!it) {
            free(rule.rscale);
            continue;
        }
        // A rule without a count may start anywhere. One with a count but uneven steps, such as a
        // monthly rule, takes neither jump and is walked from its first instance, so that the
        // count comes out right.
        if (rule.count == 0 && jumpTo > masterStart) {
            icaltimetype start = wallOf(jumpTo, m.start, m_localZone);
            // The start must have the same form as dtstart, as wallOf returns no date flag.
            start.is_date = dtstart.is_date;
            start.zone = dtstart.zone;
            if (start.is_date)
                start.hour = start.minute = start.second = 0;
            icalrecur_iterator_set_start(it, start);
        }
        int steps = 0;
        int found = 0;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            // Two limits: one on the work, counting each step, and one on the instances that the
            // window shows.
            if (++steps > maxIteratorSteps || found >= maxOccurrencesPerQuery) {
                if (truncated)
                    *truncated = true;
                break;
            }
            const Date start = toDate(withFields(m.start, t));
            // Compared as instants, so that an end in another form than the series is judged
            // correctly.
            if (until && start > *until)
                break;
            // Instances come in ascending order, so the first one past the range ends the walk.
            if (start >= reachEnd)
                break;
            // The size is compared because inserting a start that is already present does not make
            // the map grow.
            const qsizetype before = starts.size();
            consider(start, m.durationSeconds);
            // Only what the window shows counts against its limit.
            if (starts.size() > before
                && overlaps(start, start.addingTimeInterval(double(m.durationSeconds)), windowStart, windowEnd))
                ++found;
        }
        icalrecur_iterator_free(it);
        free(rule.rscale);
    }

    QSet<double> excluded;
    QSet<QDate> excludedDays; // dates given for a timed series
    for (const WallTime& exdate : m.exdates) {
        // A date among the exclusions of a timed series removes each start on that day in the
        // local zone; any other exclusion must match a start exactly.
        if (exdate.isDate() && !m.start.isDate())
            excludedDays.insert(dateOf(exdate));
        else
            excluded.insert(toDate(exdate).timeIntervalSinceReferenceDate());
    }
    QSet<double> overridden;
    QList<const Component*> futures; // by original start
    for (const Component& o : m_overrides) {
        overridden.insert(o.originalStart.timeIntervalSinceReferenceDate());
        if (o.thisAndFuture)
            futures << &o;
    }
    // Sorted so that the search below can take the last one that lies before a given start.
    std::sort(futures.begin(), futures.end(),
              [](const Component* a, const Component* b) { return a->originalStart < b->originalStart; });

    for (auto it = starts.constBegin(); it != starts.constEnd(); ++it) {
        if (excluded.contains(it.key()) || overridden.contains(it.key()))
            continue;
        if (!excludedDays.isEmpty() && excludedDays.contains(it.value().toQDateTime(m_localZone).date()))
            continue;
        // The last override of this and the following occurrences before this one gives its fields and its move.
        const Component* future = nullptr;
        // Later matches overwrite earlier ones, leaving the nearest. The comparison is strict
        // because an override's own start has already been passed over as overridden.
        for (const Component* f : std::as_const(futures))
            if (f->originalStart < it.value())
                future = f;
        Occurrence occurrence;
        if (future) {
            // The occurrence moves, but its id stays the original start, by which callers can find
            // it again.
            occurrence = make(*future, movedAs(*future, it.value()), it.value());
        } else {
            const auto period = periodEnds.constFind(it.key());
            occurrence = make(m, it.value(), it.value(),
                              period == periodEnds.constEnd() ? std::nullopt : std::optional<Date>(*period));
        }
        if (overlaps(occurrence.start, occurrence.end, windowStart, windowEnd))
            result << occurrence;
        if (result.size() >= maxOccurrencesPerQuery) {
            if (truncated)
                *truncated = true;
            break;
        }
    }
    // Overrides are added on their own, whether or not a rule yields their original start. An
    // exclusion of that same instant removes the override as well.
    for (const Component& o : m_overrides) {
        const double id = o.originalStart.timeIntervalSinceReferenceDate();
        if (excluded.contains(id))
            continue;
        Occurrence occurrence = make(o, toDate(o.start), o.originalStart);
        if (overlaps(occurrence.start, occurrence.end, windowStart, windowEnd))
            result << occurrence;
    }
    // Moves and overrides can break the order of the original starts, so the list is sorted once
    // at the end.
    std::stable_sort(result.begin(), result.end(), [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    return result;
}

// Finds one occurrence by its original start. Without an id, or for an event that does not repeat,
// it gives the first one; an id that the series does not contain gives nullopt.
std::optional<Occurrence> Item::occurrence(std::optional<Date> recurrenceId) const
{
    if (!recurrenceId || !isRecurring())
        return first();
    // An override is found directly, however far it was moved.
    for (const Component& o : m_overrides)
        if (o.originalStart == *recurrenceId)
            return make(o, toDate(o.start), recurrenceId);
    // A series occurrence starts at its original start, or as far from it as an override of the following moved it.
    const double reach = futureReach() + 1;
    const QList<Occurrence> around = occurrences(recurrenceId->addingTimeInterval(-reach), recurrenceId->addingTimeInterval(reach));
    for (const Occurrence& o : around)
        if (o.recurrenceId == recurrenceId)
            return o;
    return std::nullopt;
}

// How far the search for original starts must look beyond a window: for each override that also
// moves the following ones, its shift plus a day, or its length if that is longer. A shift of two
// hours gives 7200 + 86400 = 93600 seconds. Without such overrides it is zero.
double Item::futureReach() const
{
    double reach = 0;
    for (const Component& o : m_overrides)
        if (o.thisAndFuture)
            reach = std::max({reach, std::abs(toDate(o.start).timeIntervalSince(o.originalStart)) + 86400.0,
                              double(o.durationSeconds)});
    return reach;
}

// Gives a later occurrence the same shift as the override: one moved from 09:00 to 11:00 moves the
// following ones by two hours.
Date Item::movedAs(const Component& future, Date originalStart) const
{
    if (!future.start.isDate())
        return originalStart.addingTimeInterval(toDate(future.start).timeIntervalSince(future.originalStart));
    // Whole days move by whole days, whatever the clocks do between.
    const qint64 days = future.originalStart.toQDateTime(m_localZone).date().daysTo(dateOf(future.start));
    return Date::fromQDateTime(QDateTime(originalStart.toQDateTime(m_localZone).date().addDays(days), QTime(0, 0), m_localZone));
}

// The occurrence at the master's own start, or the first override in the file when there is no
// master. An id is set only where there is a series to refer to.
std::optional<Occurrence> Item::first() const
{
    if (m_master)
        return make(*m_master, toDate(m_master->start), isRecurring() ? std::optional<Date>(toDate(m_master->start)) : std::nullopt);
    if (!m_overrides.isEmpty())
        return make(m_overrides.first(), toDate(m_overrides.first().start), m_overrides.first().originalStart);
    return std::nullopt;
}

// Counts the instances of the first rule that start strictly before the given instant. Extra dates
// and exclusions play no part. Without a master, or with a rule that cannot be expanded, it gives
// 0.
qint64 Item::instancesBefore(Date before) const
{
    if (!m_master || m_master->rrules.isEmpty())
        return 0;
    const Component& m = *m_master;
    icalrecurrencetype rule = icalrecurrencetype_from_string(m.rrules.first().constData());
    const icaltimetype dtstart = toIcal(m.start);
    if (rule.freq == ICAL_NO_RECURRENCE || !expandable(rule)) {
        free(rule.rscale);
        return 0;
    }
    if (const qint64 step = fixedStep(rule, dtstart.is_date); step > 0 && icaltime_is_null_time(rule.until)) {
        // Instances at fixed steps: counted, not walked.
        const qint64 span = wallSeconds(wallOf(before, m.start, m_localZone)) - wallSeconds(dtstart);
        // Rounded up, so that the first instance counts as soon as time has passed. For a daily
        // rule, a span of exactly three days gives 3, as the instance at the limit itself is left
        // out; one second more gives 4.
        qint64 instances = span <= 0 ? 0 : (span + step - 1) / step;
        if (rule.count > 0)
            instances = std::min<qint64>(instances, rule.count);
        free(rule.rscale);
        return instances;
    }
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (!it) {
        free(rule.rscale);
        return 0;
    }
    qint64 count = 0;
    // The walk stops at the step limit, so a very long series gives that limit instead of its true
    // number.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && count < maxIteratorSteps;
         t = icalrecur_iterator_next(it)) {
        if (toDate(withFields(m.start, t)) >= before)
            break;
        ++count;
    }
    icalrecur_iterator_free(it);
    free(rule.rscale);
    return count;
}

// ---- text ----

icalcomponent* parseCalendar(const QByteArray& bytes)
{
    // Gives null when nothing can be parsed; otherwise the caller owns the tree and must free it.
    // The spaces marked here are turned back by text or serialize, so reading a text value
    // directly from libical would show the marks.
    return icalparser_parse_string(protectSpaces(bytes).constData());
}

QString text(icalproperty* property)
{
    icalvalue* value = icalproperty_get_value(property);
    // A text value is read unescaped; the string form of a property would still hold the
    // backslashes of the file.
    const char* raw = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? icalvalue_get_text(value)
                                                                       : icalproperty_get_value_as_string(property);
    QByteArray bytes(raw ? raw : "");
    bytes.replace(spaceMark, ' ').replace(tabMark, '\t').replace(crMark, '\r');
    return QString::fromUtf8(bytes);
}

icalproperty* newTextProperty(int kind, const QString& value)
{
    QByteArray bytes = value.toUtf8();
    // Marks in the user's own text are removed first, or they would come back as spaces, tabs or
    // carriage returns.
    bytes.removeIf(isMark);
    // libical's writer drops a carriage return, so a mark carries it until serialize restores it.
    bytes.replace('\r', crMark);
    icalproperty* property = icalproperty_new(icalproperty_kind(kind));
    icalproperty_set_value(property, icalvalue_new_text(bytes.constData()));
    return property;
}

// Writes a component as text and turns the marks back into the characters they stand for. It
// changes the component: text values with carriage returns hold marks afterwards, which text reads
// correctly.
QByteArray serialize(icalcomponent* component)
{
    // CRs read from a file are written as they were, like the user's.
    std::function<void(icalcomponent*)> markCrs = [&](icalcomponent* c) {
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            icalvalue* value = icalproperty_get_value(p);
            if (!value || icalvalue_isa(value) != ICAL_TEXT_VALUE)
                continue;
            const char* raw = icalvalue_get_text(value);
            if (raw && std::strchr(raw, '\r')) {
                QByteArray bytes(raw);
                bytes.replace('\r', crMark);
                icalvalue_set_text(value, bytes.constData());
            }
        }
        // Goes down into the children, so that events inside a calendar are treated too.
        for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            markCrs(child);
    };
    markCrs(component);
    // This variant returns a string that the caller must free, which happens once the bytes are
    // copied.
    char* text = icalcomponent_as_ical_string_r(component);
    QByteArray bytes(text ? text : "");
    free(text);
    bytes.replace(crMark, '\r').replace(spaceMark, ' ').replace(tabMark, '\t');
    return bytes;
}

// ---- file names ----

bool uidIsSafeFileName(const QString& uid)
{
    // No slash is in the list, so the name cannot lead into another folder, and a dot may not come
    // first, which would hide the file on Unix.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_@+=-][A-Za-z0-9_.@+=-]{0,127}$"));
    return allowed.match(uid).hasMatch() && !uid.contains(QStringLiteral(".."));
}

QString fileNameForUid(const QString& uid)
{
    if (uidIsSafeFileName(uid))
        return uid + QStringLiteral(".ics");
    // A UID that does not serve as a name is replaced by the first 40 hex digits of its hash, so
    // "a/b" still gets the same file name each time.
    const QByteArray hash = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(40)) + QStringLiteral(".ics");
}

} // namespace Ics
