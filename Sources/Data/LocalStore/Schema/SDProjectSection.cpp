#include "Data/LocalStore/Schema/SDProjectSection.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDProjectSection::toJson() const
{
    using stored::toJsonValue;
    OrderedJson::Object o;
    o.add(QStringLiteral("color"), toJsonValue(color))
        .add(QStringLiteral("userID"), toJsonValue(userID))
        .add(QStringLiteral("hadChanges"), toJsonValue(hadChanges))
        .add(QStringLiteral("id"), toJsonValue(id))
        .add(QStringLiteral("index"), toJsonValue(index))
        .add(QStringLiteral("isEncrypted"), toJsonValue(isEncrypted))
        .add(QStringLiteral("projectID"), toJsonValue(projectID))
        .add(QStringLiteral("title"), toJsonValue(title));
    return o;
}

SDProjectSection SDProjectSection::fromJson(const QJsonValue& json)
{
    const QJsonObject o = stored::recordObject(json);
    SDProjectSection s;
    s.color = Json::optional<QString>(o, QStringLiteral("color"));
    s.userID = Json::value<QString>(o, QStringLiteral("userID"), QString());
    s.hadChanges = Json::value<bool>(o, QStringLiteral("hadChanges"), false);
    s.id = Json::require<QString>(o, QStringLiteral("id"));
    s.index = Json::optional<qint64>(o, QStringLiteral("index"));
    s.isEncrypted = Json::value<bool>(o, QStringLiteral("isEncrypted"), false);
    s.projectID = Json::value<QString>(o, QStringLiteral("projectID"), QStringLiteral("inbox"));
    s.title = Json::optional<QString>(o, QStringLiteral("title"));
    return s;
}

} // namespace SDSchemaV1
