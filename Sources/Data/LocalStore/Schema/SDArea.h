/*
 * Keeps a stored area as plain members and pairs them, in one static field list, with column names
 * and with the members of Area. The list also carries the per-field rules, such as the unique id
 * and the flag left out of the export file. A new attribute therefore needs both a member and a
 * list entry.
 */
#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/DesignSystem/Color.h"
#include "VelCore/Models/Area.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>


namespace SDSchemaV1 {

// The stored form of an area; almost every attribute may be absent.
struct SDArea {
    std::optional<QString> color;
    std::optional<QString> userID;
    bool hadChanges = true;
    std::optional<QString> icon;
    // Runs for each default-made record, so two of them differ in id and compare unequal.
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
        using V = Area;
        using stored::field;
        // Built on the first call and shared by reference afterwards. The index lambda spells out
        // qint64 because a bare 1 would make it return int.
        static const auto list = std::make_tuple(
            field("color", &M::color).as(&V::color, [] { return Color::customAccent().toHexString(); }),
            field("userID", &M::userID).as(&V::userID),
            // Not in the export file: an area read from one counts as changed.
            field("hadChanges", &M::hadChanges).notInFile().as(&V::hadChanges),
            field("icon", &M::icon).as(&V::icon, [] { return QStringLiteral("square.on.square.fill"); }),
            field("id", &M::id).isUnique().requiredInFile().as(&V::id),
            field("index", &M::index).as(&V::index, []() -> qint64 { return 1; }),
            field("isExpanded", &M::isExpanded).as(&V::isExpanded, [] { return true; }),
            field("isEncrypted", &M::isEncrypted).as(&V::isEncrypted),
            field("title", &M::title).as(&V::title, [] { return QStringLiteral("Error"); }));
        return list;
    }

    SDArea() = default;
    explicit SDArea(const Area& area);
    void update(const Area& area);
    Area toArea() const;

    // "hadChanges" is neither written nor read.
    OrderedJson::Object toJson() const;
    static SDArea fromJson(const QJsonValue& json);

    // Compares hadChanges too, so records with equal content but different flags are unequal.
    bool operator==(const SDArea&) const = default;
};

} // namespace SDSchemaV1
