/*
 * Reads a JSON object from a device in chunks and parses its top-level arrays one element at a
 * time instead of whole. Input finds where a value ends and hands out its raw text, parsed() turns
 * that text into a QJsonValue, and read() walks the members and passes the results to the handler.
 * Values are delivered before the rest of the document is checked, so an ExportFileSyntaxError can
 * follow calls already made.
 */
#include "Data/LocalStore/Export/ExportFileReader.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <VelCore/JsonDocument.h>

namespace {

constexpr qint64 kChunk = 1 << 20;

class Input {
public:
    explicit Input(QIODevice& device) : m_device(device) {}

    int peek()
    {
        // The end gives -1; bytes come back as 0 to 255, so 0xFF is not mistaken for it.
        if (m_pos == m_buffer.size() && !fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_pos]);
    }
    int get()
    {
        const int c = peek();
        if (c >= 0)
            ++m_pos;
        return c;
    }
    void skipSpace()
    {
        for (;;) {
            const int c = peek();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }
    // Counted from where reading began: position 10 in the second chunk, after a full first one,
    // is 1048576 + 10 = 1048586.
    qint64 offset() const { return m_before + m_pos; }

    // The text of the value that starts here, as it stands in the file.
    QByteArray value()
    {
        m_captured.clear();
        m_capturing = true;
        m_start = m_pos;
        scanValue();
        m_captured.append(m_buffer.constData() + m_start, m_pos - m_start);
        m_capturing = false;
        return m_captured;
    }

    [[noreturn]] void fail(const QString& what) const
    {
        throw ExportFileSyntaxError(QStringLiteral("%1 at offset %2").arg(what).arg(offset()));
    }

private:
    bool fill()
    {
        // The buffer is about to be replaced: the part of the value in it is saved first, and the
        // rest starts at 0 of the next.
        if (m_capturing) {
            m_captured.append(m_buffer.constData() + m_start, m_buffer.size() - m_start);
            m_start = 0;
        }
        m_before += m_buffer.size();
        m_buffer = m_device.read(kChunk);
        m_pos = 0;
        return !m_buffer.isEmpty();
    }

    void scanString()
    {
        for (;;) {
            const int c = get();
            if (c < 0)
                fail(QStringLiteral("unterminated string"));
            if (c == '"')
                return;
            // The byte after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (c == '\\' && get() < 0)
                fail(QStringLiteral("unterminated string"));
        }
    }

    // Finds the end of a value; its text is checked by the JSON parser after.
    void scanValue()
    {
        const int first = peek();
        if (first < 0)
            fail(QStringLiteral("unexpected end of the document"));
        if (first == '"') {
            ++m_pos;
            scanString();
            return;
        }
        if (first == '{' || first == '[') {
            // The opening bracket is still unread and counts as the first level: {"a":[1]} goes 1,
            // 2, 1, 0. Both kinds share the count, so [} ends here too and is left to the parser
            // to reject.
            int depth = 0;
            for (;;) {
                const int c = get();
                if (c < 0)
                    fail(QStringLiteral("unterminated object or array"));
                if (c == '"')
                    scanString();
                else if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return;
            }
        }
        // The separator that ends a scalar stays unread for read() to check.
        for (;;) {
            const int c = peek();
            if (c < 0 || c == ',' || c == ']' || c == '}' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                break;
            ++m_pos;
        }
        // Nothing was taken, as after the comma in [1,]. Equal positions alone do not prove it:
        // when 12 ends exactly with its chunk, both are 0 in the next one, and only the captured
        // text shows the difference.
        if (m_pos == m_start && m_captured.isEmpty())
            fail(QStringLiteral("illegal value"));
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_before = 0;
    bool m_capturing = false;
    qsizetype m_start = 0;
    QByteArray m_captured;
};

// A failure reports the input's offset, which by now lies just past the value, not the place
// inside it where parsing stopped.
QJsonValue parsed(const QByteArray& text, const Input& input)
{
    QJsonParseError error{};
    if (text.startsWith('{')) {
        const QJsonDocument document = Json::parseDocument(text, &error);
        if (error.error == QJsonParseError::NoError)
            return document.object();
    } else {
        // The parser takes only containers: a scalar goes in an array.
        const QJsonDocument document = Json::parseDocument('[' + text + ']', &error);
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().at(0);
    }
    input.fail(error.error == QJsonParseError::NoError ? QStringLiteral("illegal value") : error.errorString());
}

} // namespace

void ExportFileReader::read(QIODevice& device, const Handler& handler)
{
    Input in(device);
    const auto report = [&] {
        if (handler.progress)
            handler.progress(in.offset());
    };
    in.skipSpace();
    if (in.get() != '{')
        in.fail(QStringLiteral("the document is not an object"));
    in.skipSpace();
    if (in.peek() == '}') {
        in.get();
    } else {
        for (;;) {
            in.skipSpace();
            if (in.peek() != '"')
                in.fail(QStringLiteral("missing name of a member"));
            // Parsed like a value, so that escapes in the name are decoded.
            const QString key = parsed(in.value(), in).toString();
            in.skipSpace();
            if (in.get() != ':')
                in.fail(QStringLiteral("missing name separator"));
            in.skipSpace();
            if (in.peek() == '[') {
                in.get();
                // Called before the first element, and for an empty array too.
                if (handler.array)
                    handler.array(key);
                in.skipSpace();
                if (in.peek() == ']') {
                    in.get();
                } else {
                    for (qsizetype index = 0;; ++index) {
                        in.skipSpace();
                        const QJsonValue element = parsed(in.value(), in);
                        if (handler.element)
                            handler.element(key, index, element);
                        report();
                        in.skipSpace();
                        const int c = in.get();
                        if (c == ']')
                            break;
                        if (c != ',')
                            in.fail(QStringLiteral("missing value separator"));
                    }
                }
            } else {
                const QJsonValue value = parsed(in.value(), in);
                if (handler.member)
                    handler.member(key, value);
            }
            report();
            in.skipSpace();
            const int c = in.get();
            if (c == '}')
                break;
            if (c != ',')
                in.fail(QStringLiteral("missing value separator"));
        }
    }
    in.skipSpace();
    if (in.peek() >= 0)
        in.fail(QStringLiteral("garbage at the end of the document"));
    // Takes in the closing brace and any whitespace after it.
    report();
}
