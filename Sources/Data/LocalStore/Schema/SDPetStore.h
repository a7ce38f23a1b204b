/*
 * Holds one user's pet store as plain members and ties each to a column and to a member of
 * PetStore through a static field list. Lists and maps are single fields here, so owned items have
 * no rows of their own. Unlike the area and project records it declares no JSON conversion, and
 * its field entries carry no export-file rules.
 */
#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"

#include "Models/PetStore.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>


namespace SDSchemaV1 {

// The stored pet store: the pets, accessories and coins of one user.
struct SDPetStore {
    QString userID;
    std::optional<QString> currentBackground;
    std::optional<QString> currentClothes;
    std::optional<QString> currentCollar;
    std::optional<QString> currentHat;
    QString currentPet;
    bool hadChanges = false;
    // Empty until filled: no identifier is generated here, though the column is declared unique.
    QString id;
    QStringList ownedBackgrounds;
    // Maps an item's key to a flag; QMap keeps its keys sorted, so insertion order is not kept.
    QMap<QString, bool> ownedClothes;
    QMap<QString, bool> ownedCollars;
    QMap<QString, bool> ownedHats;
    QMap<QString, bool> ownedPets;
    QMap<QString, QString> ownedPetsNames;
    qint64 userCoins = 0;

    static constexpr const char* tableName = "SDPetStore";
    static constexpr const char* modelName = "SDPetStore";

    static const auto& fields()
    {
        using M = SDPetStore;
        using V = PetStore;
        using stored::field;
        // Defaults are written as SQL literals: a number stands bare, while text brings its own
        // single quotes, as in '[]' for the list and '{}' for the maps. An entry must keep the
        // empty form that fits its member's shape.
        static const auto list = std::make_tuple(
            field("userID", &M::userID).as(&V::userID),
            field("currentBackground", &M::currentBackground).as(&V::currentBackground),
            field("currentClothes", &M::currentClothes).as(&V::currentClothes),
            field("currentCollar", &M::currentCollar).as(&V::currentCollar),
            field("currentHat", &M::currentHat).as(&V::currentHat), field("currentPet", &M::currentPet).as(&V::currentPet),
            field("hadChanges", &M::hadChanges).defaultsTo("0").as(&V::hadChanges), field("id", &M::id).isUnique().as(&V::id),
            field("ownedBackgrounds", &M::ownedBackgrounds).defaultsTo("'[]'").as(&V::ownedBackgrounds),
            field("ownedClothes", &M::ownedClothes).defaultsTo("'{}'").as(&V::ownedClothes),
            field("ownedCollars", &M::ownedCollars).defaultsTo("'{}'").as(&V::ownedCollars),
            field("ownedHats", &M::ownedHats).defaultsTo("'{}'").as(&V::ownedHats), field("ownedPets", &M::ownedPets).defaultsTo("'{}'").as(&V::ownedPets),
            field("ownedPetsNames", &M::ownedPetsNames).defaultsTo("'{}'").as(&V::ownedPetsNames),
            field("userCoins", &M::userCoins).defaultsTo("0").as(&V::userCoins));
        return list;
    }

    SDPetStore() = default;
    explicit SDPetStore(const PetStore& petStore);
    void update(const PetStore& petStore);
    PetStore toPetStore() const;

    bool operator==(const SDPetStore&) const = default;
};

} // namespace SDSchemaV1
