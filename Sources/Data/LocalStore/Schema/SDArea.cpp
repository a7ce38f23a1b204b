#include "Data/LocalStore/Schema/SDArea.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDArea::toJson() const
{
    using stored::toJsonValue;
    OrderedJson::Object o;
    o.add(QStringLiteral("color"), toJsonValue(color))
        .add(QStringLiteral("userID"), toJsonValue(userID))
        .add(QStringLiteral("icon"), toJsonValue(icon))
        .add(QStringLiteral("id"), toJsonValue(id))
        .add(QStringLiteral("index"), toJsonValue(index))
        .add(QStringLiteral("isExpanded"), toJsonValue(isExpanded))
        .add(QStringLiteral("isEncrypted"), toJsonValue(isEncrypted))
        .add(QStringLiteral("title"), toJsonValue(title));
    return o;
}

SDArea SDArea::fromJson(const QJsonValue& json)
{
    const QJsonObject o = stored::recordObject(json);
    SDArea a;
    a.color = Json::optional<QString>(o, QStringLiteral("color"));
    a.userID = Json::optional<QString>(o, QStringLiteral("userID"));
    a.icon = Json::optional<QString>(o, QStringLiteral("icon"));
    a.id = Json::require<QString>(o, QStringLiteral("id"));
    a.index = Json::optional<qint64>(o, QStringLiteral("index"));
    a.isExpanded = Json::optional<bool>(o, QStringLiteral("isExpanded"));
    a.isEncrypted = Json::optional<bool>(o, QStringLiteral("isEncrypted"));
    a.title = Json::optional<QString>(o, QStringLiteral("title"));
    a.hadChanges = true;
    return a;
}

} // namespace SDSchemaV1
