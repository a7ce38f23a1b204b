#pragma once

#include "VelCore/Date.h"
#include "VelCore/Fields.h"
#include "VelCore/Models/Recurrence.h"

#include <QString>

#include <optional>

// One task of the planner as a plain value, identified by `id`.
struct TaskDo {
    // The initialiser's arguments, in order; pass every one (designated
    // initialisers keep the call readable). There is no userID or hadChanges.
    struct Arguments {
        std::optional<QString> beforeDoneProjectID;
        std::optional<QString> beforeDoneSectionID;
        qint64 coins = 0;
        Date creationDate;
        std::optional<Date> completionDate;
        std::optional<Date> deadline;
        std::optional<Date> deletionDate;
        bool done = false;
        std::optional<Date> endDate;
        bool endDateIncludesTime = false;
        std::optional<Date> endRepeatDate;
        QString id;
        qint64 index = 0;
        bool isEncrypted = false;
        std::optional<bool> isRepeating;
        std::optional<Date> lastRepeatDate;
        QString notes;
        qint64 priority = 0;
        QString projectID;
        std::optional<Recurrence> recurrence;
        std::optional<Date> reminder;
        QString sectionID;
        std::optional<Date> startDate;
        bool startDateIncludesTime = false;
        QString title;
    };

    // Declared by size, not in field order (the field list gives that order),
    // so that no member is padded: 50,000 tasks are held at once.
    QString beforeDoneProjectID;
    QString beforeDoneSectionID;
    QString userID;
    QString id;
    QString notes;
    QString projectID;
    QString sectionID;
    QString title;
    std::optional<Recurrence> recurrence;
    std::optional<Date> creationDate;
    std::optional<Date> completionDate;
    std::optional<Date> deadline;
    std::optional<Date> deletionDate;
    std::optional<Date> endDate;
    std::optional<Date> endRepeatDate;
    std::optional<Date> lastRepeatDate;
    std::optional<Date> reminder;
    std::optional<Date> startDate;
    std::optional<qint64> priority;
    qint64 coins = 0;
    qint64 index = 0;
    std::optional<bool> isRepeating = false;
    bool done = false;
    bool endDateIncludesTime = false;
    bool hadChanges = false;
    bool isEncrypted = false;
    bool startDateIncludesTime = false;

    VEL_FIELDS(beforeDoneProjectID, beforeDoneSectionID, coins, creationDate, completionDate, userID, deadline,
                   deletionDate, done, endDate, endDateIncludesTime, endRepeatDate, hadChanges, id, index, isEncrypted,
                   isRepeating, lastRepeatDate, notes, priority, projectID, recurrence, reminder, sectionID, startDate,
                   startDateIncludesTime, title)

    // Declared defaults only; the decoder and direct assignment fill the rest.
    TaskDo() = default;
    // The one initialiser: an absent remembered project or section takes
    // projectID / sectionID; userID is empty and hadChanges true.
    explicit TaskDo(Arguments arguments);

    // Throws CryptoError or CipherError; on failure the task is unchanged.
    void encrypt(const QString& recoveryCode);
    void decrypt(const QString& recoveryCode);

    // The 15 required keys always, the optional ones only when present.
    QJsonValue toJson() const;
    // Throws DecodingError naming the key; no defaults are filled in.
    static TaskDo fromJson(const QJsonValue& json);

    // Every field with its value, one per line, for logs.
    QString debugDescription() const;

    bool operator==(const TaskDo& other) const;
};

size_t qHash(const TaskDo& task, size_t seed = 0) noexcept;

VELCORE_STD_HASH(TaskDo)
