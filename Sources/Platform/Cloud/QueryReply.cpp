/*
 * Reads a query reply in two passes without building a JSON tree of it. scanQueryReply walks all
 * the bytes, checks their syntax and notes for each result the document's name, update time and
 * byte range; readScannedDocument then decodes one such range into a Document. The ranges are
 * offsets, so the second pass needs the same bytes the first one saw. Both passes move one cursor
 * forward through Scanner's helpers, which test it against the end before reading.
 * DocumentDecodingError marks malformed input and LeftToReader a form the quick read declines; the
 * second pass turns both into an empty optional.
 */
#include "Platform/Cloud/QueryReply.h"

#include "Platform/Cloud/DocumentValue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <optional>
#include <utility>
#include <vector>
#include <VelCore/JsonDocument.h>

namespace cloud {

namespace {

// Deepest level value() accepts, which bounds its recursion. An empty array at level 256 still
// passes, but an element inside it would be level 257 and is refused as not JSON.
constexpr int kMaxNesting = 256;

// A strict JSON reader over the reply's bytes that keeps only what a poll
// needs; every other value is checked and skipped.
class Scanner {
public:
    // Keeps pointers into `bytes` and copies nothing, so the array must live, unchanged, as long
    // as the scanner does.
    explicit Scanner(const QByteArray& bytes)
        : m_start(bytes.constData()), m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }
    Scanner(const char* begin, const char* end) : m_start(begin), m_p(begin), m_end(end) {}

    // Accepts one array with nothing but whitespace around it: "[]" gives an empty list, "[{}] x"
    // throws. After a comma another result is required, so "[{},]" fails in result() at the
    // bracket.
    std::vector<ScannedResult> results()
    {
        std::vector<ScannedResult> found;
        expect('[', "not a list of results");
        if (!next(']')) {
            do {
                found.push_back(result());
            } while (next(','));
            expect(']', "not a list of results");
        }
        space();
        if (m_p != m_end)
            notJson();
        return found;
    }

protected:
    [[noreturn]] static void notJson() { throw DocumentDecodingError(QStringLiteral("The reply is not JSON.")); }
    [[noreturn]] static void fail(const char* what)
    {
        throw DocumentDecodingError(QStringLiteral("The reply is %1.").arg(QLatin1String(what)));
    }

    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    // Takes `c` when it comes next.
    bool next(char c)
    {
        // Whitespace is skipped even when `c` does not follow; the cursor then stands on the next
        // token or at the end.
        space();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    // `what` completes the sentence in fail(), so "not JSON" here gives the same text as
    // notJson().
    void expect(char c, const char* what)
    {
        if (!next(c))
            fail(what);
    }

    // A result without a document keeps begin at -1, which is what hasDocument() tests.
    ScannedResult result()
    {
        ScannedResult result;
        space();
        if (m_p >= m_end || *m_p != '{')
            throw DocumentDecodingError(QStringLiteral("A result is not an object."));
        ++m_p;
        if (next('}'))
            return result;
        do {
            const QString key = string(true);
            expect(':', "not JSON");
            space();
            if (key == QLatin1String("document")) {
                if (m_p >= m_end || *m_p != '{')
                    throw DocumentDecodingError(QStringLiteral("A document is not an object."));
                // begin is the offset of the opening brace, end the one just past the closing
                // brace. In [{"document":{}}] the brace is byte 13 and the cursor stops at 15, so
                // the range holds the two bytes {}.
                result.begin = m_p - m_start;
                document(result);
                result.end = m_p - m_start;
            } else {
                value(1);
            }
        } while (next(','));
        expect('}', "not JSON");
        return result;
    }

    // Needs the cursor on the opening brace, which result() has checked. A name or update time
    // that is not a string is checked and skipped like an unknown member.
    void document(ScannedResult& result)
    {
        ++m_p; // '{'
        if (next('}'))
            return;
        do {
            const QString key = string(true);
            expect(':', "not JSON");
            space();
            const bool text = m_p < m_end && *m_p == '"';
            if (text && key == QLatin1String("name"))
                result.name = string(true);
            else if (text && key == QLatin1String("updateTime"))
                result.updateTime = string(true);
            else
                value(2);
        } while (next(','));
        expect('}', "not JSON");
    }

    // Checks one value of any kind and steps past it, choosing the branch by its first byte. Depth
    // counts levels below the result: its own members are level 1 and the document's members level
    // 2, as the document itself takes one.
    void value(int depth)
    {
        if (depth > kMaxNesting)
            notJson();
        space();
        if (m_p >= m_end)
            notJson();
        switch (*m_p) {
        case '{':
            ++m_p;
            if (next('}'))
                return;
            do {
                string(false);
                expect(':', "not JSON");
                value(depth + 1);
            } while (next(','));
            expect('}', "not JSON");
            return;
        case '[':
            ++m_p;
            if (next(']'))
                return;
            do {
                value(depth + 1);
            } while (next(','));
            expect(']', "not JSON");
            return;
        case '"':
            string(false);
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            // number() refuses a byte that cannot start a number, such as the bracket after the
            // trailing comma in "[1,]".
            number();
        }
    }

    // Reads just the word's own letters: in "truex" the x is left, and the caller fails on it when
    // it looks for a comma or a closing bracket.
    void literal(const char* word)
    {
        for (const char* c = word; *c; ++c) {
            if (m_p >= m_end || *m_p != *c)
                notJson();
            ++m_p;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    void number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || !digit(*m_p))
            notJson();
        // A leading zero stands alone, as JSON requires. For "012" the cursor stops before the 1,
        // where the caller finds neither a comma nor a closing bracket.
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p >= m_end || !digit(*m_p))
                notJson();
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p >= m_end || !digit(*m_p))
                notJson();
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
    }

    static bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // A string; its text when `wanted` (escapes decoded as the JSON reader does).
    QString string(bool wanted)
    {
        space();
        if (m_p >= m_end || *m_p != '"')
            notJson();
        const char* open = m_p;
        ++m_p;
        bool escaped = false;
        for (;;) {
            if (m_p >= m_end)
                notJson();
            // The unsigned copy matters for the test against 0x20: where char is signed, a UTF-8
            // byte such as 0xC3 would be negative and be taken for a control character.
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c < 0x20)
                notJson();
            if (c == '\\') {
                escaped = true;
                ++m_p;
                if (m_p >= m_end)
                    notJson();
                switch (*m_p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u':
                    // The cursor is on the u, so five bytes must remain: the u and four hex
                    // digits. Adding 4 puts it on the last digit, and the common step after the
                    // switch moves past that.
                    if (m_end - m_p < 5 || !hex(m_p[1]) || !hex(m_p[2]) || !hex(m_p[3]) || !hex(m_p[4]))
                        notJson();
                    m_p += 4;
                    break;
                default:
                    notJson();
                }
            }
            ++m_p;
        }
        const char* close = m_p;
        ++m_p;
        if (!wanted)
            return QString();
        if (!escaped)
            return Json::textFromUtf8(QByteArrayView(open + 1, close - open - 1));
        // The string goes, quotes included, into an array of one element to make a whole JSON
        // document for the parser. The raw text "a\n" is 5 bytes with its quotes, close - open is
        // 4, and the brackets make it 7, hence the 3 in the reserve.
        QByteArray wrapped;
        wrapped.reserve(close - open + 3);
        wrapped.append('[').append(open, close - open + 1).append(']');
        const QJsonDocument decoded = Json::parseDocument(wrapped);
        if (!decoded.isArray() || decoded.array().size() != 1)
            notJson();
        return decoded.array().at(0).toString();
    }

    const char* m_start;
    const char* m_p;
    const char* m_end;
};

// Thrown when a document uses a form the quick read leaves to the JSON reader.
struct LeftToReader {};

// Levels of nested field values read here, the outermost being level 1. A deeper value is not an
// error: it is left to the JSON reader.
constexpr int kMaxValueDepth = 32;

// A document object read straight from the reply's bytes into a Document, for
// the forms the server writes: one kind per value, integers as text, no key
// twice. Anything else (doubles among them) is left to the JSON reader, which
// decodes it or names what is wrong, so both give the same.
// The field names a thread has read before, by their bytes: the documents of
// a reply name the same few fields, each name then made once, not once a
// document. Names of plain ASCII only, and only so many.
class FieldNames {
public:
    // One cache per thread, so no locking is needed; it lasts across replies until the thread
    // ends.
    static FieldNames& ofThisThread()
    {
        thread_local FieldNames names;
        return names;
    }
    // The pointer goes into a slot's vector, which a later add() may reallocate, so copy the name
    // before adding another.
    const QString* find(QByteArrayView bytes) const
    {
        for (const auto& [known, name] : m_slots[slotOf(bytes)])
            if (QByteArrayView(known) == bytes)
                return &name;
        return nullptr;
    }
    // Does not look for a duplicate: fieldName() calls it after find() has missed. Once the limit
    // is reached new names are not kept, and are decoded again whenever they occur.
    void add(QByteArrayView bytes, const QString& name)
    {
        if (m_count >= kMaxNames)
            return;
        m_slots[slotOf(bytes)].emplace_back(bytes.toByteArray(), name);
        ++m_count;
    }

private:
    static constexpr int kMaxNames = 1024;
    // A cheap hash of length, first and last byte. For "name" it is 4 * 131 + 110 * 7 + 101 =
    // 1395, slot 115. Names alike in all three, such as "title" and "table", share a slot, where
    // find() compares the full bytes.
    static size_t slotOf(QByteArrayView bytes)
    {
        size_t hash = static_cast<size_t>(bytes.size());
        if (!bytes.isEmpty())
            hash = hash * 131 + static_cast<unsigned char>(bytes.front()) * 7
                + static_cast<unsigned char>(bytes.back());
        return hash % 128;
    }
    std::array<std::vector<std::pair<QByteArray, QString>>, 128> m_slots;
    int m_count = 0;
};

// Reads the bytes of a single document and gives it whole or throws. The inherited helpers throw
// DocumentDecodingError beside this class's own LeftToReader, so a caller has to handle both.
class DocumentReader : public Scanner {
public:
    using Scanner::Scanner;

    bool atEnd()
    {
        space();
        return m_p == m_end;
    }

    // Takes the three members it knows in any order and skips the others. The optionals tell "not
    // seen" from "seen but empty", which is how a repeated one is noticed. Missing fields or
    // updateTime leave what documentNamed() built; a missing name is declined.
    Document document(const QString& documentsRoot)
    {
        space();
        if (m_p >= m_end || *m_p != '{')
            throw LeftToReader();
        ++m_p;
        std::optional<QString> name;
        std::optional<FieldMap> fields;
        std::optional<QString> updateTime;
        if (!next('}')) {
            do {
                const QByteArrayView key = plainKey();
                expect(':', "not JSON");
                space();
                if (key == "name") {
                    if (name || !atString())
                        throw LeftToReader();
                    name = text();
                } else if (key == "fields") {
                    if (fields)
                        throw LeftToReader();
                    fields = fieldMap(1);
                } else if (key == "updateTime") {
                    if (updateTime)
                        throw LeftToReader();
                    if (atString())
                        updateTime = text();
                    else {
                        value(2);
                        // Set, though empty, so that a second updateTime is still declined.
                        updateTime = QString();
                    }
                } else {
                    value(2);
                }
            } while (next(','));
            expect('}', "not JSON");
        }
        if (!name)
            throw LeftToReader();
        Document document = documentNamed(*name, documentsRoot);
        if (fields)
            document.fields = std::move(*fields);
        if (updateTime)
            document.updateTime = std::move(*updateTime);
        return document;
    }

private:
    bool atString() const { return m_p < m_end && *m_p == '"'; }

    // A key without escapes, as its bytes.
    QByteArrayView plainKey()
    {
        space();
        if (!atString())
            throw LeftToReader();
        const char* open = ++m_p;
        while (m_p < m_end && *m_p != '"') {
            if (*m_p == '\\')
                throw LeftToReader();
            ++m_p;
        }
        if (m_p >= m_end)
            throw LeftToReader();
        // The view points into the reply and owns nothing. Its length runs up to the closing
        // quote, and the postfix step then moves the cursor past it: for "name" the view is 4
        // bytes.
        return QByteArrayView(open, m_p++ - open);
    }

    // A string's text; one that is not valid UTF-8 is left to the JSON reader,
    // which refuses it (a replacement character already there is left too).
    QString text()
    {
        QString decoded = string(true);
        if (decoded.contains(QChar::ReplacementCharacter))
            throw LeftToReader();
        return decoded;
    }

    // A field's name (at its opening quote): as text() reads it, a name read
    // before on this thread taken from there.
    QString fieldName()
    {
        // Looks ahead without moving the cursor, so each fallback to text() still starts at the
        // opening quote. An escape, a control character or a non-ASCII byte ends the look-ahead,
        // and text() then accepts or refuses the name.
        const char* const open = m_p + 1;
        const char* close = open;
        while (close < m_end && *close != '"') {
            const auto c = static_cast<unsigned char>(*close);
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return text();
            ++close;
        }
        if (close >= m_end)
            return text();
        const QByteArrayView bytes(open, close - open);
        FieldNames& names = FieldNames::ofThisThread();
        if (const QString* known = names.find(bytes)) {
            // The look-ahead left the cursor on the opening quote, so a hit has to step over the
            // name itself.
            m_p = close + 1;
            return *known;
        }
        QString name = text();
        names.add(bytes, name);
        return name;
    }

    // `depth` is the level of the values in this map: document() starts at 1, and fieldValue()
    // adds one for a nested map or array.
    FieldMap fieldMap(int depth)
    {
        space();
        if (m_p >= m_end || *m_p != '{')
            throw LeftToReader();
        ++m_p;
        FieldMap map;
        if (next('}'))
            return map;
        do {
            space();
            if (!atString())
                throw LeftToReader();
            QString key = fieldName();
            expect(':', "not JSON");
            FieldValue value = fieldValue(depth);
            // emplace reports a key that is already there, which is how a repeated field name is
            // noticed.
            if (!map.emplace(std::move(key), std::move(value)).second)
                throw LeftToReader();
        } while (next(','));
        expect('}', "not JSON");
        return map;
    }

    // Reads one object holding exactly one kind and its value. An empty object is declined by
    // plainKey(), a second kind by the closing-brace test at the end.
    FieldValue fieldValue(int depth)
    {
        if (depth > kMaxValueDepth)
            throw LeftToReader();
        space();
        if (m_p >= m_end || *m_p != '{')
            throw LeftToReader();
        ++m_p;
        const QByteArrayView kind = plainKey();
        expect(':', "not JSON");
        space();
        FieldValue value;
        if (kind == "stringValue") {
            if (!atString())
                throw LeftToReader();
            value = FieldValue::fromText(text());
        } else if (kind == "booleanValue") {
            if (m_p < m_end && *m_p == 't') {
                literal("true");
                value = FieldValue::fromBool(true);
            } else if (m_p < m_end && *m_p == 'f') {
                literal("false");
                value = FieldValue::fromBool(false);
            } else {
                throw LeftToReader();
            }
        } else if (kind == "integerValue") {
            value = FieldValue::fromInteger(integerText());
        } else if (kind == "timestampValue") {
            if (!atString())
                throw LeftToReader();
            value = FieldValue::fromTimestamp(Timestamp::fromText(text()));
        } else if (kind == "nullValue") {
            // Null comes as the literal or as the string "NULL_VALUE"; in both cases `value` stays
            // as it was default-built.
            if (m_p < m_end && *m_p == 'n')
                literal("null");
            else if (!atString() || plainKey() != "NULL_VALUE")
                throw LeftToReader();
        } else if (kind == "mapValue") {
            value = FieldValue::fromMap(wrapped("fields", [&] { return fieldMap(depth + 1); }));
        } else if (kind == "arrayValue") {
            value = FieldValue::fromArray(wrapped("values", [&] { return values(depth + 1); }));
        } else {
            throw LeftToReader();
        }
        if (!next('}'))
            throw LeftToReader();
        return value;
    }

    // {} or {"<key>": what read()} reads; an empty one gives what T() is.
    template <typename Read>
    auto wrapped(const char* key, Read read) -> decltype(read())
    {
        // `read` starts just past the colon and must skip whitespace itself, as fieldMap() and
        // values() do. A second member beside `key` is declined.
        if (m_p >= m_end || *m_p != '{')
            throw LeftToReader();
        ++m_p;
        if (next('}'))
            return {};
        if (plainKey() != key)
            throw LeftToReader();
        expect(':', "not JSON");
        auto inner = read();
        if (!next('}'))
            throw LeftToReader();
        return inner;
    }

    std::vector<FieldValue> values(int depth)
    {
        space();
        if (m_p >= m_end || *m_p != '[')
            throw LeftToReader();
        ++m_p;
        std::vector<FieldValue> items;
        if (next(']'))
            return items;
        do {
            items.push_back(fieldValue(depth));
            // An array directly inside an array is left to the JSON reader; one inside a map
            // inside an array is read here.
            if (items.back().type() == FieldValue::Type::array)
                throw LeftToReader();
        } while (next(','));
        expect(']', "not JSON");
        return items;
    }

    // An integer's text: an optional minus and up to 18 digits, so it cannot overflow.
    qint64 integerText()
    {
        if (!atString())
            throw LeftToReader();
        const QByteArrayView digits = plainKey();
        // For "-42" `at` starts at 1 and the loop builds 4, then 42, negated at the end. Both ""
        // and "-" have a size equal to `at` and are declined, so digits.front() below has a byte
        // to read.
        qsizetype at = !digits.isEmpty() && digits.front() == '-' ? 1 : 0;
        if (digits.size() == at || digits.size() - at > 18)
            throw LeftToReader();
        qint64 number = 0;
        for (; at < digits.size(); ++at) {
            if (!digit(digits[at]))
                throw LeftToReader();
            number = number * 10 + (digits[at] - '0');
        }
        return digits.front() == '-' ? -number : number;
    }
};

} // namespace

std::vector<ScannedResult> scanQueryReply(const QByteArray& reply)
{
    return Scanner(reply).results();
}

std::optional<Document> readScannedDocument(const QByteArray& reply, const ScannedResult& result,
                                            const QString& documentsRoot)
{
    // The range is checked against this reply before pointers are made from it.
    if (!result.hasDocument() || result.begin > result.end || result.end > reply.size())
        return std::nullopt;
    // Bytes that are not UTF-8 anywhere in it (a key, a skipped value) make
    // the JSON reader refuse the document: it decides.
    if (!QByteArrayView(reply.constData() + result.begin, result.end - result.begin).isValidUtf8())
        return std::nullopt;
    // Both ways of giving up end in the empty optional below, so the caller cannot tell them apart
    // here.
    try {
        DocumentReader reader(reply.constData() + result.begin, reply.constData() + result.end);
        Document document = reader.document(documentsRoot);
        // The document must fill its range; anything but whitespace after its closing brace gives
        // none.
        if (reader.atEnd())
            return document;
    } catch (const LeftToReader&) {
    } catch (const DocumentDecodingError&) {
    }
    return std::nullopt;
}

} // namespace cloud
