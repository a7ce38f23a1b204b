/*
 * Builds user projects from arguments and the built-in ones from a fixed ID, and handles their
 * encryption, JSON, equality and hash. Encryption covers color, icon, notes and title; the IDs and
 * the tasks held in the project are not passed to the cipher. The isEncrypted flag decides whether
 * encrypt() or decrypt() has work to do.
 */
#include "VelCore/Models/Project.h"

#include "VelCore/DesignSystem/ColorManager.h"

#include "FieldCipher.h"

#include <QCoreApplication>

using VelCoreModels::CipherDirection;
using VelCoreModels::transformFields;

Project::Project(Arguments a)
    : areaID(std::move(a.areaID)),
      baseProject(a.baseProject),
      color(std::move(a.color)),
      userID(std::move(a.userID)),
      hadChanges(true),
      icon(std::move(a.icon)),
      id(std::move(a.id)),
      index(a.index),
      internalID(std::move(a.internalID)),
      isEncrypted(a.isEncrypted),
      notes(std::move(a.notes)),
      tasks(std::move(a.tasks)),
      title(std::move(a.title))
{
}

// An ID other than inboxID or completedID, even an unknown or empty one, gives the Deleted
// project. The texts are translated and the colours turned into hex during the call, so a later
// change of language or palette does not reach a project already built.
Project Project::fromBaseProjectID(const QString& baseProjectID)
{
    Project project;
    project.areaID = baseProjectsAreaID;
    project.baseProject = true;
    // The constructor that takes arguments marks a project as changed; a built-in one is marked
    // unchanged.
    project.hadChanges = false;
    if (baseProjectID == inboxID) {
        project.id = inboxID;
        project.title = QCoreApplication::translate("Project", "Inbox");
        project.notes = QCoreApplication::translate("Project", "All of your unassigned tasks and habits will appear here.");
        project.icon = QStringLiteral("tray.fill");
        project.color = Color::customDarkGray().toHexString();
    } else if (baseProjectID == completedID) {
        project.id = completedID;
        project.title = QCoreApplication::translate("Project", "Completed");
        project.notes = QCoreApplication::translate("Project", "All of your completed tasks will appear here.");
        project.icon = QStringLiteral("checkmark.seal.fill");
        project.color = Color::fromHex(ColorManagerProvider::current().green).toHexString();
    } else {
        project.id = deletedID;
        project.title = QCoreApplication::translate("Project", "Deleted");
        project.notes = QCoreApplication::translate("Project", "Tasks you deleted will appear here.");
        project.icon = QStringLiteral("xmark.bin.fill");
        project.color = Color::fromHex(ColorManagerProvider::current().gray).toHexString();
    }
    return project;
}

void Project::encrypt(const QString& recoveryCode)
{
    // The four fields must be the same as in decrypt(): a field listed in only one of them would
    // stay encrypted, or be decrypted without ever having been encrypted.
    transformFields<4>(isEncrypted, CipherDirection::encrypt, recoveryCode, {&color, &icon, &notes, &title});
}

void Project::decrypt(const QString& recoveryCode)
{
    transformFields<4>(isEncrypted, CipherDirection::decrypt, recoveryCode, {&color, &icon, &notes, &title});
}

QJsonValue Project::toJson() const
{
    return VelCoreFields::encode(*this);
}

Project Project::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<Project>(json);
}

// Out of line, as the hash is: the tuples of all the fields are built here only.
bool Project::operator==(const Project& other) const
{
    return velFields() == other.velFields();
}

size_t qHash(const Project& project, size_t seed) noexcept
{
    return VelCoreFields::hashOf(project, seed);
}
