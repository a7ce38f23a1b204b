#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct PetStore;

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
    QString id;
    QStringList ownedBackgrounds;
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
        using stored::field;
        static const auto list = std::make_tuple(
            field("userID", &M::userID), field("currentBackground", &M::currentBackground),
            field("currentClothes", &M::currentClothes), field("currentCollar", &M::currentCollar),
            field("currentHat", &M::currentHat), field("currentPet", &M::currentPet),
            field("hadChanges", &M::hadChanges), field("id", &M::id), field("ownedBackgrounds", &M::ownedBackgrounds),
            field("ownedClothes", &M::ownedClothes), field("ownedCollars", &M::ownedCollars),
            field("ownedHats", &M::ownedHats), field("ownedPets", &M::ownedPets),
            field("ownedPetsNames", &M::ownedPetsNames), field("userCoins", &M::userCoins));
        return list;
    }

    SDPetStore() = default;
    explicit SDPetStore(const PetStore& petStore);
    void update(const PetStore& petStore);
    PetStore toPetStore() const;

    bool operator==(const SDPetStore&) const = default;
};

} // namespace SDSchemaV1
