#include "Data/LocalStore/Schema/SDTaskDo.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDTaskDo::toJson() const
{
    using stored::toJsonValue;
    OrderedJson::Object o;
    o.add(QStringLiteral("beforeDoneProjectID"), toJsonValue(beforeDoneProjectID))
        .add(QStringLiteral("beforeDoneSectionID"), toJsonValue(beforeDoneSectionID))
        .add(QStringLiteral("coins"), toJsonValue(coins))
        .add(QStringLiteral("completionDate"), toJsonValue(completionDate))
        .add(QStringLiteral("creationDate"), toJsonValue(creationDate))
        .add(QStringLiteral("deadline"), toJsonValue(deadline))
        .add(QStringLiteral("deletionDate"), toJsonValue(deletionDate))
        .add(QStringLiteral("done"), toJsonValue(done))
        .add(QStringLiteral("endDate"), toJsonValue(endDate))
        .add(QStringLiteral("endDateIncludesTime"), toJsonValue(endDateIncludesTime))
        .add(QStringLiteral("endRepeatDate"), toJsonValue(endRepeatDate))
        .add(QStringLiteral("hadChanges"), toJsonValue(hadChanges))
        .add(QStringLiteral("id"), toJsonValue(id))
        .add(QStringLiteral("index"), toJsonValue(index))
        .add(QStringLiteral("isEncrypted"), toJsonValue(isEncrypted))
        .add(QStringLiteral("lastRepeatDate"), toJsonValue(lastRepeatDate))
        .add(QStringLiteral("notes"), toJsonValue(notes))
        .add(QStringLiteral("priority"), toJsonValue(priority))
        .add(QStringLiteral("projectID"), toJsonValue(projectID))
        .add(QStringLiteral("reminder"), toJsonValue(reminder))
        .add(QStringLiteral("repeatInterval"), toJsonValue(repeatInterval))
        .add(QStringLiteral("sectionID"), toJsonValue(sectionID))
        .add(QStringLiteral("startDate"), toJsonValue(startDate))
        .add(QStringLiteral("startDateIncludesTime"), toJsonValue(startDateIncludesTime))
        .add(QStringLiteral("title"), toJsonValue(title));
    return o;
}

SDTaskDo SDTaskDo::fromJson(const QJsonValue& json)
{
    const QJsonObject o = stored::recordObject(json);
    const QString inbox = QStringLiteral("inbox");
    SDTaskDo t;
    t.beforeDoneProjectID = Json::value<QString>(o, QStringLiteral("beforeDoneProjectID"), inbox);
    t.beforeDoneSectionID = Json::value<QString>(o, QStringLiteral("beforeDoneSectionID"), inbox);
    t.coins = Json::value<qint64>(o, QStringLiteral("coins"), 1);
    t.completionDate = Json::optional<Date>(o, QStringLiteral("completionDate"));
    t.creationDate = Json::value<Date>(o, QStringLiteral("creationDate"), Date::now());
    t.deadline = Json::optional<Date>(o, QStringLiteral("deadline"));
    t.deletionDate = Json::optional<Date>(o, QStringLiteral("deletionDate"));
    t.done = Json::value<bool>(o, QStringLiteral("done"), false);
    t.endDate = Json::optional<Date>(o, QStringLiteral("endDate"));
    t.endDateIncludesTime = Json::value<bool>(o, QStringLiteral("endDateIncludesTime"), false);
    t.endRepeatDate = Json::optional<Date>(o, QStringLiteral("endRepeatDate"));
    t.hadChanges = Json::value<bool>(o, QStringLiteral("hadChanges"), false);
    t.id = Json::require<QString>(o, QStringLiteral("id"));
    t.index = Json::value<qint64>(o, QStringLiteral("index"), 0);
    t.isEncrypted = Json::value<bool>(o, QStringLiteral("isEncrypted"), false);
    t.lastRepeatDate = Json::optional<Date>(o, QStringLiteral("lastRepeatDate"));
    t.notes = Json::value<QString>(o, QStringLiteral("notes"), QString());
    t.priority = Json::value<qint64>(o, QStringLiteral("priority"), 1);
    t.projectID = Json::value<QString>(o, QStringLiteral("projectID"), inbox);
    t.reminder = Json::optional<Date>(o, QStringLiteral("reminder"));
    t.repeatInterval = Json::optional<QString>(o, QStringLiteral("repeatInterval"));
    t.sectionID = Json::value<QString>(o, QStringLiteral("sectionID"), inbox);
    t.startDate = Json::optional<Date>(o, QStringLiteral("startDate"));
    t.startDateIncludesTime = Json::value<bool>(o, QStringLiteral("startDateIncludesTime"), false);
    t.title = Json::value<QString>(o, QStringLiteral("title"), QString());
    return t;
}

} // namespace SDSchemaV1
