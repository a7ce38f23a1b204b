/*
 * Keeps a stored project section as plain members and links each, through a static field list, to
 * its column and to a member of ProjectSection. The section points to its project by projectID
 * alone and holds no tasks.
 */
#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/DesignSystem/Color.h"
#include "VelCore/Models/ProjectSection.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>


namespace SDSchemaV1 {

// The stored form of a project section; its tasks are stored as tasks.
struct SDProjectSection {
    std::optional<QString> color;
    QString userID;
    // Starts false, unlike the area, project and task records, so a new section is unmarked until
    // the flag is set.
    bool hadChanges = false;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::optional<qint64> index;
    bool isEncrypted = false;
    // Empty in a new record, while a file without the key yields "inbox".
    QString projectID;
    std::optional<QString> title;

    static constexpr const char* tableName = "SDProjectSection";
    static constexpr const char* modelName = "SDProjectSection";

    static const auto& fields()
    {
        using M = SDProjectSection;
        using V = ProjectSection;
        using stored::field;
        // The title is optional in the record and comes with "Error" as its replacement; index is
        // optional too but has no replacement, so its absence can reach the value.
        static const auto list = std::make_tuple(
            field("color", &M::color).as(&V::color, [] { return Color::customAccent().toHexString(); }),
            // The owner is read back: a section is not orphaned by a round trip.
            field("userID", &M::userID).as(&V::userID), field("hadChanges", &M::hadChanges).as(&V::hadChanges),
            field("id", &M::id).isUnique().requiredInFile().as(&V::id), field("index", &M::index).as(&V::index),
            field("isEncrypted", &M::isEncrypted).as(&V::isEncrypted),
            field("projectID", &M::projectID).orInFile([] { return QStringLiteral("inbox"); }).as(&V::projectID),
            field("title", &M::title).as(&V::title, [] { return QStringLiteral("Error"); }));
        return list;
    }

    SDProjectSection() = default;
    explicit SDProjectSection(const ProjectSection& section);
    void update(const ProjectSection& section);
    ProjectSection toProjectSection() const;

    OrderedJson::Object toJson() const;
    static SDProjectSection fromJson(const QJsonValue& json);

    bool operator==(const SDProjectSection&) const = default;
};

} // namespace SDSchemaV1
