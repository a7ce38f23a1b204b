/*
 * Drives whole project pages as widgets, with clicks, keys and drag events, and compares what they
 * show with the shared lists and the stored rows. A test stores its tasks, opens a page with
 * view(), which builds it on this test's database, and then acts on it. Saves and redraws come
 * later through the event loop, so steps wait with waitUntil before the next one relies on their
 * result. Rows are painted by their list and have no widgets, so helpers translate between task
 * ids, row rectangles and the keyboard's place. The long page counts model signals to tell which
 * rows a write touched.
 */
#include "ProjectTestSupport.h"

#include "Components/Alert/AlertView.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/Pickers/Pickers.h"
#include "Projects/ProjectEditor/ProjectEditorView.h"
#include "Projects/ProjectFeature/CompletedTasksView.h"
#include "Projects/ProjectFeature/ProjectEmptyStateView.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Style/Theme/DesktopColorScheme.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskChip.h"
#include "Tasks/TaskFlagsView.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSet>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace ProjectTest;
using F = ProjectFeature;

namespace {

// The application palette of a scheme, from the theme's colours.
QPalette schemePalette()
{
    // The result depends on Theme::isDark(), so the appearance has to be set before this is
    // called; in light the style's own palette comes back unchanged.
    QPalette p = QApplication::style()->standardPalette();
    if (!Theme::isDark())
        return p;
    p.setColor(QPalette::Window, Theme::customBackground());
    p.setColor(QPalette::Base, Theme::customSecondaryBackground());
    p.setColor(QPalette::Button, Theme::customSecondaryBackground());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    // White at alpha 110 of 255, about 43 percent, keeps a placeholder fainter than text that was
    // typed.
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    return p;
}

// Where the keyboard is: the current row's task of the task list that has it ("<id> row"), or
// "outside" them.
QString keyboardPlace()
{
    // The focus lies on the list and never on a row, so the row is read from the current index. A
    // focused list without a current row counts as outside.
    if (auto* list = qobject_cast<TaskListView*>(QApplication::focusWidget()))
        if (list->currentIndex().isValid())
            return list->currentIndex().data(TaskListModel::IdRole).toString() + QStringLiteral(" row");
    return QStringLiteral("outside");
}

// The titles a list's rows show, in order.
QStringList shownTitles(const TaskListView* list)
{
    QStringList titles;
    // Reads the model and not the screen, so rows scrolled out of view are included.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles << list->model()->index(row, 0).data().toString();
    return titles;
}

// A click on a task's row where its title stands, as the user picks it.
void clickRow(TaskListView* list, const QString& id)
{
    // Item views take the mouse on their viewport. The offset of 60 pixels passes the check box
    // and 12 stays in the title's line. The row needs a rectangle already, so callers wait until
    // the list is filled.
    const QRect row = list->rowRect(id);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(60, 12));
}

class ProjectViewTest : public PageFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it stores the projects and publishes them, and the built-in lists
        // are then put in front of what is in the array.
        PageFixture::SetUp();
        // The built-in lists are in `allProjects` as the project store loads them.
        SharedKey::allProjects().withLock([](arch::IdentifiedArray<Project>& all) {
            // Inserting at 0 each time reverses the order: the array begins with deleted,
            // completed, inbox, and the stored projects follow.
            for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID})
                all.insert(0, Project::fromBaseProjectID(id));
        });
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT never reaches its own restoring lines, so the
        // scheme is put back here for the next one.
        VelCoreResources::setAppearance(std::nullopt);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    // A page whose rows and sheets reach this test's store.
    std::unique_ptr<ProjectView> view(const QString& id = "P")
    {
        DataManager m = manager;
        auto store = page(id);
        // The page's own store already has the manager. The wrapper is for the stores the view
        // makes while it is built, such as those of its rows and sheets.
        auto made = arch::withDependencies([m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); },
                                           [&] { return std::make_unique<ProjectView>(store); });
        made->resize(900, 620);
        made->show();
        QApplication::processEvents();
        return made;
    }
    // The page made once in light and once in dark, each written as a picture
    // after `ready` holds: <name>.png and <name>-dark.png.
    void screenshots(const QString& id, const QString& name, const std::function<bool(ProjectView&)>& ready,
                     const std::function<QWidget*(ProjectView&)>& pick = {})
    {
        for (bool dark : {false, true}) {
            VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
            // The order matters: schemePalette() asks the theme whether it is dark, which the line
            // above has just decided.
            QApplication::setPalette(schemePalette());
            auto page = view(id);
            // A failed ASSERT returns from this helper only; the test that called it goes on.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return ready(*page); })) << name.toStdString();
            // The posted layout passes run before the picture is taken.
            for (int pass = 0; pass < 3; ++pass)
                QApplication::processEvents();
            QWidget* shown = pick ? pick(*page) : page.get();
            TestSupport::saveScreenshot(shown, name + (dark ? QStringLiteral("-dark") : QString()));
        }
        VelCoreResources::setAppearance(std::nullopt);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    static int rowCount(const ProjectView& page)
    {
        // Counts the tasks the section views hold, so it is 0 until a page has loaded. Tests wait
        // on this number before they touch a row.
        int rows = 0;
        for (ProjectSectionView* section : page.sectionViews())
            rows += int(section->tasks().size());
        return rows;
    }
};

TEST_F(ProjectViewTest, AProjectShowsItsButtonsEditableTitleAndSectionsWithTheirRows)
{
    TaskDo a = placed("A", "P", 0);
    a.title = "Rake the leaves";
    TaskDo b = placed("B", "S", 0);
    b.title = "Order bulbs";
    TaskDo c = placed("C", "S", 1);
    c.title = "Plant tulips";
    store({a, b, c});
    // These pictures are taken from pages of their own, so nothing done to the page below shows in
    // them.
    screenshots("P", "ProjectPage", [](ProjectView& page) { return rowCount(page) == 3; });

    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) == 3; }));
    ASSERT_TRUE(page->newTaskButton());
    ASSERT_TRUE(page->newSectionButton());
    // The button that empties a list belongs to Completed and Deleted; a stored project has none.
    EXPECT_FALSE(page->deleteAllButton());
    EXPECT_EQ(page->newTaskButton()->accessibleName(), "New Task");
    ASSERT_TRUE(page->titleField());
    EXPECT_EQ(page->titleField()->text(), "Garden");
    EXPECT_EQ(page->notesField()->toPlainText(), "Beds and paths");
    const QList<ProjectSectionView*> sections = page->sectionViews();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_FALSE(sections[0]->header()) << "the tasks in no section have no header";
    EXPECT_EQ(shownTitles(sections[0]->taskListView()), QStringList({"Rake the leaves"}));
    EXPECT_EQ(sections[1]->titleLabel()->text(), "Section S");
    EXPECT_EQ(shownTitles(sections[1]->taskListView()), QStringList({"Order bulbs", "Plant tulips"}));
    EXPECT_EQ(SharedKey::currentProject().value(), "P") << "the page told it appeared";

    // Typing in the title writes the project, keystroke by keystroke.
    page->titleField()->setFocus();
    // The cursor stands behind the text that was set, so the typed " plot" makes "Garden plot".
    QTest::keyClicks(page->titleField(), " plot");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedProject().title == "Garden plot"; }));
    EXPECT_EQ(page->titleField()->text(), "Garden plot");
    // Tab leaves the description for the next control: it types no tab into it. The section's header is a
    // Tab stop, and Space on it selects the section as a click does.
    QTest::keyClick(page->notesField(), Qt::Key_Tab);
    EXPECT_EQ(page->notesField()->toPlainText(), "Beds and paths");
    QWidget* header = sections[1]->header();
    ASSERT_TRUE(header);
    bool reached = false;
    // The focus chain is a ring, so the walk ends when it is back at the description. The header
    // must also take Tab focus, be visible and be enabled, because Tab skips a widget that fails
    // any of these.
    for (QWidget* w = page->notesField()->nextInFocusChain(); w != page->notesField(); w = w->nextInFocusChain())
        if (w == header)
            reached = (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page.get()) && w->isEnabled();
    EXPECT_TRUE(reached) << "Tab never reaches the section header";
    QTest::keyClick(header, Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedSections()->contains("S"); }));

    // The new-task button adds a blank task under No Section and opens it.
    page->newTaskButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditor() != nullptr; }));
    // Still two sections, but the first one now holds A and the blank task.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->sectionViews().size() == 2 &&
                                                    page->sectionViews()[0]->tasks().size() == 2; }));
    // The id has to be read while the editor is open; its state is empty once the editing ends.
    const QString added = page->store()->taskEditorState->id;
    // A section id equal to the project's id means that the task is in no section.
    EXPECT_EQ(SharedKey::allTasks()->byId(added)->sectionID, "P");
    // A click on the page column ends the editing; the blank task goes.
    QTest::mouseClick(page->pageColumn(), Qt::LeftButton, {}, QPoint(200, 560));
    EXPECT_FALSE(page->store()->taskEditorState);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditor() == nullptr; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allTasks()->contains(added); }));

    // The new-section button adds a section the page shows.
    page->newSectionButton()->click();
    // The view of the tasks in no section, S, and the new one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->sectionViews().size() == 3; }));
}

// New tasks land at the top of the page one above the other, never beside a
// task of the same index; the store file reads back in the order shown, and
// the next start's renumbering keeps it, numbered 0 to 3.
TEST_F(ProjectViewTest, NewTasksGoOnTopInTheOrderTheStoreReadsBack)
{
    for (const QString& pageID : {QStringLiteral("P"), Project::inboxID}) {
        SCOPED_TRACE(pageID.toStdString());
        // The page's id is part of the task ids, so the tasks of the second round do not clash
        // with those of the first, which use the same database.
        TaskDo a = placed(pageID + "-A", pageID, 0, pageID);
        a.title = "Older one";
        TaskDo b = placed(pageID + "-B", pageID, 1, pageID);
        b.title = "Older two";
        store({a, b});
        auto page = view(pageID);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) == 2; }));
        QStringList typed;
        for (const QString& title : {QStringLiteral("First new"), QStringLiteral("Second new")}) {
            QTest::mouseClick(page->newTaskButton(), Qt::LeftButton);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditor() != nullptr; }));
            EditTaskView* editor = page->taskEditor();
            // The editor focuses its title by itself. Waiting for it keeps a late change of focus
            // from falling among the typed keys.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->titleField()->isFocused(); }));
            QTest::keyClicks(editor->titleField()->input(), title);
            QTest::keyClick(editor->titleField()->input(), Qt::Key_Return);
            // Put in front because the latest task is shown on top: after both rounds the list is
            // "Second new", "First new".
            typed.prepend(title);
            const QString added = page->store()->taskEditorState->id;
            QTest::mouseClick(page->pageColumn(), Qt::LeftButton, {}, QPoint(200, 560));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditor() == nullptr; }));
            // A task's saves wait in a queue under its own id, the project's under another. Both
            // have to be empty before the next task is added, so that it is placed against rows
            // already stored.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskSaveQueue::shared().waiting(added) == 0; }));
            settle(pageID);
        }
        const QStringList shown = typed + QStringList{"Older one", "Older two"};
        const auto titles = [&] { return shownTitles(page->sectionViews()[0]->taskListView()); };
        ASSERT_TRUE(TestSupport::waitUntil([&] { return titles() == shown; }))
            << "the page lists the new tasks first, the latest on top: " << titles().join(", ").toStdString();
        // Reads the tasks back through reopened(), keeps those of this page and sorts them by
        // index. The sort is stable, so tasks with equal indexes would stay in the order read; the
        // check for four different indexes rules that case out.
        const auto stored = [&](QList<qint64>* indexes) {
            QList<TaskDo> tasks = reopened();
            tasks.removeIf([&](const TaskDo& t) { return t.sectionID != pageID; });
            std::stable_sort(tasks.begin(), tasks.end(), [](const TaskDo& l, const TaskDo& r) { return l.index < r.index; });
            QStringList out;
            for (const TaskDo& t : tasks) {
                out << t.title;
                indexes->append(t.index);
            }
            return out;
        };
        QList<qint64> indexes;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            // The helper appends and the condition may run many times, so without this the indexes
            // of earlier tries would pile up.
            indexes.clear();
            return stored(&indexes) == shown;
        })) << "the store holds that order";
        EXPECT_EQ(QSet<qint64>(indexes.cbegin(), indexes.cend()).size(), 4) << "no two share an index";
        TaskDatabase taskDB = manager.taskDB;
        // Before the repair the indexes only have to differ and give the right order. After it
        // they must be exactly 0, 1, 2 and 3, with the titles in the same order.
        wait(taskDB.repairTaskReferences());
        indexes.clear();
        EXPECT_EQ(stored(&indexes), shown);
        EXPECT_EQ(indexes, (QList<qint64>{0, 1, 2, 3}));
    }
}

// New sections go below the others, each in a place of its own, as the
// store file reads them back.
TEST_F(ProjectViewTest, NewSectionsGoBelowTheOthersEachInAPlaceOfItsOwn)
{
    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->sectionViews().size() == 2; }));
    for (int added = 1; added <= 2; ++added) {
        QTest::mouseClick(page->newSectionButton(), Qt::LeftButton);
        // Waiting for 3 and then 4 views makes sure that the first new section exists before the
        // second is placed below it.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return page->sectionViews().size() == 2 + added; }));
    }
    EXPECT_EQ(page->sectionViews()[1]->titleLabel()->text(), "Section S") << "the older section stays on top";
    // A second store on the same path shows what is in the file, not what the first one holds in
    // memory.
    auto again = StoreTest::openStore(db->configuration().path);
    QList<ProjectSection> sections = wait(again->fetchSections());
    sections.removeIf([](const ProjectSection& s) { return s.projectID != "P"; });
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ProjectSection& a, const ProjectSection& b) { return a.index < b.index; });
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].id, "S");
    // S keeps the index 1 the fixture gave it, and the new sections take the next free ones, 2 and
    // 3.
    EXPECT_EQ((QList<qint64>{sections[0].index, sections[1].index, sections[2].index}), (QList<qint64>{1, 2, 3}));
    QStringList shown;
    for (ProjectSectionView* section : page->sectionViews())
        shown << section->store()->id;
    // The leading P is the id of the view for tasks in no section. The ids of the new sections are
    // not known beforehand, so they are taken from the order in the file and compared with the
    // order on the page.
    EXPECT_EQ(shown, (QStringList{"P", "S", sections[1].id, sections[2].id}));
}

TEST_F(ProjectViewTest, SelectingATaskOpensItsPanelAndAnotherTaskGetsANewOne)
{
    store({placed("A", "P", 0), placed("B", "P", 1)});
    auto page = view();
    // Setting the key is enough, as the page watches the selection; no row is clicked here.
    SharedKey::selectedTasks().set({"A"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditor() != nullptr; }));
    EXPECT_EQ(page->taskEditorIdentity(), "task-editor-A");
    EditTaskView* first = page->taskEditor();
    // QRect::right() is one less than the true edge on both sides of the comparison, so the
    // difference cancels out.
    EXPECT_EQ(first->geometry().right(), page->rect().right()) << "the panel sits at the trailing edge";
    EXPECT_GE(first->width(), 248);
    TestSupport::saveScreenshot(page.get(), "ProjectPageTaskEditor");

    SharedKey::selectedTasks().set({"B"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditorIdentity() == "task-editor-B"; }));
    EXPECT_NE(page->taskEditor(), first);
    EXPECT_EQ(page->taskEditor()->titleField()->text(), "title of B");

    // The panel's own edits reach the task through the page.
    page->taskEditor()->titleField()->input()->setFocus();
    // The cursor is moved to the end so that the key makes "title of B!" and does not land inside
    // the title.
    page->taskEditor()->titleField()->input()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page->taskEditor()->titleField()->input(), "!");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("B")->title == "title of B!"; }));

    // A drop of a task on the empty page ends the editing.
    QMimeData data;
    data.setData(TaskDropDelegate::mimeType(), QByteArray("A"));
    EXPECT_TRUE(page->dropDelegate().canAccept(&data));
    // The same letter as plain text, without the app's own type: the page must not take text
    // dragged in from elsewhere for a task.
    QMimeData foreign;
    foreign.setText("A");
    EXPECT_FALSE(page->dropDelegate().canAccept(&foreign));
    EXPECT_EQ(page->dropDelegate().dropUpdated(), Qt::MoveAction);
    EXPECT_TRUE(page->dropDelegate().performDrop(&data));
    EXPECT_FALSE(page->store()->taskEditorState);
    // The selection is what opens the panel, so ending the editing has to empty it as well.
    EXPECT_TRUE(SharedKey::selectedTasks().value().isEmpty());

    // Escape in the panel ends the editing too.
    SharedKey::selectedTasks().set({"A"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditorIdentity() == "task-editor-A"; }));
    QTest::keyClick(page->taskEditor()->titleField()->input(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->store()->taskEditorState; }));
    EXPECT_TRUE(SharedKey::selectedTasks().value().isEmpty());
}

// The desktop's scheme changes while a page is open, as the desktop tells the program: the page
// is drawn as one opened in the new scheme (its title, description or placeholder, rows with
// their boxes, notes marks, repeat lines and completion days), and its texts read.
TEST_F(ProjectViewTest, APageFollowsTheDesktopsSchemeWhileItIsOpen)
{
    Project empty = Build::project("D");
    empty.title = "Sketches";
    empty.notes.clear(); // the placeholder shows
    wait(db->addProject(empty));
    // The time comes from the test's date provider, not from the wall clock, so the days drawn are
    // the same in the reference picture and in the later one.
    const Date now = arch::dependency<arch::DateProvider>()();
    TaskDo task = placed("A", "P", 0);
    task.title = "Rake the leaves";
    task.notes = "Both beds";
    TaskDo weekly = placed("W", "P", 1);
    weekly.title = "Water the pots";
    weekly.recurrence = Recurrence::fromStartDate(RecurrenceType::weekly, now, 1);
    weekly.isRepeating = true;
    TaskDo done = completed("C", "P", now);
    done.title = "Prune the apple tree";
    store({task, weekly, done});
    using Scheme = DesktopColorScheme::Preference;
    // A connection name that was never connected gives an invalid bus, so this object hears no
    // desktop and serves only for its two palettes.
    const DesktopColorScheme desktop(QDBusConnection(QStringLiteral("no bus")));
    // The layout rounds come before the grab, because two pages are compared pixel by pixel and
    // one unfinished pass would make them differ.
    auto drawn = [](ProjectView& page) {
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        return page.grab().toImage();
    };
    // Each page comes with the condition that tells it is loaded. P waits for two rows and not
    // three, since the completed task C is shown in the Completed list.
    const QList<std::pair<QString, std::function<bool(ProjectView&)>>> pages{
        {"P", [](ProjectView& page) { return rowCount(page) == 2; }},
        {"D", [](ProjectView& page) { return page.emptyState() != nullptr; }},
        {Project::completedID, [](ProjectView& page) { return page.completedTasksView() != nullptr; }},
    };
    // Three pages, each changed in both directions, make six comparisons.
    for (const auto& [id, ready] : pages)
        for (const auto& [from, to] : {std::pair(Scheme::light, Scheme::dark), std::pair(Scheme::dark, Scheme::light)}) {
            const QString name = QStringLiteral("ProjectPageSchemeChanged-%1-%2").arg(id, to == Scheme::dark ? "dark" : "light");
            SCOPED_TRACE(name.toStdString());
            QApplication::setPalette(desktop.palette(to));
            auto opened = view(id);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return ready(*opened); }));
            const QImage expected = drawn(*opened);
            // The reference page is closed before the palette changes, so only the page under test
            // goes through a change of scheme.
            opened.reset();
            QApplication::setPalette(desktop.palette(from));
            auto page = view(id);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return ready(*page); }));
            // The picture is thrown away on purpose. Painting once in the old scheme fills
            // whatever the page keeps from its first drawing, which the change then has to
            // replace.
            drawn(*page);
            QApplication::setPalette(desktop.palette(to));
            EXPECT_TRUE(drawn(*page) == expected) << "the page keeps colours of the scheme it was opened in";
            TestSupport::saveScreenshot(page.get(), name);
        }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST_F(ProjectViewTest, TheBuiltInListsShowTheirOwnButtonsAndAReadOnlyTitle)
{
    struct Case {
        QString id;
        bool newTask;
        bool newSection;
        QString deleteAllDescription; // empty: no such button
    };
    const QList<Case> cases{
        {"inbox", true, false, {}},
        {"completed", false, false, "Move all of the completed tasks to Deleted."},
        {"deleted", false, false, "Permanently delete all of the deleted tasks."},
    };
    for (const Case& c : cases) {
        auto page = view(c.id);
        const std::string name = c.id.toStdString();
        EXPECT_EQ(page->newTaskButton() != nullptr, c.newTask) << name;
        EXPECT_EQ(page->newSectionButton() != nullptr, c.newSection) << name;
        // An empty description in the table stands for no button, so the inbox row expects null
        // here.
        EXPECT_EQ(page->deleteAllButton() != nullptr, !c.deleteAllDescription.isEmpty()) << name;
        if (page->deleteAllButton()) {
            EXPECT_EQ(page->deleteAllButton()->accessibleDescription(), c.deleteAllDescription)
                << name << ": the button says what it does";
        }
        EXPECT_FALSE(page->titleField()) << name;
        EXPECT_FALSE(page->iconButton()) << name;
        ASSERT_TRUE(page->titleLabel()) << name;
        EXPECT_EQ(page->titleLabel()->text(), Project::fromBaseProjectID(c.id).title) << name;
        EXPECT_EQ(page->notesLabel()->text(), Project::fromBaseProjectID(c.id).notes) << name;
        ASSERT_TRUE(page->emptyState()) << name << ": nothing in the list";
        EXPECT_EQ(page->emptyState()->icon(), Project::fromBaseProjectID(c.id).icon) << name;
        // No sheet on a built-in list.
        page->store().send(F::IconButtonTapped{});
        // Nothing should happen, so there is nothing to wait for; one event round gives a sheet
        // the chance to open before its absence is checked.
        QApplication::processEvents();
        EXPECT_FALSE(page->projectEditorSheet()) << name;
    }
    screenshots("deleted", "ProjectEmptyState", [](ProjectView& page) { return page.emptyState() != nullptr; });
}

TEST_F(ProjectViewTest, TheCompletedListShowsItsHistoryAndEmptiesIntoDeleted)
{
    const Date now = arch::dependency<arch::DateProvider>()(); // 2026-01-01 00:00 UTC: Wednesday 31 Dec in New York
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    auto daysAgo = [&](int days) {
        // The subtraction is made on a date in the calendar's zone, so it goes by calendar days
        // and keeps the local time even across a change of daylight saving.
        return Date::fromQDateTime(now.toQDateTime(zone).addDays(-days));
    };
    // Counted back from Wednesday 31 December, one day gives the 30th, in the same week. Ten days
    // give 21 December, an earlier week of the same month, and forty give 21 November 2025, which
    // gets a heading with its month.
    TaskDo week = completed("W", "P", daysAgo(1));
    week.title = "Prune the apple tree";
    TaskDo month = completed("M", "P", daysAgo(10));
    month.title = "Mulch the beds";
    TaskDo older = completed("O", "P", daysAgo(40));
    older.title = "Sow the meadow";
    store({week, month, older});
    screenshots("completed", "ProjectCompletedHistory",
                [](ProjectView& page) { return page.completedTasksView() != nullptr; });

    auto page = view(Project::completedID);
    ASSERT_TRUE(page->completedTasksView());
    const QList<CompletedTasksSection*> groups = page->completedTasksView()->sections();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0]->titleLabel()->text(), "This Week");
    EXPECT_EQ(groups[1]->titleLabel()->text(), "This Month");
    EXPECT_EQ(groups[2]->titleLabel()->text(), "November 2025");
    EXPECT_EQ(shownTitles(groups[0]->taskListView()), QStringList({"Prune the apple tree"}));
    // Each period's rows are one Tab stop, walked with the arrows from period to period.
    page->window()->activateWindow();
    // Qt names a focus widget only while one of the program's windows is active, and
    // keyboardPlace() depends on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    groups[0]->taskListView()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(keyboardPlace(), "W row");
    for (const char* stop : {"M row", "O row"}) {
        // Each period has a list of its own with one row here, so every press has to carry the
        // focus over into the next list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(keyboardPlace(), stop);
    }
    // Nothing else in the history stands in Tab's way: no check box, no row of its own.
    for (QWidget* w : page->completedTasksView()->findChildren<QWidget*>()) {
        // A widget counts as a Tab stop only if it takes Tab focus and would be visible with the
        // page; only the lists may pass this test.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page.get())) {
            EXPECT_TRUE(qobject_cast<TaskListView*>(w)) << w->metaObject()->className();
        }
    }
    // The keyboard is in the last period's list, and a single Tab must leave the whole history.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(keyboardPlace(), "outside");

    page->deleteAllButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->emptyState() != nullptr; }));
    // Emptying Completed moves the tasks to Deleted, so the row is still there under another
    // project.
    EXPECT_EQ(storedTask("W")->projectID, Project::deletedID);
}

// Emptying the deleted list is for good: the alert names how many tasks go,
// Cancel keeps them all, and only its yes deletes them.
TEST_F(ProjectViewTest, EmptyingTheDeletedListAsksFirstNamingHowManyTasks)
{
    QList<TaskDo> trashed;
    for (const char* id : {"X1", "X2", "X3"}) {
        TaskDo task = placed(id, Project::deletedID, 0, Project::deletedID);
        task.title = QStringLiteral("Old ") + id;
        trashed << task;
    }
    // C lies outside the deleted list; it shows later that emptying takes only what was in
    // Deleted.
    store(trashed + QList<TaskDo>{placed("C", "P", 0)});
    auto page = view(Project::deletedID);
    ASSERT_TRUE(page->deleteAllButton());

    QTest::mouseClick(page->deleteAllButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->deleteAllAlert() != nullptr; }));
    EXPECT_EQ(page->deleteAllAlert()->titleLabel()->text(), "Delete 3 tasks for good?");
    TestSupport::saveScreenshot(page->deleteAllAlert(), QStringLiteral("ProjectDeletedEmptyAlert"));
    page->deleteAllAlert()->cancelButton()->click();
    // Closing may hide the alert before it is destroyed, so either state counts as closed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->deleteAllAlert() || !page->deleteAllAlert()->isVisible(); }));
    // A delete started by mistake would be finished by now, so the rows read next can be relied
    // on.
    wait(db->save());
    for (const char* id : {"X1", "X2", "X3"})
        EXPECT_TRUE(storedTask(id)) << id << " stays after Cancel";

    QTest::mouseClick(page->deleteAllButton(), Qt::LeftButton);
    // An alert from the first round may still exist hidden, so its visibility is asked for as
    // well.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->deleteAllAlert() && page->deleteAllAlert()->isVisible(); }));
    page->deleteAllAlert()->actionButton()->click();
    // Four tasks were stored and three were in Deleted, so one is left.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->size() == 1; }));
    for (const char* id : {"X1", "X2", "X3"})
        EXPECT_FALSE(storedTask(id)) << id;
    EXPECT_TRUE(storedTask("C")) << "tasks of other lists stay";
}

TEST_F(ProjectViewTest, AMissingProjectShowsNotFoundUntilItIsBack)
{
    auto page = view();
    EXPECT_FALSE(page->showsNotFound());
    // A copy and not a pointer, because the element in the array is gone after the removal and the
    // copy is put back below.
    const Project p = *SharedKey::allProjects()->byId("P");
    // Only the shared list loses the project; its row stays in the database. The page goes by the
    // list.
    SharedKey::allProjects().withLock([](arch::IdentifiedArray<Project>& all) { all.remove("P"); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->showsNotFound(); }));
    SharedKey::allProjects().withLock([&p](arch::IdentifiedArray<Project>& all) { all.set(p); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->showsNotFound(); }));
}

TEST_F(ProjectViewTest, TheIconOpensTheEditorSheetWhichSavesAndDeletesAfterConfirmation)
{
    store({placed("A", "P", 0), placed("B", "S", 0)});
    auto page = view();
    auto* icon = page->iconButton();
    ASSERT_TRUE(icon);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // No real pointer moves in a test, so the enter event is sent by hand.
    QApplication::sendEvent(icon, &enter);
    EXPECT_TRUE(page->store()->isHoveringIcon);
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->projectEditor() != nullptr; }));
    ProjectEditorView* editor = page->projectEditor();
    EXPECT_EQ(editor->width(), 560);
    EXPECT_EQ(editor->titleField()->text(), "Garden");
    EXPECT_EQ(editor->colorPicker()->cells().size(), Color::appColorsList().size());
    EXPECT_EQ(editor->iconPicker()->cells().size(), 56);
    EXPECT_TRUE(editor->focus()->value().isEmpty()) << "a titled project opens with no field focused";
    for (bool dark : {false, true}) {
        VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
        // The palette is set on the sheet alone, so the page behind it keeps its colours.
        editor->setPalette(schemePalette());
        editor->update();
        QApplication::processEvents();
        TestSupport::saveScreenshot(editor, dark ? "ProjectEditor-dark" : "ProjectEditor");
    }
    VelCoreResources::setAppearance(std::nullopt);
    // A default-constructed palette takes back the explicit one, and the sheet inherits its
    // colours again.
    editor->setPalette(QPalette());

    // A colour from the grid is saved.
    editor->colorPicker()->cells().at(3)->click();
    // The cells stand in the order of the colour list, so cell 3, the fourth one, has to save the
    // fourth colour.
    const QString chosen = Color::appColorsList().at(3);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedProject().color == chosen; }));

    // The delete row asks; Cancel keeps everything.
    QTest::mouseClick(editor->deleteRow(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->confirmation() != nullptr; }));
    // The confirmation is the widget around the alert; the buttons belong to the AlertView inside
    // it.
    auto* alert = editor->confirmation()->findChild<AlertView*>();
    ASSERT_TRUE(alert);
    alert->cancelButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->confirmation() == nullptr; }));
    // Besides the widget, the flag in the store must be down again after Cancel.
    EXPECT_FALSE(editor->store()->showDeleteConfirmation);
    EXPECT_TRUE(wait(db->fetchProject("P")));

    // Confirmed, the project goes with its section and tasks and the sheet closes.
    QTest::mouseClick(editor->deleteRow(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->confirmation() != nullptr; }));
    editor->confirmation()->findChild<AlertView*>()->actionButton()->click();
    // The sheet takes the editor with it, so from here on only the page is used.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->projectEditorSheet() == nullptr; }));
    EXPECT_FALSE(page->store()->showProjectEditor);
    EXPECT_FALSE(wait(db->fetchProject("P")));
    // Unlike the tasks of a deleted section, which move to the deleted list, those of a deleted
    // project are erased with it.
    EXPECT_FALSE(storedTask("A"));
    EXPECT_FALSE(storedTask("B"));
    EXPECT_TRUE(wait(db->fetchSections()).isEmpty());
    // The page itself stays open; its project is no longer in the shared list, so it turns to the
    // not-found view.
    EXPECT_TRUE(page->showsNotFound());
}

TEST_F(ProjectViewTest, AFailedDeleteSaysSoAndKeepsTheProjectAndItsSheet)
{
    store({placed("A", "P", 0)});
    auto page = view();
    QTest::mouseClick(page->iconButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->projectEditor() != nullptr; }));
    ProjectEditorView* editor = page->projectEditor();
    // Set only now, when the sheet is open. Deletes from the project table fail, while those from
    // other tables would still go through, so the task staying shows that the whole deletion was
    // undone.
    failDeletes("SDProject");
    editor->deleteRow()->setFocus();
    // The row is worked from the keyboard here, so Space is covered as a way to the confirmation
    // besides the click.
    QTest::keyClick(editor->deleteRow(), Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->confirmation() != nullptr; }));
    editor->confirmation()->findChild<AlertView*>()->actionButton()->click();
    // The warning marks the end of the failed attempt; only after it does it mean something that
    // the rows are still there.
    ASSERT_TRUE(TestSupport::waitUntil([] { return SharedKey::warning().value().has_value(); }));
    EXPECT_EQ(*SharedKey::warning().value(),
              (Warning{std::nullopt, LocalizedText("Error deleting project"), WarningType::error}));
    // Nothing went: the project, its task and its page and sheet stay.
    EXPECT_TRUE(wait(db->fetchProject("P")));
    EXPECT_TRUE(storedTask("A"));
    EXPECT_TRUE(SharedKey::allProjects()->contains("P"));
    EXPECT_FALSE(page->showsNotFound());
    // The same pointer as before: the sheet was neither closed nor made anew.
    EXPECT_EQ(page->projectEditor(), editor);
}

// Tab walks the project editor in the order it is drawn: after the notes the colours, then the
// icons, and "Delete Project" last; also after a pick has made the pickers anew.
TEST_F(ProjectViewTest, TabWalksTheProjectEditorInTheOrderItIsDrawn)
{
    auto page = view();
    QTest::mouseClick(page->iconButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->projectEditor() != nullptr; }));
    ProjectEditorView* editor = page->projectEditor();
    // The keys go to the sheet's own focus (the offscreen platform may keep the page's window active).
    QWidget* sheet = editor->window();
    // The walk asks the sheet for its focus widget. If the sheet were part of the page's window,
    // the page's focus would be read instead.
    ASSERT_NE(sheet, page->window());
    // Names the part of the editor a widget belongs to. isAncestorOf() is false for the widget
    // itself, hence the second comparison for the pickers. The pickers are asked for on each call,
    // because a pick replaces them and a kept pointer would go stale.
    const auto part = [&](QWidget* w) -> QString {
        if (!w)
            return QStringLiteral("nothing");
        if (w == editor->deleteRow())
            return QStringLiteral("delete");
        if (editor->colorPicker()->isAncestorOf(w) || w == editor->colorPicker())
            return QStringLiteral("colour");
        if (editor->iconPicker()->isAncestorOf(w) || w == editor->iconPicker())
            return QStringLiteral("icon");
        if (editor->notesField()->isAncestorOf(w))
            return QStringLiteral("notes");
        return QStringLiteral("other");
    };
    // The pick at the end of the first round prepares the second, which walks the pickers made
    // anew.
    for (const char* when : {"as opened", "after a colour was picked"}) {
        SCOPED_TRACE(when);
        editor->notesField()->input()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // The limit of 200 presses ends the loop with a failed comparison, not a hang, if Tab
        // never gets to the delete row.
        for (int i = 0; i < 200 && part(sheet->focusWidget()) != QStringLiteral("delete"); ++i) {
            QTest::keyClick(sheet->focusWidget(), Qt::Key_Tab);
            const QString here = part(sheet->focusWidget());
            // Stops in the same part are written down once, so the expected list holds whether a
            // picker is one Tab stop or one per cell.
            if (walked.isEmpty() || walked.last() != here)
                walked.append(here);
        }
        EXPECT_EQ(walked, (QStringList{"colour", "icon", "delete"}));
        // A colour picked from the keyboard makes the pickers anew.
        editor->colorPicker()->cells().at(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->store()->selectedColor == Color::appColorsList().at(2); }));
        // Lets the new pickers take their place before the next round sets the focus.
        QApplication::processEvents();
    }
}

TEST_F(ProjectViewTest, AnUntitledProjectOpensItsSheetWithTheCursorInTheTitle)
{
    Project p = storedProject();
    p.title.clear();
    p.icon.clear();
    // The project has to be written before the page is made, because page() reads it from the
    // database.
    wait(manager.projectDB.updateProject(p));
    auto page = view();
    page->store().send(F::IconButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->projectEditor() != nullptr; }));
    ProjectEditorView* editor = page->projectEditor();
    // The focus is first set in the store and then shown by the field, so both sides are compared.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->store()->focusedField == ProjectEditorFeature::Field::title; }));
    EXPECT_EQ(editor->focus()->value(), "title");
    // The stored icon is empty, so no cell may show as picked.
    for (ListIconButton* cell : editor->iconPicker()->cells())
        EXPECT_FALSE(cell->isSelected());
    // Submitting the description (Ctrl+Return; Return is a line break there) ends the editing.
    editor->store().send(ProjectEditorFeature::SetFocusedField{ProjectEditorFeature::Field::notes});
    QTest::keyClick(editor->notesField()->input(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !editor->store()->focusedField.has_value(); }));
    EXPECT_TRUE(editor->focus()->value().isEmpty());

    // Hovering the delete row turns it red with an outline; leaving restores it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(editor->deleteRow(), &enter);
    EXPECT_TRUE(editor->deleteRow()->drawsOutline());
    EXPECT_EQ(editor->deleteRow()->foreground(), Theme::customRed());
    // Leaving carries no position, so a plain event of that type is enough, whereas entering needs
    // its three points.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor->deleteRow(), &leave);
    EXPECT_FALSE(editor->deleteRow()->drawsOutline());
    EXPECT_EQ(editor->deleteRow()->foreground(), Theme::customGray());
}

} // namespace

TEST_F(ProjectViewTest, DeleteOrBackspaceOnAPickedRowTrashesItsTaskButNotWhileTheTitleIsTyped)
{
    store({placed("A", "P", 0), placed("B", "P", 1), placed("C", "P", 2)});
    auto page = view();
    page->window()->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) == 3; }));
    // One list is used for the whole test, as the rows of deleted tasks go out of it while the
    // list stays.
    TaskListView* rows = page->sectionViews().first()->taskListView();
    const struct {
        Qt::Key key;
        QString id;
    } cases[] = {{Qt::Key_Delete, "A"}, {Qt::Key_Backspace, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // After the first deletion the rows are laid out again, and clickRow() needs a rectangle
        // that is not empty.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !rows->rowRect(c.id).isEmpty(); }));
        clickRow(rows, c.id);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{c.id}; }));
        ASSERT_TRUE(QApplication::focusWidget());
        // The key goes to whatever has the focus after the click, not straight to the list. This
        // way the test would notice if the panel that opened had taken the keyboard.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        // The row is still stored, now under the deleted list.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask(c.id)->projectID == Project::deletedID; }));
    }

    // In the editor's title the keys edit the text.
    SharedKey::selectedTasks().set({"C"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditorIdentity() == "task-editor-C"; }));
    auto* title = page->taskEditor()->titleField()->input();
    title->setFocus();
    title->moveCursor(QTextCursor::End);
    QTest::keyClick(title, Qt::Key_Backspace);
    // Without its last letter "title of C" leaves "title of ", with the space at the end.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("C")->title == "title of "; }));
    // The same key that trashes a picked row must not reach the task from within a text field.
    EXPECT_EQ(storedTask("C")->projectID, "P");
}

// The page's rows are one Tab stop walked with the arrows across its sections in the order
// drawn; Tab leaves them and Shift+Tab comes back; Space on a row checks its task off; after a click an arrow takes the pick along with the keyboard; a row
// whose task goes to another section keeps the keyboard.
TEST_F(ProjectViewTest, TheArrowsWalkTheRowsOfEverySectionAndTabLeavesThem)
{
    store({placed("A", "P", 0), placed("B", "P", 1), placed("C", "S", 0), placed("D", "S", 1)});
    auto page = view();
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) == 4; }));
    // Walks down from the first stop to the last and back up again, so the keyboard must be on
    // stops[0] before the call and is there again after it. With four stops that is three presses
    // each way.
    const auto walk = [](const QStringList& stops) {
        for (qsizetype i = 1; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_EQ(keyboardPlace(), stops[i]);
        }
        // The index is signed so that the loop can end by going below 0.
        for (qsizetype i = stops.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            ASSERT_EQ(keyboardPlace(), stops[i]);
        }
    };
    page->sectionViews().first()->taskListView()->setFocus(Qt::TabFocusReason);
    // An ASSERT inside the lambda only leaves the lambda; this wrapper makes the failure stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(walk({"A row", "B row", "C row", "D row"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(keyboardPlace(), "A row") << "past the first row the keyboard stays";
    // Qt delivers Shift+Tab as the key Backtab with Shift held, so it is sent in that form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keyboardPlace(), "outside");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(keyboardPlace(), "A row") << "Tab comes back to the row left";
    // From a row of the second section one Tab leaves the rows, and Shift+Tab comes back to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The second press leads from B, the last row in no section, to C, the first one of S.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(keyboardPlace(), "C row");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(keyboardPlace(), "outside");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keyboardPlace(), "C row");

    // Space on the row checks the task off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(page->sectionViews().at(1)->taskListView()->rowStore("C"));
    // The row's own store shows the tick at once, before the task has moved anywhere.
    EXPECT_TRUE(page->sectionViews().at(1)->taskListView()->rowStore("C")->state().task.done)
        << "Space on the row checks the task off";
    // The stored task moves to Completed only after a delay, and the test clock is moved by hand
    // to let it run out without waiting.
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("C")->projectID == Project::completedID; }));

    // A click picks a row and gives it the keyboard; an arrow then moves both, and the panel follows.
    clickRow(page->sectionViews().first()->taskListView(), "B");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditorIdentity() == "task-editor-B"; }));
    // The panel has just opened for B, and the keyboard must end up on the row and not in the
    // panel.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return keyboardPlace() == "B row"; })) << keyboardPlace().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(keyboardPlace(), "A row");
    // The arrow moves the keyboard first; the selection has to follow it, and the panel follows
    // the selection.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{"A"}; }))
        << SharedKey::selectedTasks().value().join(u' ').toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->taskEditorIdentity() == "task-editor-A"; }));
    EXPECT_EQ(keyboardPlace(), "A row") << "the panel of the row reached leaves it the keyboard";

    // The row's task goes to the other section: its row there has the keyboard.
    TaskDo moved = *storedTask("A");
    moved.sectionID = "S";
    // Index 5 puts A behind D, so its row turns up in another list and at another place.
    moved.index = 5;
    wait(manager.taskDB.updateTask(moved));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // The row's name alone would be true of the old list too, so the focus widget must also
        // lie within the second section.
        return page->sectionViews().at(1)->taskListView()->rowStore("A") && keyboardPlace() == "A row"
            && page->sectionViews().at(1)->isAncestorOf(QApplication::focusWidget());
    })) << keyboardPlace().toStdString() << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// A page longer than its window: 120 tasks in no section, 40 in section S, 5 of project Q.
class LongProjectPageTest : public ProjectViewTest {
protected:
    void SetUp() override
    {
        // The projects, section S and the built-in lists have to be there before the tasks that
        // refer to them.
        ProjectViewTest::SetUp();
        QList<TaskDo> tasks;
        for (int i = 0; i < 120; ++i)
            tasks.append(placed(QStringLiteral("A%1").arg(i), "P", i));
        for (int i = 0; i < 40; ++i)
            tasks.append(placed(QStringLiteral("S%1").arg(i), "S", i));
        // These belong to project Q, named by the last argument. They are never on page P and
        // serve to show that writes elsewhere leave it alone.
        for (int i = 0; i < 5; ++i)
            tasks.append(placed(QStringLiteral("Q%1").arg(i), "Q", i, "Q"));
        store(tasks);
    }
    // Null unless the widget is itself a task list; qobject_cast also takes null, so having no
    // focus widget gives null too.
    static TaskListView* listAround(QWidget* widget) { return qobject_cast<TaskListView*>(widget); }
    // Every write a list's model tells, counted.
    struct ModelWrites {
        int resets = 0, removes = 0, inserts = 0, moves = 0, changes = 0;
        // One id is added for every row a signal covers, so a row told twice stands here twice.
        QStringList changed;
        int all() const { return resets + removes + inserts + moves + changes; }
    };
    static void count(TaskListView* list, ModelWrites* writes)
    {
        // The list is the context of the connections, so they end with it.
        QAbstractItemModel* model = list->model();
        QObject::connect(model, &QAbstractItemModel::modelReset, list, [writes] { ++writes->resets; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, [writes] { ++writes->removes; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, list, [writes] { ++writes->inserts; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, list, [writes] { ++writes->moves; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                         [writes](const QModelIndex& from, const QModelIndex& to) {
                             ++writes->changes;
                             // dataChanged names a first and a last row, and each row in between
                             // counts as told.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 writes->changed << from.sibling(row, 0).data(TaskListModel::IdRole).toString();
                         });
    }
};

// Each section's rows are one Tab stop: Down runs through the tasks in no section into section S,
// scrolling the page to each; one Tab then leaves them. The rows are no widgets of their own.
TEST_F(LongProjectPageTest, DownPastTheShownRowsScrollsToTheNextTaskInOrderAndOneTabLeaves)
{
    auto page = view();
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) > 0; }));
    ProjectSectionView* first = page->sectionViews().first();
    ASSERT_EQ(first->tasks().size(), 120);
    // The page has 120 + 40 = 160 rows. Fewer than 165 widgets in all leaves no room for one
    // widget per row beside those of the page itself.
    EXPECT_LT(page->findChildren<QWidget*>().size(), 165) << "no widget is made for each task";

    first->taskListView()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(keyboardPlace(), "A0 row");
    QWidget* viewport = page->pageColumn()->findChild<QScrollArea*>()->viewport();
    // Press 119 reaches A119, the last task in no section; press 120 lands on S0 and press 125 on
    // S5.
    const int presses = 120 + 5;
    for (int press = 1; press <= presses; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        TaskListView* list = listAround(QApplication::focusWidget());
        ASSERT_TRUE(list) << "Down left the rows at press " << press;
        // Task A0 has the keyboard before the first press, so the press number is the index; from
        // 120 on the count starts again at S0.
        const QString expected = press < 120 ? QStringLiteral("A%1").arg(press) : QStringLiteral("S%1").arg(press - 120);
        ASSERT_EQ(keyboardPlace(), expected + " row") << "at press " << press;
        // The current row is in the part of the page shown.
        const QRect row = list->rowRect(expected);
        // The page does the scrolling and not the list, so the row's rectangle is mapped from the
        // list into the page's visible area before it is compared.
        const QRect shown(list->viewport()->mapTo(viewport, row.topLeft()), row.size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << "task " << expected.toStdString() << " is out of view";
    }
    // No row and no check box stands in Tab's way.
    for (QWidget* w : page->pageColumn()->findChildren<QWidget*>()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            // The search begins at the parent, because a task list may be a Tab stop itself but
            // nothing inside one may be.
            for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
                EXPECT_FALSE(qobject_cast<TaskListView*>(up)) << w->metaObject()->className();
        }
    }
    // Kept to check that Shift+Tab returns to the list of S, where the keyboard was, and not to
    // the first list of the page.
    TaskListView* left = listAround(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(listAround(QApplication::focusWidget())) << "one Tab leaves the rows";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(listAround(QApplication::focusWidget()), left) << "Shift+Tab comes back to the rows left";
    EXPECT_EQ(keyboardPlace(), "S5 row");
}

TEST_F(LongProjectPageTest, AnEditOfAnotherProjectsTaskLeavesEveryRowAsItWas)
{
    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) > 0; }));
    // The addresses are compared later: an unchanged store for an id means that its row was not
    // made anew.
    QHash<QString, arch::Store<TaskFeature>*> before;
    std::vector<std::unique_ptr<ModelWrites>> writes;
    for (ProjectSectionView* section : page->sectionViews()) {
        // A list gives null for a task it does not hold, so each id is entered once, from its own
        // section, and the map ends up with four.
        for (const char* id : {"A0", "A1", "A2", "S0"})
            if (arch::Store<TaskFeature>* store = section->taskListView()->rowStore(id))
                before.insert(id, store);
        // Held by pointer so that the address given to the signal handlers stays the same while
        // the vector grows.
        writes.push_back(std::make_unique<ModelWrites>());
        count(section->taskListView(), writes.back().get());
    }
    ASSERT_EQ(before.size(), 4);
    TaskDo other = *storedTask("Q2");
    other.title = "Edited elsewhere";
    wait(manager.taskDB.updateTask(other));
    // Waits until the edit has reached the shared list; before that, silence on the page would
    // prove nothing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks().value().byId("Q2")->title == other.title; }));
    QApplication::processEvents();
    for (const auto& w : writes)
        EXPECT_EQ(w->all(), 0) << "a list of the page was told of another project's task";

    // An edit on the page shows in its row alone; the other rows keep their stores.
    TaskDo mine = *storedTask("A1");
    mine.title = "Edited here";
    wait(manager.taskDB.updateTask(mine));
    TaskListView* none = page->sectionViews().first()->taskListView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shownTitles(none).value(1) == "Edited here"; }));
    // Exactly one entry: the edited row was told once, and no other row along with it.
    EXPECT_EQ(writes.front()->changed, QStringList({"A1"}));
    EXPECT_EQ(writes.front()->resets + writes.front()->removes + writes.front()->inserts, 0);
    EXPECT_EQ(none->rowStore("A1")->state().task.title, "Edited here");
    // A1 is in the list on purpose, as the edited row has to keep its store too.
    for (const char* id : {"A0", "A1", "A2"})
        EXPECT_EQ(none->rowStore(id), before.value(id)) << id;
    EXPECT_EQ(page->sectionViews().last()->taskListView()->rowStore("S0"), before.value("S0"));
}

// A written task's row takes the new value in place: after each edit through
// the store it keeps its store and is drawn as a row made afresh from the
// stored task, at that row's height.
TEST_F(LongProjectPageTest, AnEditedRowShowsWhatARowMadeAfreshShows)
{
    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) > 3; }));
    TaskListView* none = page->sectionViews().first()->taskListView();
    // The pointer itself is what the loop checks: after each edit the list must still give this
    // very store.
    arch::Store<TaskFeature>* const row = none->rowStore("A1");
    ASSERT_TRUE(row);
    const Date now = Date::now();
    // The row as the list draws it, and a row widget made afresh drawn alone at its size, each on
    // the window colour.
    auto drawn = [&] {
        // The rectangle is asked for on each call, since an edit can change the row's height. Only
        // that part of the viewport is drawn, moved to the image's corner.
        const QRect rect = none->rowRect("A1");
        QImage image(rect.size(), QImage::Format_ARGB32);
        // Rendering with DrawChildren alone leaves out the window background, so both pictures are
        // filled with the same colour first.
        image.fill(none->palette().color(QPalette::Window));
        QPainter painter(&image);
        none->viewport()->render(&painter, QPoint(), QRegion(rect), QWidget::DrawChildren);
        return image;
    };
    auto afresh = [&](const TaskDo& stored, int* height) {
        TaskView fresh(false, stored, true, true, false, false);
        // The widget has no parent to inherit from, so it is given the list's palette, or the
        // colours would differ.
        fresh.setPalette(none->palette());
        // The height is taken from the settled layout before the widget is stretched to the row's
        // rectangle, which makes it a measure that does not depend on the list.
        fresh.settleLayouts();
        *height = fresh.sizeHint().height();
        fresh.resize(none->rowRect("A1").size());
        fresh.settleLayouts();
        QImage image(fresh.size(), QImage::Format_ARGB32);
        image.fill(none->palette().color(QPalette::Window));
        QPainter painter(&image);
        fresh.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    struct Edit {
        const char* name;
        std::function<void(TaskDo&)> change;
    };
    // The edits build on one another, since each starts from the task as stored after the last. "A
    // start time" needs the day set before it, and "back to plain" takes all the extras away
    // again.
    const QList<Edit> edits = {
        {"title", [](TaskDo& t) { t.title = "Sweep the yard"; }},
        {"no title", [](TaskDo& t) { t.title.clear(); }},
        {"notes", [](TaskDo& t) {
             t.title = "Sweep";
             t.notes = "the back one too";
         }},
        {"a start day", [&](TaskDo& t) { t.startDate = now.addingTimeInterval(2 * 86400); }},
        {"a start time", [](TaskDo& t) { t.startDateIncludesTime = true; }},
        {"a deadline and a reminder", [&](TaskDo& t) {
             t.deadline = now.addingTimeInterval(86400);
             t.reminder = now.addingTimeInterval(3600);
         }},
        {"a recurrence", [&](TaskDo& t) {
             t.recurrence = Recurrence::fromStartDate(RecurrenceType::weekly, now, 1);
             t.isRepeating = true;
         }},
        {"back to plain", [](TaskDo& t) {
             t.recurrence.reset();
             t.isRepeating = false;
             t.startDate.reset();
             t.startDateIncludesTime = false;
             t.deadline.reset();
             t.reminder.reset();
             t.notes.clear();
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Read again in every round, so that the change is applied to the current row and not to
        // the task as it was at the start.
        const TaskDo base = *storedTask("A1");
        TaskDo changed = base;
        edit.change(changed);
        wait(manager.taskDB.updateTask(changed, base));
        const TaskDo stored = *storedTask("A1");
        ASSERT_TRUE(TestSupport::waitUntil([&] { return row->state().task == stored; }));
        EXPECT_EQ(none->rowStore("A1"), row) << "the row keeps its store";
        int height = 0;
        (void)afresh(stored, &height);
        // The row's height follows a moment after its content. The picture made above served only
        // to learn the height to wait for.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return none->rowRect("A1").height() == height; }))
            << none->rowRect("A1").height() << " against " << height;
        // The fresh row is drawn a second time because the first picture may have the size the row
        // had before the edit.
        EXPECT_TRUE(drawn() == afresh(stored, &height)) << "the row is drawn as a row made afresh";
    }
}

// Writes on the page (an add, a move between sections, a new index, a removal) change
// only their tasks' rows: each section lists what sorting afresh would, and the rows of
// the other tasks stay the same widgets.
TEST_F(LongProjectPageTest, WritesOnThePageMoveOnlyTheirRowsToWhereSortingAfreshPutsThem)
{
    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) > 3; }));
    ASSERT_EQ(page->sectionViews().size(), 2);
    ProjectSectionView* none = page->sectionViews().first();
    ProjectSectionView* s = page->sectionViews().last();
    // Stores made now for some rows of each section, to be kept.
    const QHash<QString, arch::Store<TaskFeature>*> rowsBefore = [&] {
        QHash<QString, arch::Store<TaskFeature>*> rows;
        // Takes the first twelve tasks of each section, A0 to A11 and S0 to S11. A5, S1 and A2,
        // which the steps write, are among them and are left out once written.
        for (ProjectSectionView* section : page->sectionViews())
            for (const TaskDo& task : section->tasks().mid(0, 12))
                rows.insert(task.id, section->taskListView()->rowStore(task.id));
        return rows;
    }();
    ModelWrites noneWrites, sWrites;
    count(none->taskListView(), &noneWrites);
    count(s->taskListView(), &sWrites);
    // The expected order comes from sorting the shared tasks from scratch; listed() gives the
    // order the section view has kept up step by step.
    auto sorted = [](const QString& section) {
        QStringList ids;
        for (const TaskDo& task :
             ProjectSectionFeature::sortedSectionTasks(section, SharedKey::allTasks().value(), Date::now()))
            ids.append(task.id);
        return ids;
    };
    auto listed = [](ProjectSectionView* section) {
        QStringList ids;
        for (const TaskDo& task : section->tasks())
            ids.append(task.id);
        return ids;
    };
    // Grows from step to step, so a row written once is left out of all later comparisons as well.
    QStringList written;
    struct Step {
        const char* name;
        std::function<void()> write;
        QString id;
    };
    const QList<Step> steps = {
        {"an add at the top", [&] {
             TaskDo task = placed("new", "P", 0);
             wait(manager.taskDB.addTask(task.id, task, "P", false));
         }, "new"},
        {"a move into the section", [&] {
             TaskDo task = *storedTask("A5");
             task.sectionID = "S";
             // S3 has the index 3 too. How the tie falls is not spelled out here, since the
             // expected order is taken from the sorting function.
             task.index = 3;
             wait(manager.taskDB.updateTask(task));
         }, "A5"},
        {"a new index in the section", [&] {
             TaskDo task = *storedTask("S1");
             task.index = 30;
             wait(manager.taskDB.updateTask(task));
         }, "S1"},
        {"a removal", [&] { wait(manager.taskDB.deleteTask("A2")); }, "A2"},
    };
    for (const Step& step : steps) {
        step.write();
        written.append(step.id);
        // Both sections are compared each time, because a move takes a task out of one and puts it
        // into the other.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return listed(none) == sorted("P") && listed(s) == sorted("S"); }))
            << step.name << ": " << listed(none).join(", ").toStdString() << " / " << listed(s).join(", ").toStdString();
        QApplication::processEvents();
        for (auto it = rowsBefore.cbegin(); it != rowsBefore.cend(); ++it) {
            if (written.contains(it.key()))
                continue;
            // The first letter tells the home section: ids with S are in S, those with A in none.
            ProjectSectionView* home = it.key().startsWith('S') ? s : none;
            EXPECT_EQ(home->taskListView()->rowStore(it.key()), it.value()) << step.name << ": " << it.key().toStdString();
        }
        // Inserts, removals and moves are all allowed; a reset would throw away each row of a list
        // at once.
        EXPECT_EQ(noneWrites.resets + sWrites.resets, 0) << step.name << ": the lists are never made afresh";
    }
    EXPECT_EQ(listed(none).first(), "new");
    EXPECT_TRUE(listed(s).contains("A5"));
}

TEST_F(LongProjectPageTest, APointerMovingADragLeavesThePageAndSectionStatesAlone)
{
    auto page = view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCount(*page) > 3; }));
    TaskListView* list = page->sectionViews().first()->taskListView();
    // Starting at -1 makes the final comparison with 0 fail if the drag never ran and nothing was
    // counted.
    int pageChanges = -1;
    int sectionChanges = -1;
    std::optional<arch::Subscription> pageWatch;
    std::vector<arch::Subscription> sectionWatches;
    QStringList marks;
    // Runs in place of a real drag, which would sit in its own loop waiting for a pointer. It
    // plays the drag's events itself: enter, four moves and leave.
    TaskView::setDragRunner([&](QDrag* drag) {
        auto at = [&](int y) { return list->rowRect("A3").topLeft() + QPoint(20, y); };
        QDragEnterEvent enter(at(10), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QApplication::processEvents();
        // The count begins after the drag has entered the list, since its start may change states;
        // only the moves have to leave them alone.
        pageChanges = sectionChanges = 0;
        pageWatch = page->store().observe(std::function<void()>([&] { ++pageChanges; }));
        for (ProjectSectionView* section : page->sectionViews())
            sectionWatches.push_back(section->store().observe(std::function<void()>([&] { ++sectionChanges; })));
        // The heights lie by turns in the lower and the upper part of A3's row: 30 gives "below",
        // 14 "above", 28 "below" and 12 "above". Each move thus changes the mark, and the test
        // does not pass just because nothing happened.
        for (const int y : {30, 14, 28, 12}) {
            QDragMoveEvent event(at(y), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &event);
            // The drag reports where the pointer is, as the sidebar's drags do on every move.
            SharedKey::dragPosition().set(list->viewport()->mapToGlobal(QPointF(at(y))));
            // Notices are delivered before the mark is read and the changes are counted.
            QApplication::processEvents();
            marks << *TaskFeature::taskDropDestinationKey()
                         + (*TaskFeature::dragDirectionKey() == DragDirection::top ? " above" : " below");
        }
        // Counted while the drag is held: its end tells the page and the sections.
        pageWatch.reset();
        sectionWatches.clear();
        QDragLeaveEvent leave;
        QApplication::sendEvent(list->viewport(), &leave);
        // Tells the code that started the drag that nothing was dropped, so no task is moved.
        return Qt::IgnoreAction;
    });
    const QPoint press = list->rowRect("A0").topLeft() + QPoint(60, 12);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, press);
    // Thirty pixels are enough to start a drag, and the runner does all its work before this call
    // returns.
    QTest::mouseMove(list->viewport(), press + QPoint(0, 30));
    // The runner refers to locals of this test, so it is taken out as soon as the drag is over.
    TaskView::setDragRunner({});
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, press + QPoint(0, 30));
    EXPECT_EQ(marks, QStringList({"A3 below", "A3 above", "A3 below", "A3 above"}));
    EXPECT_EQ(pageChanges, 0);
    EXPECT_EQ(sectionChanges, 0);
}

// The first section of an empty page, added from the keyboard: the page turns to its sections (the
// lists made as the picked tasks are written must not write them again meanwhile).
TEST_F(ProjectViewTest, TheFirstSectionOfAnEmptyPageShowsAsItsFirstSection)
{
    // Project Q is stored by the fixture without sections or tasks, which gives the page its empty
    // state.
    auto page = view("Q");
    page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->emptyState() != nullptr; }));
    page->newSectionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->newSectionButton(), Qt::Key_Space);
    // Two views for one new section: the tasks in no section get a view too, although there are
    // none.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->sectionViews().size() == 2; })) << page->sectionViews().size();
}
