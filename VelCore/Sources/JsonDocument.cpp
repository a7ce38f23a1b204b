#include "VelCore/JsonDocument.h"

#include <QStringDecoder>

namespace Json {

QJsonDocument parseDocument(const QByteArray& json, QJsonParseError* error)
{
    // Qt drops U+FEFF's bytes where a run of plain bytes of a string begins:
    // after the opening quote and after each escape. Past a byte-order mark
    // of the document, the bytes can stand only inside a string, where the
    // escape means the same.
    static const QByteArray mark("\xEF\xBB\xBF");
    const qsizetype from = json.startsWith(mark) ? mark.size() : 0;
    if (json.indexOf(mark, from) < 0)
        return QJsonDocument::fromJson(json, error);
    QByteArray escaped = json.mid(from);
    escaped.replace(mark, QByteArrayLiteral("\\ufeff"));
    return QJsonDocument::fromJson(escaped, error);
}

QString textFromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace Json
