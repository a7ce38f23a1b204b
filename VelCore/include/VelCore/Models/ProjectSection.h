#pragma once

#include "VelCore/Fields.h"
#include "VelCore/IdentifiedArray.h"
#include "VelCore/Models/TaskDo.h"

#include <QString>
#include <QUuid>

// One section of a project's page, with its tasks in order.
struct ProjectSection {
    // The initialiser's arguments, owner first (not the order of the fields).
    struct Arguments {
        QString userID;
        QString color;
        bool hadChanges = false;
        QString id;
        qint64 index = 0;
        bool isEncrypted = false;
        QString projectID;
        QString title;
        IdentifiedArray<TaskDo> tasks;
    };

    QString color;
    bool hadChanges = false;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    qint64 index = 0;
    bool isEncrypted = false;
    QString projectID;
    QString title;
    IdentifiedArray<TaskDo> tasks;
    QString userID;

    VEL_FIELDS(color, hadChanges, id, index, isEncrypted, projectID, title, tasks, userID)

    ProjectSection() = default;
    // Every field from its argument, the owner included.
    explicit ProjectSection(Arguments arguments);

    // color and title together; a failure changes nothing. The tasks are not touched.
    void encrypt(const QString& recoveryCode);
    void decrypt(const QString& recoveryCode);

    QJsonValue toJson() const;
    // Every key required; duplicate task ids fail.
    static ProjectSection fromJson(const QJsonValue& json);

    bool operator==(const ProjectSection& other) const;
};

size_t qHash(const ProjectSection& section, size_t seed = 0) noexcept;

VELCORE_STD_HASH(ProjectSection)
