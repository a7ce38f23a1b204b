#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct Area;

namespace SDSchemaV1 {

// The stored form of an area; almost every attribute may be absent.
struct SDArea {
    std::optional<QString> color;
    std::optional<QString> userID;
    bool hadChanges = true;
    std::optional<QString> icon;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::optional<qint64> index;
    std::optional<bool> isExpanded;
    std::optional<bool> isEncrypted;
    std::optional<QString> title;

    static constexpr const char* tableName = "SDArea";
    static constexpr const char* modelName = "SDArea";

    static const auto& fields()
    {
        using M = SDArea;
        using stored::field;
        static const auto list = std::make_tuple(
            field("color", &M::color), field("userID", &M::userID), field("hadChanges", &M::hadChanges),
            field("icon", &M::icon), field("id", &M::id), field("index", &M::index),
            field("isExpanded", &M::isExpanded), field("isEncrypted", &M::isEncrypted), field("title", &M::title));
        return list;
    }

    SDArea() = default;
    explicit SDArea(const Area& area);
    void update(const Area& area);
    Area toArea() const;

    // "hadChanges" is neither written nor read.
    OrderedJson::Object toJson() const;
    static SDArea fromJson(const QJsonValue& json);

    bool operator==(const SDArea&) const = default;
};

} // namespace SDSchemaV1
