/*
 * Creates pet stores, codes them as JSON through the shared field list, and turns pet types into
 * map keys.
 */
#include "Models/PetStore.h"

#include "Models/JsonCoding.h"

#include <QUuid>

// Unlike a default-constructed store, this one starts with hadChanges true and a fresh upper-case
// UUID as its id. Equality covers the id, so two stores built from the same arguments compare
// unequal. An empty ownedPets map is kept as given; only nullopt brings in the dog.
PetStore::PetStore(QString userID, QString currentPet, QStringList ownedBackgrounds, QMap<QString, bool> ownedClothes,
                   QMap<QString, bool> ownedCollars, QMap<QString, bool> ownedHats,
                   std::optional<QMap<QString, bool>> ownedPets, qint64 userCoins)
    : userID(std::move(userID)), currentPet(std::move(currentPet)), hadChanges(true),
      id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      ownedBackgrounds(std::move(ownedBackgrounds)), ownedClothes(std::move(ownedClothes)),
      ownedCollars(std::move(ownedCollars)), ownedHats(std::move(ownedHats)),
      ownedPets(ownedPets ? std::move(*ownedPets) : QMap<QString, bool>{{QStringLiteral("dog"), true}}),
      userCoins(userCoins)
{
}

// Leaves out ownedPets, so the constructor supplies the dog that currentPet names.
PetStore PetStore::starting()
{
    return PetStore(QString(), QStringLiteral("dog"), {}, {}, {}, {});
}

// Every field under its name; an absent optional leaves its key out, and
// reading requires every other key.
QJsonValue PetStore::toJson() const { return VelCoreFields::encode(*this); }

PetStore PetStore::fromJson(const QJsonValue& json) { return VelCoreFields::decode<PetStore>(json); }

QString petTypeName(PetType type)
{
    switch (type) {
    case PetType::dog: return QStringLiteral("dog");
    case PetType::cat: return QStringLiteral("cat");
    case PetType::parrot: return QStringLiteral("parrot");
    }
    return QString();
}
