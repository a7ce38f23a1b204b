/*
 * Builds the tutorial project and its sample tasks with texts in the current language. Titles are
 * English source texts handed straight to the translator, while notes are catalog keys that go
 * through a lookup with a built-in English table behind it. The caller supplies the id generator
 * and the time, so fixed inputs give the same project again in the same language.
 */
#include "Navigation/AppFeature/TutorialProject.h"

#include "VelCore/DesignSystem/Color.h"

#include <QCoreApplication>

namespace {
struct Entry {
    const char* key;
    const char* english;
};

// The English texts behind the catalog keys.
constexpr Entry kTexts[] = {
    {"tutorialProjectNotes", "A short tour of Velbin. Open each task to read how things work, then tick it off."},
    {"tutorialTask0Notes", "Click a task to open it. Tick the circle to mark it done and earn a coin for your pet."},
    {"tutorialTask1Notes", "Tasks can have a start date, a deadline, a reminder, a priority and notes. Drag a task onto "
                           "the planner to give it a time."},
    {"tutorialTask2Notes", "Projects gather the tasks of one goal. Make one from the plus button of the sidebar and "
                           "split it into sections."},
    {"tutorialTask3Notes", "Areas group projects by the parts of your life, such as work or home. Drag an area to "
                           "change the order."},
    {"tutorialTask4Notes", "Every task you finish earns coins. Spend them in the pet store on a new pet or on "
                           "accessories."},
    {"tutorialTask5Notes", "That is all you need. Delete this project whenever you like and plan your day."},
};
} // namespace

QString TutorialProject::text(const char* key)
{
    const QString translated = QCoreApplication::translate("TutorialProject", key);
    // Qt returns the source text when it finds no translation, so getting the key back means there
    // is none. Without this test the user would see a raw key such as "tutorialTask0Notes".
    if (translated != QLatin1String(key))
        return translated;
    for (const Entry& entry : kTexts)
        if (qstrcmp(entry.key, key) == 0)
            return QString::fromUtf8(entry.english);
    // A key that is in neither the catalog nor the table comes back as it is.
    return translated;
}

TutorialProject TutorialProject::make(const std::function<QString()>& uuid, Date now)
{
    TutorialProject tutorial;
    // The generator is called here first and then once per task, seven times in all: one that
    // counts from 0 gives the project 0 and the tasks 1 to 6.
    tutorial.project = Project(Project::Arguments{
        .areaID = QStringLiteral("noArea"),
        .baseProject = false,
        .color = Color::customOrange().toHexString(),
        .userID = QString(),
        .icon = QStringLiteral("puzzlepiece.fill"),
        .id = uuid(),
        .index = 0,
        .internalID = std::nullopt,
        .isEncrypted = false,
        .notes = text("tutorialProjectNotes"),
        .tasks = {},
        .title = QCoreApplication::translate("TutorialProject", "Tutorial Project"),
    });
    // Titles and notes are paired by position, and the loop bound of 6 has to match the length of
    // both arrays.
    static const char* const titles[] = {"Start here (Click me!)", "More about tasks", "About projects",
                                         "About areas", "Pets :)", "You are all set!"};
    static const char* const notes[] = {"tutorialTask0Notes", "tutorialTask1Notes", "tutorialTask2Notes",
                                        "tutorialTask3Notes", "tutorialTask4Notes", "tutorialTask5Notes"};
    for (int i = 0; i < 6; ++i) {
        // The tasks stay in their own list and the project's own task list is left empty; the link
        // is the project's id, which serves as both projectID and sectionID.
        tutorial.tasks.append(TaskDo(TaskDo::Arguments{
            .beforeDoneProjectID = std::nullopt,
            .beforeDoneSectionID = std::nullopt,
            .coins = 1,
            .creationDate = now,
            .completionDate = std::nullopt,
            .deadline = std::nullopt,
            .deletionDate = std::nullopt,
            .done = false,
            .endDate = std::nullopt,
            .endDateIncludesTime = false,
            .endRepeatDate = std::nullopt,
            .id = uuid(),
            .index = i,
            .isEncrypted = false,
            .isRepeating = false,
            .lastRepeatDate = std::nullopt,
            .notes = text(notes[i]),
            .priority = 1,
            .projectID = tutorial.project.id,
            .recurrence = std::nullopt,
            .reminder = std::nullopt,
            .sectionID = tutorial.project.id,
            .startDate = now,
            .startDateIncludesTime = false,
            .title = QCoreApplication::translate("TutorialProject", titles[i]),
        }));
    }
    return tutorial;
}
