/*
 * Converts between INI bytes, a flat map of text values, and typed QVariants. parse walks the text
 * once, passing names to unescapeKey and values to readValue; write goes the other way through
 * escapeKey and escapeValue. encode and decode form a second layer, turning typed values into text
 * forms such as "@ByteArray(...)" and back. parse leaves those forms as they stand, so a value it
 * returns still has to go through decode. The escaping and reading functions must change in pairs,
 * or written files no longer read back the same.
 */
#include "Platform/Settings/SettingsText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace SettingsText {

namespace {

// ASCII digits only; hexValue relies on this check having passed.
bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= u'9')
        return u - u'0';
    // Setting bit 0x20 lower-cases a letter: 'B' (0x42) becomes 'b' (0x62), and 'b' - 'a' + 10 is
    // 11.
    return (u | 0x20) - u'a' + 10;
}

bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

// ---- keys: '/' is written as '\', other characters outside [A-Za-z0-9_.-] as %XX or %UXXXX ----

QString unescapeKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            continue;
        }
        if (c == u'%') {
            // 'U' is not a hex digit, so "%U" cannot be confused with a two-digit escape.
            const bool wide = i + 1 < text.size() && text[i + 1] == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            // An escape that is cut short or has a non-hex digit is no error: the '%' is kept as
            // it is and the rest is read as ordinary characters.
            bool ok = first + digits <= text.size();
            char16_t value = 0;
            for (int d = 0; ok && d < digits; ++d) {
                ok = isHex(text[first + d]);
                if (ok)
                    value = char16_t(value * 16 + hexValue(text[first + d]));
            }
            if (ok) {
                key += QChar(value);
                // Stops on the last digit because the loop adds one: for "%41" at 0, first is 1
                // and i becomes 2, so reading goes on at 3.
                i = first + digits - 1;
                continue;
            }
        }
        key += c;
    }
    return key;
}

// Works on UTF-16 units: 0xE9 becomes "%E9" and 0x20AC becomes "%U20AC". A character outside the
// basic plane becomes two %U escapes, which unescapeKey puts back side by side. '%' itself is
// written "%25", so a literal one is never read as an escape.
void escapeKey(QStringView key, QByteArray& out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 15];
        }
    }
}

// ---- values ----

// The text after '=' up to the end of its line (a backslash before the line
// end continues it): quotes group, backslash escapes, an unquoted comma
// separates list items, unquoted spaces around items are dropped.
QVariant readValue(const QString& text, qsizetype& i)
{
    // On entry i is just past the '='; on return it is at the line end or the end of the text,
    // where parse goes on. For example, a , "b " gives the items "a" and "b ": the space after a
    // is cut, the quoted one stays.
    QStringList items;
    QString current;
    qsizetype kept = 0; // current's length without its unquoted trailing spaces
    bool inQuotes = false;
    bool isList = false;
    const qsizetype n = text.size();
    // Adds a character that trimming must not remove, by moving kept past it.
    const auto keep = [&](QChar c) {
        current += c;
        kept = current.size();
    };
    while (i < n) {
        const QChar c = text[i];
        // Checked inside quotes too, so an unclosed quote ends with its line instead of taking in
        // the lines below.
        if (isLineEnd(c))
            break;
        ++i;
        if (c == u'"') {
            inQuotes = !inQuotes;
            // A quoted empty item still counts as written.
            kept = current.size();
            continue;
        }
        if (c == u'\\') {
            if (i >= n)
                break;
            const QChar e = text[i++];
            switch (e.unicode()) {
            case u'\n':
            case u'\r':
                // "\r\n" is one line end; if the '\n' were left, the loop would stop at it and
                // lose the continued part.
                if (e == u'\r' && i < n && text[i] == u'\n')
                    ++i;
                break;
            case u'a': keep(u'\a'); break;
            case u'b': keep(u'\b'); break;
            case u'f': keep(u'\f'); break;
            case u'n': keep(u'\n'); break;
            case u'r': keep(u'\r'); break;
            case u't': keep(u'\t'); break;
            case u'v': keep(u'\v'); break;
            case u'x': {
                char16_t value = 0;
                int digits = 0;
                // Four digits fill one UTF-16 unit, so value cannot overflow. With no digit at
                // all, "\x" reads as a plain 'x'.
                while (digits < 4 && i < n && isHex(text[i])) {
                    value = char16_t(value * 16 + hexValue(text[i++]));
                    ++digits;
                }
                keep(digits ? QChar(value) : QChar(u'x'));
                break;
            }
            default:
                // Octal, at most three digits: "\101" goes 1, 8, 65 and gives 'A'. The largest,
                // "\777", is 511 and still fits.
                if (e >= u'0' && e <= u'7') {
                    char16_t value = char16_t(e.unicode() - u'0');
                    for (int digits = 1; digits < 3 && i < n && text[i] >= u'0' && text[i] <= u'7'; ++digits)
                        value = char16_t(value * 8 + (text[i++].unicode() - u'0'));
                    keep(QChar(value));
                } else {
                    // Covers the escaped quote and backslash, and reads an unknown escape as its
                    // bare character.
                    keep(e);
                }
            }
            continue;
        }
        if (!inQuotes && c == u',') {
            current.truncate(kept);
            items << current;
            current.clear();
            kept = 0;
            isList = true;
            continue;
        }
        // Spaces before an item are dropped; later ones are added without moving kept, so they
        // survive only if something kept, or a quote, follows.
        if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (!current.isEmpty())
                current += c;
            continue;
        }
        keep(c);
    }
    // The last item is added even when empty, so items.first() exists: an empty value gives "",
    // and "a," gives the list "a", "".
    current.truncate(kept);
    items << current;
    return isList ? QVariant(items) : QVariant(items.first());
}

void escapeValue(const QString& value, QByteArray& out)
{
    // out may already hold the key and earlier list items; start marks where this value begins, so
    // the quotes go round it alone.
    const qsizetype start = out.size();
    bool needsQuotes = false;
    // Set after an escape of open length. readValue takes up to four hex digits after "\x", so
    // U+0001 followed by 'a' is written "\x1\x61"; "\x1a" would read back as the single character
    // 0x1A. "\0" has the same problem with a following octal digit.
    bool escapeNextIfHex = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar qc = value[i];
        const char16_t c = qc.unicode();
        // An unquoted comma would split the value into list items when read back.
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The flag stays set, because the escape written here is open-ended too.
        if (escapeNextIfHex && isHex(qc)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case u'\0': out += "\\0"; escapeNextIfHex = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else if (qc.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                // Both halves are converted together into one UTF-8 sequence, and ++i steps over
                // the second.
                out += value.mid(i, 2).toUtf8();
                ++i;
            } else if (qc.isSurrogate()) {
                // Half a pair has no UTF-8 form.
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else {
                out += QString(qc).toUtf8();
            }
        }
    }
    // readValue drops unquoted outer spaces, so a value that starts or ends with one is quoted.
    // Quotes within the value are already escaped here. The size check keeps an empty value from
    // looking at text before start.
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// False (nothing written) for a value of a type the settings do not keep.
bool writeValue(const QVariant& stored, QByteArray& out)
{
    QVariant value = stored;
    if (value.metaType() != QMetaType::fromType<QString>() && value.metaType() != QMetaType::fromType<QStringList>()) {
        // A typed value, as another reader of the same file may leave in the cache.
        auto raw = encode(value);
        if (!raw)
            return false;
        // encode returns only a QString or a QStringList, so the two cases below cover it.
        value = *raw;
    }
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        // A one-item list writes no comma and reads back as a QString; decodeRaw turns that into a
        // list again when a list is asked for.
        const QStringList items = value.toStringList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i)
                out += ", ";
            escapeValue(items[i], out);
        }
        return true;
    }
    escapeValue(value.toString(), out);
    return true;
}

const QString generalSection = QStringLiteral("General");

// ---- typed values as file text ----

QString rawString(const QString& text)
{
    // Marks text so that it cannot be mistaken for an '@' form: "@me" is stored as "@@me", and
    // text with a null character is wrapped in "@String(...)". stringFromRaw undoes both.
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("@String(") + text + u')';
    if (text.startsWith(u'@'))
        return u'@' + text;
    return text;
}

std::optional<QString> stringFromRaw(const QString& raw)
{
    if (!raw.startsWith(u'@'))
        return raw;
    if (raw.startsWith(QLatin1String("@@")))
        return raw.mid(1);
    // The prefix is 8 characters and the ')' one more: "@String(ab)" has 11, so mid(8, 2) gives
    // "ab".
    if (raw.startsWith(QLatin1String("@String(")) && raw.endsWith(u')'))
        return raw.mid(8, raw.size() - 9);
    // "@Variant(...)" and the other forms of types the settings do not keep.
    return std::nullopt;
}

// read is a QString member such as toInt. Base 10 is fixed, so "0x10" is refused, and a number out
// of T's range clears ok instead of wrapping.
template <typename T>
std::optional<QVariant> number(const QString& text, T (QString::*read)(bool*, int) const)
{
    bool ok = false;
    const T value = (text.*read)(&ok, 10);
    if (!ok)
        return std::nullopt;
    return QVariant::fromValue(value);
}

// stored must be a QString or QStringList of file text; decode sees to that. Nothing is returned
// for text that does not fully spell the type.
std::optional<QVariant> decodeRaw(const QVariant& stored, QMetaType type)
{
    const bool isList = stored.metaType() == QMetaType::fromType<QStringList>();
    if (type == QMetaType::fromType<QStringList>()) {
        // encode stores lists of no item or one as a single string, so a plain string is also a
        // valid list here.
        if (!isList) {
            const QString raw = stored.toString();
            if (raw == QLatin1String("@Invalid()"))
                return QVariant(QStringList());
            if (auto text = stringFromRaw(raw))
                return QVariant(QStringList{*text});
            return std::nullopt;
        }
        QStringList items;
        for (const QString& raw : stored.toStringList()) {
            // One item that cannot be read refuses the whole list; the caller never gets a
            // shortened one.
            auto text = stringFromRaw(raw);
            if (!text)
                return std::nullopt;
            items << *text;
        }
        return QVariant(items);
    }
    // An unquoted comma list is no single value, not even a QString.
    if (isList)
        return std::nullopt;
    const QString raw = stored.toString();
    switch (type.id()) {
    case QMetaType::Bool:
        // Only these exact spellings count; "1" or "True" gives nothing.
        if (raw == QLatin1String("true"))
            return QVariant(true);
        if (raw == QLatin1String("false"))
            return QVariant(false);
        return std::nullopt;
    case QMetaType::Int: return number<int>(raw, &QString::toInt);
    case QMetaType::UInt: return number<uint>(raw, &QString::toUInt);
    case QMetaType::LongLong: return number<qlonglong>(raw, &QString::toLongLong);
    case QMetaType::ULongLong: return number<qulonglong>(raw, &QString::toULongLong);
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double value = raw.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (type.id() == QMetaType::Double)
            return QVariant(value);
        // A finite double beyond the float range has no float value.
        if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        // Infinity and NaN get past the range check and convert; casting a finite double beyond
        // the float range would be undefined.
        return QVariant(static_cast<float>(value));
    }
    case QMetaType::QString:
        if (auto text = stringFromRaw(raw))
            return QVariant(*text);
        return std::nullopt;
    case QMetaType::QByteArray:
        // The prefix is 11 characters, 12 with the ')'. Latin-1 maps each byte to one character,
        // so arbitrary bytes survive the trip through text.
        if (raw.startsWith(QLatin1String("@ByteArray(")) && raw.endsWith(u')'))
            return QVariant(raw.mid(11, raw.size() - 12).toLatin1());
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

// section holds the prefix for the keys that follow: empty before the first header and within
// [General]. Keys come out as "section/key", or bare at the top level.
Map parse(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const qsizetype n = text.size();
    Map map;
    QString section;
    qsizetype i = 0;
    const auto skipLine = [&] {
        while (i < n && !isLineEnd(text[i]))
            ++i;
    };
    while (i < n) {
        const QChar c = text[i];
        if (isLineEnd(c) || c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c == u';' || c == u'#') {
            skipLine();
            continue;
        }
        const qsizetype lineStart = i;
        // The physical line is enough to find the header or the '='; the value is read from the
        // full text, since it may continue on later lines.
        skipLine();
        const QStringView line = QStringView(text).mid(lineStart, i - lineStart);
        if (c == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A header without ']' is skipped, and the keys below it stay in the section before.
            if (close < 0)
                continue;
            const QStringView name = line.mid(1, close - 1).trimmed();
            // [General] in any case means the top level. [%General], 8 characters, is a section
            // really called General; unescapeKey would leave its '%' in the name, as "%Ge" is no
            // valid escape.
            if (name.compare(generalSection, Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.size() == 8 && name.front() == u'%' && name.mid(1).compare(generalSection, Qt::CaseInsensitive) == 0)
                section = name.mid(1).toString();
            else
                section = unescapeKey(name);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = unescapeKey(line.left(equals).trimmed());
        if (key.isEmpty())
            continue;
        qsizetype valueStart = lineStart + equals + 1;
        const QVariant value = readValue(text, valueStart);
        // Moves past continuation lines, which would otherwise be parsed as lines of their own.
        i = valueStart;
        // A key given twice keeps its last value.
        map.insert(section.isEmpty() ? key : section + u'/' + key, value);
    }
    return map;
}

QByteArray write(const Map& map)
{
    // The top-level keys first, as [General], then each section in order.
    QList<std::pair<QString, QVariant>> general;
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A key ending in '/' stays whole: its section would hold an empty key.
        const qsizetype slash = it.key().indexOf(u'/');
        // Splits at the first slash only: "a/b/c" goes to section a as "b/c", written b\c. A key
        // starting with '/' has no section name and stays at the top level.
        if (slash > 0 && slash < it.key().size() - 1)
            sections[it.key().left(slash)].append({it.key().mid(slash + 1), it.value()});
        else
            general.append({it.key(), it.value()});
    }
    QByteArray out;
    const auto writeSection = [&out](const QString& name, const QList<std::pair<QString, QVariant>>& entries) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        // An empty name stands for the top level. A section really named General gets a '%' in
        // front, so that parse does not merge it into the top level.
        if (name.isEmpty())
            out += generalSection.toLatin1();
        else if (name.compare(generalSection, Qt::CaseInsensitive) == 0)
            out += '%' + name.toLatin1();
        else
            escapeKey(name, out);
        out += "]\n";
        for (const auto& [key, value] : entries) {
            // The line is built apart, so a value that writeValue refuses leaves no bare "key=" in
            // out.
            QByteArray line;
            escapeKey(key, line);
            line += '=';
            if (!writeValue(value, line))
                continue;
            out += line + '\n';
        }
    };
    if (!general.isEmpty())
        writeSection(QString(), general);
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        writeSection(it.key(), it.value());
    return out;
}

// The same set of types appears in keptType, encode and decodeRaw; a new type has to be added to
// all four.
bool typeIsKept(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

QMetaType keptType(QStringView name)
{
    static const QMetaType kept[] = {
        QMetaType::fromType<bool>(),      QMetaType::fromType<int>(),        QMetaType::fromType<uint>(),
        QMetaType::fromType<qlonglong>(), QMetaType::fromType<qulonglong>(), QMetaType::fromType<double>(),
        QMetaType::fromType<float>(),     QMetaType::fromType<QString>(),    QMetaType::fromType<QStringList>(),
        QMetaType::fromType<QByteArray>()};
    for (const QMetaType& type : kept)
        if (name == QLatin1String(type.name()))
            return type;
    return QMetaType();
}

// Each form made here is one that decodeRaw reads back for the same type.
std::optional<QVariant> encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(value.toString());
    case QMetaType::Double:
    // Widening a float to double loses nothing, so the cast back in decodeRaw gives the same
    // float.
    case QMetaType::Float:
        // The shortest text that reads back as the same number.
        return QVariant(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    case QMetaType::QString:
        return QVariant(rawString(value.toString()));
    case QMetaType::QStringList: {
        // As QSettings writes lists: none is "@Invalid()", one is the item itself.
        const QStringList items = value.toStringList();
        if (items.isEmpty())
            return QVariant(QStringLiteral("@Invalid()"));
        // An item that reads "@Invalid()" is stored as "@@Invalid()", so it stays distinct from
        // the empty list.
        if (items.size() == 1)
            return QVariant(rawString(items.first()));
        QStringList raw;
        for (const QString& item : items)
            raw << rawString(item);
        return QVariant(raw);
    }
    case QMetaType::QByteArray:
        return QVariant(QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')');
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> decode(const QVariant& stored, QMetaType type)
{
    if (!typeIsKept(type))
        return std::nullopt;
    const QMetaType storedType = stored.metaType();
    // A stored QString is taken as file text, even one set in this process, so strings must pass
    // through encode first: a bare "@x" decodes to nothing.
    if (storedType == QMetaType::fromType<QString>() || storedType == QMetaType::fromType<QStringList>())
        return decodeRaw(stored, type);
    // A typed value (written in this process): of the type asked for, or
    // read through its text like a stored one.
    if (!typeIsKept(storedType))
        return std::nullopt;
    if (storedType == type)
        return stored;
    // Another kept type goes through its text: an int 5 asked for as a double gives 5.0, asked for
    // as a bool gives nothing.
    const auto raw = encode(stored);
    return raw ? decodeRaw(*raw, type) : std::nullopt;
}

} // namespace SettingsText
