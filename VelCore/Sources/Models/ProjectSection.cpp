#include "VelCore/Models/ProjectSection.h"

#include "FieldCipher.h"

using VelCoreModels::CipherDirection;
using VelCoreModels::transformFields;

ProjectSection::ProjectSection(Arguments a)
    : color(std::move(a.color)),
      hadChanges(a.hadChanges),
      id(std::move(a.id)),
      index(a.index),
      isEncrypted(a.isEncrypted),
      projectID(std::move(a.projectID)),
      title(std::move(a.title)),
      tasks(std::move(a.tasks)),
      userID(std::move(a.userID))
{
}

void ProjectSection::encrypt(const QString& recoveryCode)
{
    transformFields<2>(isEncrypted, CipherDirection::encrypt, recoveryCode, {&color, &title});
}

void ProjectSection::decrypt(const QString& recoveryCode)
{
    transformFields<2>(isEncrypted, CipherDirection::decrypt, recoveryCode, {&color, &title});
}

QJsonValue ProjectSection::toJson() const
{
    return VelCoreFields::encode(*this);
}

ProjectSection ProjectSection::fromJson(const QJsonValue& json)
{
    // Start from an empty id: decoding always sets it, so no UUID is made per section.
    ProjectSection blank(Arguments{});
    return VelCoreFields::decode<ProjectSection>(json, std::move(blank));
}

// Out of line, as the hash is: the tuples of all the fields are built here only.
bool ProjectSection::operator==(const ProjectSection& other) const
{
    return velFields() == other.velFields();
}

size_t qHash(const ProjectSection& section, size_t seed) noexcept
{
    return VelCoreFields::hashOf(section, seed);
}
