#pragma once

#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"

#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QList>

// The content of the export file as the program's values.
struct ExportedData {
    qint64 version = 1;
    QList<TaskDo> tasks;
    QList<ProjectSection> sections;
    QList<Project> projects;
    QList<Area> areas;
};

// The top-level object of a version-1 export file: the stored records.
struct ExportedDataV1 {
    qint64 version = 1;
    QList<SDSchemaV1::SDTaskDo> tasks;
    QList<SDSchemaV1::SDProjectSection> sections;
    QList<SDSchemaV1::SDProject> projects;
    QList<SDSchemaV1::SDArea> areas;

    // Pretty-printed, keys in the file's order.
    QByteArray toJson() const;
    // Throws DecodingError naming the element that failed; all five keys are required.
    static ExportedDataV1 fromJson(const QJsonValue& json);
    ExportedData toExportedData() const;

    bool operator==(const ExportedDataV1&) const = default;
};
