#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct Project;

namespace SDSchemaV1 {

// The stored form of a project; its tasks are stored as tasks.
struct SDProject {
    QString areaID;
    bool baseProject = false;
    std::optional<QString> color;
    QString userID;
    bool hadChanges = true;
    std::optional<QString> icon;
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
        using stored::field;
        static const auto list = std::make_tuple(
            field("areaID", &M::areaID), field("baseProject", &M::baseProject), field("color", &M::color),
            field("userID", &M::userID), field("hadChanges", &M::hadChanges), field("icon", &M::icon),
            field("id", &M::id), field("index", &M::index), field("internalID", &M::internalID),
            field("isEncrypted", &M::isEncrypted), field("notes", &M::notes), field("title", &M::title));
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
