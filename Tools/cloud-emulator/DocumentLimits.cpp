/*
 * Measures documents in their REST JSON form and refuses those too large to store. valueSize() and
 * fieldsSize() call each other to walk nested maps, and documentSize() adds the name and the fixed
 * overheads. check() measures the top-level fields one by one, then the whole document, and throws
 * at the first limit broken.
 */
#include "cloud-emulator/DocumentLimits.h"

#include "cloud-emulator/CloudEmulator.h"

#include <QJsonArray>
#include <QLocale>

namespace documentLimits {

qint64 stringSize(const QString& text)
{
    // Counts encoded bytes, not characters: "é" is 2 bytes in UTF-8 and so has size 3.
    return text.toUtf8().size() + 1;
}

namespace {

// A reference's size is its document name's: the ids after "documents/", + 16.
qint64 referenceSize(const QString& reference)
{
    const qsizetype at = reference.indexOf(QLatin1String("/documents/"));
    // 11 is the length of "/documents/". For ".../documents/users/ab" the path is "users/ab", so
    // the size is 16 + 6 + 3 = 25. Text without that marker is measured whole.
    const QString path = at < 0 ? reference : reference.mid(at + 11);
    qint64 size = 16;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        size += stringSize(segment);
    return size;
}

} // namespace

qint64 valueSize(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (object.contains(QStringLiteral("stringValue")))
        return stringSize(object.value(QStringLiteral("stringValue")).toString());
    // Bytes count decoded: 4 base64 characters without padding are 3 bytes.
    if (object.contains(QStringLiteral("bytesValue")))
        return QByteArray::fromBase64(object.value(QStringLiteral("bytesValue")).toString().toLatin1()).size();
    if (object.contains(QStringLiteral("booleanValue")) || object.contains(QStringLiteral("nullValue")))
        return 1;
    if (object.contains(QStringLiteral("integerValue")) || object.contains(QStringLiteral("doubleValue"))
        || object.contains(QStringLiteral("timestampValue")))
        return 8;
    if (object.contains(QStringLiteral("geoPointValue")))
        return 16;
    if (object.contains(QStringLiteral("referenceValue")))
        return referenceSize(object.value(QStringLiteral("referenceValue")).toString());
    if (object.contains(QStringLiteral("arrayValue"))) {
        qint64 size = 0;
        for (const QJsonValue& element :
             object.value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray())
            size += valueSize(element);
        return size;
    }
    // A map adds nothing of its own: {"a": true} is 2 for the name + 1 for the value = 3.
    if (object.contains(QStringLiteral("mapValue")))
        return fieldsSize(object.value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject());
    return 0;
}

qint64 fieldsSize(const QJsonObject& fields)
{
    qint64 size = 0;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        size += stringSize(it.key()) + valueSize(it.value());
    return size;
}

qint64 documentSize(const QString& collection, const QString& id, const QJsonObject& fields)
{
    // For "users", "ab" and one integer field "n": 6 + 3 + 16 + (2 + 8) + 32 = 67.
    return stringSize(collection) + stringSize(id) + 16 + fieldsSize(fields) + 32;
}

void check(const QString& name, const QString& collection, const QString& id, const QJsonObject& fields)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // Only top-level fields are held to this limit; what is nested counts towards the field
        // that contains it. The 1 that stringSize() adds is taken off again, so a text of exactly
        // 1048487 bytes still passes.
        const QJsonObject value = it.value().toObject();
        // A text's bytes, as the service measures it against the limit.
        const qint64 size = value.contains(QStringLiteral("stringValue"))
            ? stringSize(value.value(QStringLiteral("stringValue")).toString()) - 1
            : valueSize(value);
        if (size > maximumFieldValueSize)
            throw EmulatorError(400,
                                QStringLiteral("The value of property \"%1\" is longer than %2 bytes.")
                                    .arg(it.key())
                                    .arg(maximumFieldValueSize),
                                QStringLiteral("INVALID_ARGUMENT"));
    }
    const qint64 size = documentSize(collection, id, fields);
    if (size > maximumDocumentSize) {
        // The message groups digits the English way (1,048,576) whatever the machine's locale.
        // Passing the three texts in one arg() call keeps a "%2" inside the name from being
        // replaced.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        throw EmulatorError(400,
                            QStringLiteral("Document '%1' cannot be written because its size (%2 bytes) exceeds the "
                                           "maximum allowed size of %3 bytes.")
                                .arg(name, english.toString(size), english.toString(maximumDocumentSize)),
                            QStringLiteral("INVALID_ARGUMENT"));
    }
}

} // namespace documentLimits
