#include "Platform/Cloud/QueryReply.h"

#include "Platform/Cloud/DocumentValue.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cloud {

namespace {

constexpr int kMaxNesting = 256;

// A strict JSON reader over the reply's bytes that keeps only what a poll
// needs; every other value is checked and skipped.
class Scanner {
public:
    explicit Scanner(const QByteArray& bytes)
        : m_start(bytes.constData()), m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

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

private:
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
        space();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void expect(char c, const char* what)
    {
        if (!next(c))
            fail(what);
    }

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
            number();
        }
    }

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
            return QString::fromUtf8(open + 1, close - open - 1);
        QByteArray wrapped;
        wrapped.reserve(close - open + 3);
        wrapped.append('[').append(open, close - open + 1).append(']');
        const QJsonDocument decoded = QJsonDocument::fromJson(wrapped);
        if (!decoded.isArray() || decoded.array().size() != 1)
            notJson();
        return decoded.array().at(0).toString();
    }

    const char* m_start;
    const char* m_p;
    const char* m_end;
};

} // namespace

std::vector<ScannedResult> scanQueryReply(const QByteArray& reply)
{
    return Scanner(reply).results();
}

} // namespace cloud
