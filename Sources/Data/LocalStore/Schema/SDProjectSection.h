#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct ProjectSection;

namespace SDSchemaV1 {

// The stored form of a project section; its tasks are stored as tasks.
struct SDProjectSection {
    std::optional<QString> color;
    QString userID;
    bool hadChanges = false;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::optional<qint64> index;
    bool isEncrypted = false;
    QString projectID;
    std::optional<QString> title;

    static constexpr const char* tableName = "SDProjectSection";
    static constexpr const char* modelName = "SDProjectSection";

    static const auto& fields()
    {
        using M = SDProjectSection;
        using stored::field;
        static const auto list = std::make_tuple(
            field("color", &M::color), field("userID", &M::userID), field("hadChanges", &M::hadChanges),
            field("id", &M::id), field("index", &M::index), field("isEncrypted", &M::isEncrypted),
            field("projectID", &M::projectID), field("title", &M::title));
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
