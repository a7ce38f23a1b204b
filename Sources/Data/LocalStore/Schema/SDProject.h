/*
 * Keeps a stored project as plain members and links each, through one static field list, to its
 * column and to a member of Project. The list also says which keys an export file must hold and
 * what stands in for some absent values. The table, its indexes and the JSON functions are all
 * produced from this record, so a change to it reaches each of them.
 */
#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/DesignSystem/Color.h"
#include "VelCore/Models/Project.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>


namespace SDSchemaV1 {

// The stored form of a project; its tasks are stored as tasks.
struct SDProject {
    // Starts empty in a new record; the "noArea" text belongs to the file rule in the list, not to
    // this initialiser.
    QString areaID;
    bool baseProject = false;
    std::optional<QString> color;
    QString userID;
    bool hadChanges = true;
    std::optional<QString> icon;
    // A fresh upper-case identifier for each default-made record, replaced when a real one is
    // assigned.
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    qint64 index = 0;
    std::optional<QString> internalID;
    bool isEncrypted = false;
    QString notes;
    QString title;

    static constexpr const char* tableName = "SDProject";
    static constexpr const char* modelName = "SDProject";

    static const auto& fields()
    {
        using M = SDProject;
        using V = Project;
        using stored::field;
        // Only "id" and "index" are required in a file. The colour and icon may be absent in the
        // record, and their as() calls bring a function that supplies a replacement, such as
        // "square.fill" for the icon.
        static const auto list = std::make_tuple(
            field("areaID", &M::areaID).orInFile([] { return QStringLiteral("noArea"); }).as(&V::areaID),
            field("baseProject", &M::baseProject).defaultsTo("0").as(&V::baseProject),
            field("color", &M::color).as(&V::color, [] { return Color::standardBlue().toHexString(); }),
            field("userID", &M::userID).as(&V::userID),
            // The stored flag decides whether a pull may drop the project.
            field("hadChanges", &M::hadChanges).defaultsTo("1").as(&V::hadChanges),
            field("icon", &M::icon).as(&V::icon, [] { return QStringLiteral("square.fill"); }),
            field("id", &M::id).isUnique().requiredInFile().as(&V::id), field("index", &M::index).requiredInFile().as(&V::index),
            field("internalID", &M::internalID).as(&V::internalID),
            field("isEncrypted", &M::isEncrypted).as(&V::isEncrypted), field("notes", &M::notes).as(&V::notes),
            field("title", &M::title).as(&V::title));
        return list;
    }

    SDProject() = default;
    explicit SDProject(const Project& project);
    void update(const Project& project);
    Project toProject() const;

    OrderedJson::Object toJson() const;
    static SDProject fromJson(const QJsonValue& json);

    bool operator==(const SDProject&) const = default;
};

} // namespace SDSchemaV1
