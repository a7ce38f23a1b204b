/*
 * Converts the whole content of a version-1 export file between JSON text and typed records, with
 * all of it held in memory. Encoding puts the version and the four lists into one ordered object,
 * and decoding reads the same keys back through a single template that adds the place of a failure
 * to its error. A last step turns the stored records into the program's values.
 */
#include "Data/LocalStore/Export/ExportedData.h"

#include "VelCore/Json.h"

namespace {

template <typename M>
OrderedJson::Array encodeAll(const QList<M>& records)
{
    OrderedJson::Array array;
    array.elements.reserve(records.size());
    for (const auto& record : records)
        array.elements.append(record.toJson());
    return array;
}

// An absent key is an error, while an empty array gives an empty list. The first element that
// fails ends the decoding.
template <typename M>
QList<M> decodeAll(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound, key, QStringLiteral("key not found"));
    if (!it->isArray()) {
        // The helper raises the mismatch; it is caught here only to put the key in front.
        try {
            Json::typeMismatch("array", *it);
        } catch (const DecodingError& error) {
            throw error.prefixed(key);
        }
    }
    const QJsonArray array = it->toArray();
    QList<M> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            records.append(M::fromJson(array.at(i)));
        } catch (const DecodingError& error) {
            // A failure in the third task gets the prefix tasks[2].
            throw error.prefixed(QStringLiteral("%1[%2]").arg(key).arg(i));
        }
    }
    return records;
}

} // namespace

QByteArray ExportedDataV1::toJson() const
{
    OrderedJson::Object root;
    root.add(QStringLiteral("version"), QJsonValue(version))
        .add(QStringLiteral("tasks"), encodeAll(tasks))
        .add(QStringLiteral("sections"), encodeAll(sections))
        .add(QStringLiteral("projects"), encodeAll(projects))
        .add(QStringLiteral("areas"), encodeAll(areas));
    return OrderedJson::write(root);
}

ExportedDataV1 ExportedDataV1::fromJson(const QJsonValue& json)
{
    const QJsonObject object = Json::requireObject(json);
    ExportedDataV1 data;
    // The number is kept as read and is not compared with 1 here.
    data.version = Json::require<qint64>(object, QStringLiteral("version"));
    data.tasks = decodeAll<SDSchemaV1::SDTaskDo>(object, QStringLiteral("tasks"));
    data.sections = decodeAll<SDSchemaV1::SDProjectSection>(object, QStringLiteral("sections"));
    data.projects = decodeAll<SDSchemaV1::SDProject>(object, QStringLiteral("projects"));
    data.areas = decodeAll<SDSchemaV1::SDArea>(object, QStringLiteral("areas"));
    return data;
}

ExportedData ExportedDataV1::toExportedData() const
{
    ExportedData data;
    data.version = version;
    for (const auto& t : tasks)
        data.tasks.append(t.toTaskDo());
    for (const auto& s : sections)
        data.sections.append(s.toProjectSection());
    for (const auto& p : projects)
        data.projects.append(p.toProject());
    for (const auto& a : areas)
        data.areas.append(a.toArea());
    return data;
}
