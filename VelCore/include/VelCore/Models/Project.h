#pragma once

#include "VelCore/Fields.h"
#include "VelCore/IdentifiedArray.h"
#include "VelCore/DesignSystem/Color.h"
#include "VelCore/Models/TaskDo.h"

#include <QString>

#include <optional>

// A named container of tasks. The built-in inbox, completed and deleted
// projects are made on demand and never uploaded.
struct Project {
    struct Arguments {
        QString areaID;
        bool baseProject = false;
        QString color;
        QString userID;
        QString icon;
        QString id;
        qint64 index = 0;
        std::optional<QString> internalID;
        bool isEncrypted = false;
        QString notes;
        IdentifiedArray<TaskDo> tasks;
        QString title;
    };

    static inline const QString inboxID = QStringLiteral("inbox");
    static inline const QString completedID = QStringLiteral("completed");
    static inline const QString deletedID = QStringLiteral("deleted");
    static inline const QString baseProjectsAreaID = QStringLiteral("baseProjects");

    QString areaID;
    bool baseProject = false;
    QString color = Color::standardBlue().toHexString();
    QString userID;
    bool hadChanges = false;
    QString icon = QStringLiteral("square.dashed.inset.filled");
    QString id;
    qint64 index = 0;
    std::optional<QString> internalID;
    bool isEncrypted = false;
    QString notes;
    IdentifiedArray<TaskDo> tasks;
    QString title;

    VEL_FIELDS(areaID, baseProject, color, userID, hadChanges, icon, id, index, internalID, isEncrypted, notes,
                   tasks, title)

    Project() = default;
    // Every field from its argument; hadChanges is true.
    explicit Project(Arguments arguments);

    // "inbox" and "completed" (exact match) give those projects; any other
    // text gives the deleted project. Titles and notes are translated now,
    // colours read from the current palette and appearance.
    static Project fromBaseProjectID(const QString& baseProjectID);

    // color, icon, notes and title together; a failure changes nothing.
    // The tasks keep their own encryption.
    void encrypt(const QString& recoveryCode);
    void decrypt(const QString& recoveryCode);

    QJsonValue toJson() const;
    // Every key but "internalID" required; duplicate task ids fail.
    static Project fromJson(const QJsonValue& json);

    bool operator==(const Project& other) const;
};

size_t qHash(const Project& project, size_t seed = 0) noexcept;

VELCORE_STD_HASH(Project)
