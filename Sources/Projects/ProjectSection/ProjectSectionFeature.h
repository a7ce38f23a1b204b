#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QPointF>
#include <QStringList>

#include <variant>

namespace SharedKey {
// The sections being dragged on a project page.
inline arch::Shared<QStringList> draggedSections()
{
    return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedSections")), {}};
}
// The section after which a dragged section will land.
inline arch::Shared<QString> sectionDropDestination()
{
    return {arch::InMemoryKey<QString>(QStringLiteral("sectionDropDestination")), QString()};
}
// The section (or task row) where a dragged task will go.
inline arch::Shared<QString> taskDropDestination()
{
    return {arch::InMemoryKey<QString>(QStringLiteral("taskDropDestination")), QString()};
}
} // namespace SharedKey

// One section of a project page, run in a store of its own: its title edited
// in place and saved after every edit, selection, deletion with its tasks
// behind a confirmation, and the section side of drag and drop. The page's
// first entry, the tasks in no section, is a section whose id is its
// project's id; it is never stored.
struct ProjectSectionFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections = SharedKey::allSections();
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        QString color;
        arch::Shared<QStringList> draggedTasks = SharedKey::draggedTasks();
        arch::Shared<QStringList> draggedSections = SharedKey::draggedSections();
        QString id;
        bool isEditing = false;
        QString projectID;
        arch::Shared<QString> sectionDropDestination = SharedKey::sectionDropDestination();
        arch::Shared<QStringList> selectedSections = SharedKey::selectedSections();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        bool showDeleteAlert = false;
        arch::Shared<QString> taskDropDestination = SharedKey::taskDropDestination();
        QString title;

        State() = default;
        explicit State(const ProjectSection& section)
            : color(section.color), id(section.id), projectID(section.projectID), title(section.title)
        {
        }
        // The entry of the tasks in no section.
        bool isNoSection() const { return id == projectID; }
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allSections, allTasks, color, draggedTasks, draggedSections, id, isEditing, projectID,
                   sectionDropDestination, selectedSections, selectedTasks, showDeleteAlert, taskDropDestination,
                   title)
    };

#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(DeleteButtonTapped)
    VEL_EMPTY_CASE(DeleteConfirmationButtonTapped)
    VEL_EMPTY_CASE(DropEntered)
    VEL_EMPTY_CASE(FinishTaskEdit)
    VEL_EMPTY_CASE(OnDrag)
    VEL_EMPTY_CASE(PerformDrop)
    VEL_EMPTY_CASE(RenameButtonTapped)
    VEL_EMPTY_CASE(SectionDropEntered)
    VEL_EMPTY_CASE(TaskDropEntered)
    VEL_EMPTY_CASE(TitleDoubleTapped)
    VEL_EMPTY_CASE(TitleTapped)
    // The header's drag ended, however: no drag key is left behind.
    VEL_EMPTY_CASE(DragEnded)
#undef VEL_EMPTY_CASE

    VEL_ACTION(arch::BindingAction<State>, DeleteButtonTapped, DeleteConfirmationButtonTapped,
               DropEntered, FinishTaskEdit, OnDrag, PerformDrop, RenameButtonTapped,
               SectionDropEntered, TaskDropEntered, TitleDoubleTapped, TitleTapped, DragEnded);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // The section's tasks in the order it shows them: the completed list by
    // completion date and the deleted list by deletion date, newest first (a
    // missing date counts as `now`), any other section by index; stable.
    static QList<TaskDo> sortedSectionTasks(const QString& sectionID, const arch::IdentifiedArray<TaskDo>& allTasks,
                                            Date now);
};
