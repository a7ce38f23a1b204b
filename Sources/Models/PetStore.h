#pragma once

#include "Arch/Describe.h"
#include "VelCore/Fields.h"
#include "VelCore/Json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The user's pets, accessories and coins.
struct PetStore {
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

    PetStore() = default;
    // A new store with a random id; without ownedPets it owns the dog.
    PetStore(QString userID, QString currentPet, QStringList ownedBackgrounds, QMap<QString, bool> ownedClothes,
             QMap<QString, bool> ownedCollars, QMap<QString, bool> ownedHats,
             std::optional<QMap<QString, bool>> ownedPets = std::nullopt, qint64 userCoins = 0);

    // The store a new user starts with: the dog, nothing else, no coins.
    static PetStore starting();

    bool operator==(const PetStore&) const = default;

    QJsonValue toJson() const;
    static PetStore fromJson(const QJsonValue& json);

    // The one field list: equality texts, JSON coding and test failures.
    VEL_FIELDS(userID, currentBackground, currentClothes, currentCollar, currentHat, currentPet, hadChanges, id,
               ownedBackgrounds, ownedClothes, ownedCollars, ownedHats, ownedPets, ownedPetsNames, userCoins)
};

// One entry of the pet shop's item lists.
struct PetItem {
    QString id;
    QString name;
    bool owned = false;
    qint64 price = 0;
    QString type;

    bool operator==(const PetItem&) const = default;

    VEL_FIELDS(id, name, owned, price, type)
};

enum class PetType { dog, cat, parrot };

// "dog", "cat", "parrot": the keys of a pet in the store's maps.
QString petTypeName(PetType type);
