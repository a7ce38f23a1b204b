/*
 * Keeps a task as one flat record and links its members, through a static field list, to columns
 * and to members of TaskDo. The list holds separate rules for the column default, for a key absent
 * from an export file and for the exchange with the value type, and these may differ for one
 * field. The recurrence is the exception: its entry names no TaskDo member, so the conversions
 * must handle it themselves. The first table script and the later index migrations also refer to
 * these members.
 */
#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/Date.h"
#include "VelCore/Models/TaskDo.h"

#include <QJsonObject>
#include <QString>

#include <optional>


namespace SDSchemaV1 {

// The stored form of a task: one row of the table "SDTaskDo".
struct SDTaskDo {
    QString beforeDoneProjectID;
    QString beforeDoneSectionID;
    // A new record starts with 0 coins, but a file without the key gives 1.
    qint64 coins = 0;
    std::optional<Date> completionDate;
    // Taken anew for each default-made record, so two made at different moments may compare
    // unequal.
    Date creationDate = Date::now();
    std::optional<Date> deadline;
    std::optional<Date> deletionDate;
    bool done = false;
    std::optional<Date> endDate;
    // A separate flag, because a Date alone does not tell whether its time of day was chosen.
    bool endDateIncludesTime = false;
    std::optional<Date> endRepeatDate;
    bool hadChanges = true;
    // Not generated here, unlike an area's or project's id; it stays empty until assigned.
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
        using V = TaskDo;
        using stored::field;
        // Shared by four fields: the current project and section, and the pair kept from before
        // the task was done.
        const auto inbox = [] { return QStringLiteral("inbox"); };
        // The hadChanges entry goes only from task to record, so toTaskDo() does not get the
        // stored flag through this list.
        static const auto list = std::make_tuple(
            field("beforeDoneProjectID", &M::beforeDoneProjectID).orInFile(inbox).as(&V::beforeDoneProjectID),
            field("beforeDoneSectionID", &M::beforeDoneSectionID).orInFile(inbox).as(&V::beforeDoneSectionID),
            field("coins", &M::coins).orInFile([]() -> qint64 { return 1; }).as(&V::coins),
            field("completionDate", &M::completionDate).as(&V::completionDate),
            field("creationDate", &M::creationDate).orInFile(&Date::now).as(&V::creationDate, &Date::now),
            field("deadline", &M::deadline).as(&V::deadline),
            field("deletionDate", &M::deletionDate).as(&V::deletionDate), field("done", &M::done).defaultsTo("0").as(&V::done),
            field("endDate", &M::endDate).as(&V::endDate),
            field("endDateIncludesTime", &M::endDateIncludesTime).as(&V::endDateIncludesTime),
            field("endRepeatDate", &M::endRepeatDate).as(&V::endRepeatDate),
            // A value read back is always marked as changed.
            field("hadChanges", &M::hadChanges).defaultsTo("1").as(&V::hadChanges, stored::Direction::intoStore),
            field("id", &M::id).isUnique().requiredInFile().as(&V::id), field("index", &M::index).as(&V::index),
            field("isEncrypted", &M::isEncrypted).as(&V::isEncrypted),
            field("lastRepeatDate", &M::lastRepeatDate).as(&V::lastRepeatDate),
            field("notes", &M::notes).as(&V::notes),
            field("priority", &M::priority).defaultsTo("1").orInFile([]() -> qint64 { return 1; }).as(&V::priority, []() -> qint64 {
                // The same 1 also stands in the member's initialiser, the column default and the
                // file rule. Change them together, and the column default only with a migration,
                // since existing tables keep theirs.
                return 1;
            }),
            field("projectID", &M::projectID).orInFile(inbox).as(&V::projectID),
            field("reminder", &M::reminder).as(&V::reminder),
            // The recurrence in its text form, coded by hand.
            field("repeatInterval", &M::repeatInterval),
            field("sectionID", &M::sectionID).orInFile(inbox).as(&V::sectionID),
            field("startDate", &M::startDate).as(&V::startDate),
            field("startDateIncludesTime", &M::startDateIncludesTime).as(&V::startDateIncludesTime),
            field("title", &M::title).as(&V::title));
        return list;
    }

    SDTaskDo() = default;
    explicit SDTaskDo(const TaskDo& task);
    void update(const TaskDo& task);
    // Chosen for a named record, which stays whole. A temporary or a moved record takes the other
    // overload, and its texts should not be read afterwards.
    TaskDo toTaskDo() const&;
    // The value, taking the record's texts instead of sharing them.
    TaskDo toTaskDo() &&;

    // The keyed form of the export file: all 25 keys, absent values as null.
    OrderedJson::Object toJson() const;
    // Throws DecodingError; only "id" is required.
    static SDTaskDo fromJson(const QJsonValue& json);

    // Covers the dates and hadChanges as well as the texts.
    bool operator==(const SDTaskDo&) const = default;
};

} // namespace SDSchemaV1
