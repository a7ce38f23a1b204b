#include "Data/LocalStore/Schema/SDProject.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDProject::toJson() const
{
    using stored::toJsonValue;
    OrderedJson::Object o;
    o.add(QStringLiteral("areaID"), toJsonValue(areaID))
        .add(QStringLiteral("baseProject"), toJsonValue(baseProject))
        .add(QStringLiteral("color"), toJsonValue(color))
        .add(QStringLiteral("userID"), toJsonValue(userID))
        .add(QStringLiteral("hadChanges"), toJsonValue(hadChanges))
        .add(QStringLiteral("icon"), toJsonValue(icon))
        .add(QStringLiteral("id"), toJsonValue(id))
        .add(QStringLiteral("index"), toJsonValue(index))
        .add(QStringLiteral("internalID"), toJsonValue(internalID))
        .add(QStringLiteral("isEncrypted"), toJsonValue(isEncrypted))
        .add(QStringLiteral("notes"), toJsonValue(notes))
        .add(QStringLiteral("title"), toJsonValue(title));
    return o;
}

SDProject SDProject::fromJson(const QJsonValue& json)
{
    const QJsonObject o = stored::recordObject(json);
    SDProject p;
    p.areaID = Json::value<QString>(o, QStringLiteral("areaID"), QStringLiteral("noArea"));
    p.baseProject = Json::value<bool>(o, QStringLiteral("baseProject"), false);
    p.color = Json::optional<QString>(o, QStringLiteral("color"));
    p.userID = Json::value<QString>(o, QStringLiteral("userID"), QString());
    p.hadChanges = Json::value<bool>(o, QStringLiteral("hadChanges"), false);
    p.icon = Json::optional<QString>(o, QStringLiteral("icon"));
    p.id = Json::require<QString>(o, QStringLiteral("id"));
    p.index = Json::require<qint64>(o, QStringLiteral("index"));
    p.internalID = Json::optional<QString>(o, QStringLiteral("internalID"));
    p.isEncrypted = Json::value<bool>(o, QStringLiteral("isEncrypted"), false);
    p.notes = Json::value<QString>(o, QStringLiteral("notes"), QString());
    p.title = Json::value<QString>(o, QStringLiteral("title"), QString());
    return p;
}

} // namespace SDSchemaV1
