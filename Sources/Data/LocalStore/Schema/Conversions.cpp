// Conversions between the stored records and the value models. The field
// lists of the records map every attribute; what follows codes only the
// fields that need more than a copy.
#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"

namespace SDSchemaV1 {

// Tasks: the recurrence is kept as its text; a value read back is changed,
// repeating exactly when a text is stored (parsed or not), and has no owner.

SDTaskDo::SDTaskDo(const TaskDo& task) { update(task); }

void SDTaskDo::update(const TaskDo& task)
{
    stored::fromValue(*this, task);
    repeatInterval = task.recurrence ? std::optional<QString>(task.recurrence->toString()) : std::nullopt;
}

namespace {
template <typename Record>
TaskDo taskOf(Record&& record)
{
    TaskDo task;
    stored::intoValueFields(std::forward<Record>(record), task);
    task.hadChanges = true;
    task.isRepeating = record.repeatInterval.has_value();
    task.recurrence = Recurrence::fromString(record.repeatInterval);
    return task;
}
} // namespace

TaskDo SDTaskDo::toTaskDo() const& { return taskOf(*this); }

TaskDo SDTaskDo::toTaskDo() && { return taskOf(std::move(*this)); }

// Sections: an update leaves the record unchanged-marked until its caller sets the flag.

SDProjectSection::SDProjectSection(const ProjectSection& section) { stored::fromValue(*this, section); }

void SDProjectSection::update(const ProjectSection& section)
{
    stored::fromValue(*this, section);
    hadChanges = false;
}

ProjectSection SDProjectSection::toProjectSection() const
{
    ProjectSection section;
    stored::intoValueFields(*this, section);
    return section;
}

// Projects

SDProject::SDProject(const Project& project) { stored::fromValue(*this, project); }

void SDProject::update(const Project& project) { stored::fromValue(*this, project); }

Project SDProject::toProject() const
{
    Project project;
    stored::intoValueFields(*this, project);
    return project;
}

// Areas

SDArea::SDArea(const Area& area) { stored::fromValue(*this, area); }

void SDArea::update(const Area& area) { stored::fromValue(*this, area); }

Area SDArea::toArea() const
{
    Area area;
    stored::intoValueFields(*this, area);
    return area;
}

// User records: `userID` is always the id, an empty e-mail in an update keeps
// the stored one, and the recovery code never enters the store from a value.

SDUserInfo::SDUserInfo(const UserInfo& userInfo)
{
    stored::fromValue(*this, userInfo);
    userID = id;
}

void SDUserInfo::update(const UserInfo& userInfo)
{
    const QString storedEmail = email;
    stored::fromValue(*this, userInfo);
    if (userInfo.email.isEmpty())
        email = storedEmail;
    hadChanges = false;
    userID = id;
}

UserInfo SDUserInfo::toUserInfo() const
{
    UserInfo value;
    stored::intoValueFields(*this, value);
    value.userID = id;
    return value;
}

// Pet stores

SDPetStore::SDPetStore(const PetStore& petStore) { stored::fromValue(*this, petStore); }

void SDPetStore::update(const PetStore& petStore)
{
    stored::fromValue(*this, petStore);
    hadChanges = false;
}

PetStore SDPetStore::toPetStore() const
{
    PetStore petStore;
    stored::intoValueFields(*this, petStore);
    return petStore;
}

} // namespace SDSchemaV1
