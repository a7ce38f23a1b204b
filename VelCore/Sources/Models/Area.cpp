/*
 * Builds an area, encrypts and decrypts its fields, and gives its JSON form, debug text, equality
 * and hash. Encryption covers color, icon and title, while id, userID and index stay readable.
 * encrypt() and decrypt() share the isEncrypted flag, so calling one in the state it produces does
 * nothing.
 */
#include "VelCore/Models/Area.h"

#include "FieldCipher.h"

using VelCoreModels::CipherDirection;
using VelCoreModels::transformFields;

// isEncrypted must describe the texts passed in: if it is true, encrypt() returns at once and
// leaves them as they are. hadChanges starts true whatever the arguments.
Area::Area(Arguments a)
    : color(std::move(a.color)),
      userID(std::move(a.userID)),
      hadChanges(true),
      icon(std::move(a.icon)),
      id(std::move(a.id)),
      index(a.index),
      isExpanded(a.isExpanded),
      isEncrypted(a.isEncrypted),
      title(std::move(a.title))
{
}

void Area::encrypt(const QString& recoveryCode)
{
    transformFields<3>(isEncrypted, CipherDirection::encrypt, recoveryCode, {&color, &icon, &title});
}

void Area::decrypt(const QString& recoveryCode)
{
    transformFields<3>(isEncrypted, CipherDirection::decrypt, recoveryCode, {&color, &icon, &title});
}

QJsonValue Area::toJson() const
{
    return VelCoreFields::encode(*this);
}

Area Area::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<Area>(json);
}

QString Area::debugDescription() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The fields are printed as they stand, so an encrypted area shows its cipher texts here.
    return QStringLiteral("Area:\n- id: ") + id + QStringLiteral("\n- title: ") + title + QStringLiteral("\n- color: ")
        + color + QStringLiteral("\n- icon: ") + icon + QStringLiteral("\n- userID: ") + userID
        + QStringLiteral("\n- index: ") + QString::number(index) + QStringLiteral("\n- isExpanded: ") + flag(isExpanded)
        + QStringLiteral("\n- isEncrypted: ") + flag(isEncrypted);
}

// Out of line, as the hash is: the tuples of all the fields are built here only.
bool Area::operator==(const Area& other) const
{
    return velFields() == other.velFields();
}

size_t qHash(const Area& area, size_t seed) noexcept
{
    return VelCoreFields::hashOf(area, seed);
}
