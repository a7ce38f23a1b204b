#include "Models/PetStore.h"

#include "Models/JsonCoding.h"

#include <QUuid>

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

PetStore PetStore::starting()
{
    return PetStore(QString(), QStringLiteral("dog"), {}, {}, {}, {});
}

QJsonValue PetStore::toJson() const
{
    QJsonObject o;
    Json::put(o, QStringLiteral("userID"), userID);
    Json::put(o, QStringLiteral("currentBackground"), currentBackground);
    Json::put(o, QStringLiteral("currentClothes"), currentClothes);
    Json::put(o, QStringLiteral("currentCollar"), currentCollar);
    Json::put(o, QStringLiteral("currentHat"), currentHat);
    Json::put(o, QStringLiteral("currentPet"), currentPet);
    Json::put(o, QStringLiteral("hadChanges"), hadChanges);
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownedBackgrounds"), ownedBackgrounds);
    Json::put(o, QStringLiteral("ownedClothes"), ownedClothes);
    Json::put(o, QStringLiteral("ownedCollars"), ownedCollars);
    Json::put(o, QStringLiteral("ownedHats"), ownedHats);
    Json::put(o, QStringLiteral("ownedPets"), ownedPets);
    Json::put(o, QStringLiteral("ownedPetsNames"), ownedPetsNames);
    Json::put(o, QStringLiteral("userCoins"), userCoins);
    return o;
}

PetStore PetStore::fromJson(const QJsonValue& json)
{
    using Flags = QMap<QString, bool>;
    const QJsonObject o = Json::requireObject(json);
    PetStore p;
    p.userID = Json::require<QString>(o, QStringLiteral("userID"));
    p.currentBackground = Json::optional<QString>(o, QStringLiteral("currentBackground"));
    p.currentClothes = Json::optional<QString>(o, QStringLiteral("currentClothes"));
    p.currentCollar = Json::optional<QString>(o, QStringLiteral("currentCollar"));
    p.currentHat = Json::optional<QString>(o, QStringLiteral("currentHat"));
    p.currentPet = Json::require<QString>(o, QStringLiteral("currentPet"));
    p.hadChanges = Json::require<bool>(o, QStringLiteral("hadChanges"));
    p.id = Json::require<QString>(o, QStringLiteral("id"));
    p.ownedBackgrounds = Json::require<QStringList>(o, QStringLiteral("ownedBackgrounds"));
    p.ownedClothes = Json::require<Flags>(o, QStringLiteral("ownedClothes"));
    p.ownedCollars = Json::require<Flags>(o, QStringLiteral("ownedCollars"));
    p.ownedHats = Json::require<Flags>(o, QStringLiteral("ownedHats"));
    p.ownedPets = Json::require<Flags>(o, QStringLiteral("ownedPets"));
    p.ownedPetsNames = Json::require<QMap<QString, QString>>(o, QStringLiteral("ownedPetsNames"));
    p.userCoins = Json::require<qint64>(o, QStringLiteral("userCoins"));
    return p;
}

QString petTypeName(PetType type)
{
    switch (type) {
    case PetType::dog: return QStringLiteral("dog");
    case PetType::cat: return QStringLiteral("cat");
    case PetType::parrot: return QStringLiteral("parrot");
    }
    return QString();
}
