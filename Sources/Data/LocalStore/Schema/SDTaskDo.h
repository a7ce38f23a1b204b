#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/Date.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct TaskDo;

namespace SDSchemaV1 {

// The stored form of a task: one row of the table "SDTaskDo".
struct SDTaskDo {
    QString beforeDoneProjectID;
    QString beforeDoneSectionID;
    qint64 coins = 0;
    std::optional<Date> completionDate;
    Date creationDate = Date::now();
    std::optional<Date> deadline;
    std::optional<Date> deletionDate;
    bool done = false;
    std::optional<Date> endDate;
    bool endDateIncludesTime = false;
    std::optional<Date> endRepeatDate;
    bool hadChanges = true;
    QString id;
    qint64 index = 0;
    bool isEncrypted = false;
    std::optional<Date> lastRepeatDate;
    QString notes;
    qint64 priority = 1;
    QString projectID;
    std::optional<Date> reminder;
    std::optional<QString> repeatInterval;
    QString sectionID;
    std::optional<Date> startDate;
    bool startDateIncludesTime = false;
    QString title;

    static constexpr const char* tableName = "SDTaskDo";
    static constexpr const char* modelName = "SDTaskDo";

    static const auto& fields()
    {
        using M = SDTaskDo;
        using stored::field;
        static const auto list = std::make_tuple(
            field("beforeDoneProjectID", &M::beforeDoneProjectID), field("beforeDoneSectionID", &M::beforeDoneSectionID),
            field("coins", &M::coins), field("completionDate", &M::completionDate),
            field("creationDate", &M::creationDate), field("deadline", &M::deadline),
            field("deletionDate", &M::deletionDate), field("done", &M::done), field("endDate", &M::endDate),
            field("endDateIncludesTime", &M::endDateIncludesTime), field("endRepeatDate", &M::endRepeatDate),
            field("hadChanges", &M::hadChanges), field("id", &M::id), field("index", &M::index),
            field("isEncrypted", &M::isEncrypted), field("lastRepeatDate", &M::lastRepeatDate),
            field("notes", &M::notes), field("priority", &M::priority), field("projectID", &M::projectID),
            field("reminder", &M::reminder), field("repeatInterval", &M::repeatInterval),
            field("sectionID", &M::sectionID), field("startDate", &M::startDate),
            field("startDateIncludesTime", &M::startDateIncludesTime), field("title", &M::title));
        return list;
    }

    SDTaskDo() = default;
    explicit SDTaskDo(const TaskDo& task);
    void update(const TaskDo& task);
    TaskDo toTaskDo() const;

    // The keyed form of the export file: all 25 keys, absent values as null.
    OrderedJson::Object toJson() const;
    // Throws DecodingError; only "id" is required.
    static SDTaskDo fromJson(const QJsonValue& json);

    bool operator==(const SDTaskDo&) const = default;
};

} // namespace SDSchemaV1
