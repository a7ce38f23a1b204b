/*
 * Looks the dragged ids up in the shared tasks and sections and turns them into one placement in
 * the database. A known task dropped on a stored section or on a project's own id goes to
 * moveTask; anything else goes to moveSection, which first works out a project and a position from
 * the destination's id. The coroutines take their arguments by value, because they may still need
 * them after a suspension, when the caller's variables can be gone.
 */
#include "Projects/ProjectSection/SectionDrop.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"

namespace SectionDrop {
namespace {

void printFailure(const char* text, const std::exception& error)
{
    printLine(QString::fromUtf8(text) + QString::fromUtf8(error.what()));
}

// The entry of the tasks in no section stands for its project: its id is the
// project's id and it is never stored.
bool isProjectID(const QString& id)
{
    return !id.isEmpty() && (SharedKey::allProjects()->contains(id) || id == Project::inboxID);
}

// The position right after `destination` among the project's other sections.
qint64 positionAfter(const QString& projectID, const QString& destination, const QString& moving)
{
    if (destination == projectID)
        return 0;
    QList<ProjectSection> sections;
    for (const ProjectSection& section : SharedKey::allSections().value())
        if (section.projectID == projectID && section.id != moving)
            sections.append(section);
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ProjectSection& a, const ProjectSection& b) { return a.index < b.index; });
    qint64 at = 0;
    // With A, B, C at 0, 1, 2 and A moved onto B, the others are B and C. B is found at 0, so the
    // result is 1 and the order becomes B, A, C. Counting A as well would give 2 and put it behind
    // C.
    while (at < sections.size() && sections[at].id != destination)
        ++at;
    return at + 1;
}

QCoro::Task<> moveTask(DataManager data, QString taskID, QString sectionID)
{
    TaskDatabase taskDB = data.taskDB;
    try {
        co_await taskDB.placeTask(taskID, sectionID, 0);
    } catch (const std::exception& error) {
        printFailure("Error updating task section: ", error);
    }
}

QCoro::Task<> moveSection(DataManager data, QString sectionID, QString destinationID)
{
    const auto sections = SharedKey::allSections().value();
    if (!sections.contains(sectionID) || destinationID == sectionID)
        co_return;
    QString projectID;
    // A section's id leads to the project it belongs to; a project's id is already the answer, and
    // positionAfter then returns 0.
    if (const ProjectSection* destination = sections.byId(destinationID))
        projectID = destination->projectID;
    else if (isProjectID(destinationID))
        projectID = destinationID;
    else
        co_return;
    const qint64 position = positionAfter(projectID, destinationID, sectionID);
    const SectionDatabase sectionDB = data.sectionDB;
    try {
        co_await sectionDB.placeSection(sectionID, projectID, position);
    } catch (const std::exception& error) {
        printFailure("Error shifting project sections: ", error);
    }
}

} // namespace

QCoro::Task<> perform(DataManager data, Request request)
{
    const auto sections = SharedKey::allSections().value();
    const auto tasks = SharedKey::allTasks().value();
    const TaskDo* task = tasks.byId(request.draggedTaskID);
    const bool takesTasks = sections.contains(request.sectionID) || isProjectID(request.sectionID);
    if (task && takesTasks) {
        co_await moveTask(data, request.draggedTaskID, request.sectionID);
        co_return;
    }
    co_await moveSection(data, request.draggedSectionID, request.destinationSectionID);
}

} // namespace SectionDrop
