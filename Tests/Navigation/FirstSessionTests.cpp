#include "FirstSessionFixture.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Planner/PlannerView.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Models/SharedKeys.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"

#include "Components/Base/FocusRing.h"
#include "Style/Theme/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

using namespace NavigationTest;
using A = AppFeature;
using namespace FirstSession;

namespace {

TEST_F(FirstSessionTest, AfterDeletingAProjectTheBuiltInListsWorkAndTheColumnShowsToday)
{
    finishOnboarding();
    // The tutorial project of the new account, from the sidebar.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr; }));
    click(sidebarButton(QStringLiteral("Tutorial Project")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage() && projectPage()->iconButton(); }));
    const QString tutorialID = projectPage()->store()->project.id;
    click(projectPage()->iconButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage()->projectEditor() != nullptr; }));
    ProjectEditorView* editor = projectPage()->projectEditor();
    // From the keyboard: the sheet may reach below the small screen of the test platform.
    editor->deleteRow()->setFocus();
    QTest::keyClick(editor->deleteRow(), Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->confirmation() != nullptr; }));
    editor->confirmation()->findChild<AlertView*>()->actionButton()->click();

    // The deleted project's page gives way to Today.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<TodayView*>(page()) != nullptr; }));
    EXPECT_EQ(store->state().selectedPage.value(), Panel::today());
    EXPECT_FALSE(awaitTask(data.database->fetchProject(tutorialID)));

    // Each built-in list shows its page, not "Project not found".
    const QList<SidebarButton*> buttons = sidebar()->pageButtons();
    ASSERT_EQ(buttons.size(), 5);
    for (const auto& [button, id] : {std::pair{buttons[2], Project::inboxID}, std::pair{buttons[3], Project::completedID},
                                     std::pair{buttons[4], Project::deletedID}}) {
        SCOPED_TRACE(id.toStdString());
        click(button);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage() && projectPage()->store()->project.id == id; }));
        EXPECT_FALSE(projectPage()->showsNotFound());
    }
}

TEST_F(FirstSessionTest, AnInboxTaskShowsItsProjectAndThePickerOffersTheInbox)
{
    finishOnboarding();
    click(sidebar()->pageButtons()[2]);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage() && projectPage()->newTaskButton(); }));
    click(projectPage()->newTaskButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage()->taskEditor() != nullptr; }));
    EditTaskView* editor = projectPage()->taskEditor();
    EditorButton* projectRow = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (EditorButton* row : editor->findChildren<EditorButton*>())
            if (row->accessibleName() == QStringLiteral("Project") && row->isVisible())
                projectRow = row;
        return projectRow != nullptr;
    }));
    EXPECT_TRUE(projectRow->hasValue());
    EXPECT_EQ(projectRow->shownText(), QStringLiteral("Inbox"));

    click(projectRow);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<ProjectSelectionView*>(editor->pickerWidget()); }));
    auto* picker = qobject_cast<ProjectSelectionView*>(editor->pickerWidget());
    ASSERT_FALSE(picker->listedIDs().isEmpty());
    EXPECT_EQ(picker->listedIDs().first(), Project::inboxID);
    EXPECT_TRUE(picker->rows().first()->isSelected());
}

// The user makes a project or an area from the sidebar's plus button and types
// its name at once: the keys name it, whether the choice is clicked or made with
// the keyboard, from Today or from another project's page. (The pressed plus button
// kept the keyboard before, so a space opened the popup again and a second space
// made a second project; the popup closing gave the keyboard back to the plus
// button after the new page had put it on its title.)
TEST_F(FirstSessionTest, WhatIsTypedRightAfterMakingAProjectOrAnAreaNamesIt)
{
    finishOnboarding();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* from;
        bool keyboard;
        QString made;
        QString name;
    };
    const Case cases[] = {
        {"Today", false, QStringLiteral("New Project"), QStringLiteral("Garden beds")},
        {"Today", false, QStringLiteral("New Area"), QStringLiteral("Garden")},
        {"Today", true, QStringLiteral("New Project"), QStringLiteral("Shed")},
        {"Today", true, QStringLiteral("New Area"), QStringLiteral("House")},
        {"a project", true, QStringLiteral("New Project"), QStringLiteral("Pond")},
        {"a project", false, QStringLiteral("New Project"), QStringLiteral("Orchard")},
        {"a project", true, QStringLiteral("New Area"), QStringLiteral("Yard")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.keyboard ? ", keys, " : ", clicks, ") + c.made.toStdString());
        const bool project = c.made == QStringLiteral("New Project");
        if (QString::fromLatin1(c.from) == QStringLiteral("Today")) {
            click(sidebar()->pageButtons()[0]);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<TodayView*>(page()) != nullptr; }));
        } else {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr; }));
            click(sidebarButton(QStringLiteral("Tutorial Project")));
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                return projectPage() && projectPage()->store()->project.title == QStringLiteral("Tutorial Project");
            }));
        }
        const QString before = projectPage() ? projectPage()->store()->project.id : QString();
        QApplication::processEvents();
        const qsizetype projects = SharedKey::allProjects().value().size();
        const qsizetype areas = SharedKey::allAreas().value().size();
        QWidget* plus = sidebar()->userProjects()->plusButton();
        if (c.keyboard) {
            plus->setFocus(Qt::TabFocusReason);
            QTest::keyClick(plus, Qt::Key_Space);
        } else {
            click(plus);
        }
        SidebarSelectionButton* choice = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            for (SidebarSelectionButton* button : sidebar()->findChildren<SidebarSelectionButton*>())
                if (button->isVisible() && button->shownTitle() == c.made)
                    choice = button;
            return choice != nullptr;
        }));
        // Both cards are drawn whole: their wrapped descriptions fit in the popup.
        for (SidebarSelectionButton* card : sidebar()->creationPopup()->findChildren<SidebarSelectionButton*>()) {
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->shownTitle().toStdString();
            EXPECT_TRUE(sidebar()->creationPopup()->rect().contains(card->geometry()));
        }
        if (c.keyboard) {
            // The popup takes the keyboard; Tab walks to the choice, Return makes it.
            ASSERT_TRUE(sidebar()->creationPopup()->isAncestorOf(QApplication::focusWidget()));
            for (int i = 0; i < 4 && QApplication::focusWidget() != choice; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), choice);
            QTest::keyClick(choice, Qt::Key_Return);
        } else {
            click(choice);
        }
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return project ? projectPage() && projectPage()->store()->project.id != before
                                 && projectPage()->store()->project.title.isEmpty()
                                 && SharedKey::allProjects().value().size() == projects + 1
                           : SharedKey::allAreas().value().size() == areas + 1
                                 && qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        }));
        // The user starts typing once the page is there: what settles by then has settled.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr);
        QTest::keyClicks(keyboard, c.name);
        if (!project)
            QTest::keyClick(keyboard, Qt::Key_Return);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            if (project) {
                // Stored, not only shown: no write of it is left to land in a later test.
                const auto stored = awaitTask(data.database->fetchProject(projectPage()->store()->project.id));
                return projectPage()->store()->project.title == c.name && stored && stored->title == c.name;
            }
            const auto all = SharedKey::allAreas().value();
            return std::any_of(all.begin(), all.end(), [&](const Area& a) { return a.title == c.name; });
        })) << "the keys went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        // Nothing else was made by the keys.
        EXPECT_EQ(SharedKey::allProjects().value().size(), projects + (project ? 1 : 0));
        EXPECT_EQ(SharedKey::allAreas().value().size(), areas + (project ? 0 : 1));
        if (project) {
            // The new page shows the new project alone: nothing of the page before.
            const QString id = projectPage()->store()->project.id;
            for (const auto& section : projectPage()->store()->sectionStates)
                EXPECT_TRUE(section.id == id || section.projectID == id) << section.title.toStdString();
            for (ProjectSectionView* shown : projectPage()->sectionViews())
                EXPECT_TRUE(shown->store()->id == id || shown->store()->projectID == id)
                    << shown->store()->title.toStdString();
            EXPECT_EQ(ProjectFeature::countOfPageTasks(projectPage()->store().state()), 0);
        } else {
            // The area is made open, and the Return that named it leaves it so.
            const auto all = SharedKey::allAreas().value();
            const auto named = std::find_if(all.begin(), all.end(), [&](const Area& a) { return a.title == c.name; });
            ASSERT_NE(named, all.end());
            EXPECT_TRUE(named->isExpanded);
        }
    }
}


// Tab through Today and the planner from the page's sidebar row, as a
// keyboard user does: every stop shows where the keyboard is (a control that
// draws no ring of its own has the ring drawn over the part of it that
// shows), and the stops come in the order they are shown: the sidebar's
// project row right after its list, Today's list as one stop (its first task),
// the planner's grid right after its header.
TEST_F(FirstSessionTest, EveryTabStopShowsWhereTheKeyboardIsInTheOrderShown)
{
    finishOnboarding();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr && qobject_cast<TodayView*>(page());
    }));
    window.resize(1100, 700);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The part of a control inside every enclosing widget, in the window.
    const auto shownPart = [&](const QWidget* control) {
        QRect part = control->rect().translated(control->mapTo(&window, QPoint(0, 0)));
        for (const QWidget* w = control->parentWidget(); w && w != &window; w = w->parentWidget())
            part &= w->rect().translated(w->mapTo(&window, QPoint(0, 0)));
        return part;
    };
    const QColor accent = Theme::customAccent();
    const auto near = [&](QRgb pixel) {
        const QColor c(pixel);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                   + std::abs(c.blue() - accent.blue()) < 120;
    };
    // The names of the stops from `first` round to it again, each ring checked.
    const auto walk = [&](QWidget* first) {
        QStringList stops;
        // The keyboard on the control before, then Tab: the way a user arrives.
        first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(first, Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), first);
        for (int step = 0; step < 120; ++step) {
            QApplication::processEvents();
            QWidget* keyboard = QApplication::focusWidget();
            if (!keyboard) {
                ADD_FAILURE() << "no focus after " << stops.join(u',').toStdString();
                break;
            }
            if (step > 0 && keyboard == first)
                break;
            // A list is announced by its current row.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(keyboard);
            QAccessibleInterface* current = accessible ? accessible->focusChild() : nullptr;
            const QString name = current && !current->text(QAccessible::Name).isEmpty()
                ? current->text(QAccessible::Name)
                : keyboard->accessibleName().isEmpty() ? QString::fromLatin1(keyboard->metaObject()->className())
                                                       : keyboard->accessibleName();
            stops.append(name);
            SCOPED_TRACE(name.toStdString());
            // Buttons and fields draw their own ring.
            if (!qobject_cast<QAbstractButton*>(keyboard) && !qobject_cast<QLineEdit*>(keyboard)) {
                EXPECT_TRUE(FocusRing::drawnOver(keyboard));
                const QRect shown = shownPart(keyboard);
                EXPECT_FALSE(shown.isEmpty());
                const QImage picture = window.grab().toImage();
                const int y = shown.top() + shown.height() / 2;
                bool ring = false;
                for (int x = shown.left(); x <= shown.left() + 3; ++x)
                    ring = ring || near(picture.pixel(x, y));
                EXPECT_TRUE(ring) << "no ring at the left edge of the shown part";
            }
            QTest::keyClick(keyboard, Qt::Key_Tab);
        }
        return stops;
    };
    const auto follows = [](const QStringList& stops, const QString& before, const QString& after) {
        const qsizetype at = stops.indexOf(before);
        return at >= 0 && stops.indexOf(after) == at + 1;
    };
    const QString firstTask = QStringLiteral("Start here (Click me!)");
    // No key was pressed yet: whatever Qt focused as the window opened shows no ring.
    EXPECT_FALSE(QApplication::focusWidget() && FocusRing::drawnOver(QApplication::focusWidget()));

    const QStringList today = walk(sidebarButton(QStringLiteral("Today")));
    EXPECT_TRUE(follows(today, QStringLiteral("Projects and areas"), QStringLiteral("Tutorial Project")))
        << today.join(u',').toStdString();
    // Today's task list is one stop, its first row, right after the card's "New Task": neither the
    // other rows nor any check box come after it.
    EXPECT_TRUE(follows(today, QStringLiteral("New Task"), firstTask)) << today.join(u',').toStdString();
    EXPECT_FALSE(std::any_of(today.cbegin(), today.cend(),
                             [](const QString& stop) { return stop.endsWith(QStringLiteral(" as completed")); }))
        << today.join(u',').toStdString();
    EXPECT_FALSE(today.contains(QStringLiteral("More about tasks"))) << today.join(u',').toStdString();

    click(sidebarButton(QStringLiteral("Planner")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<PlannerView*>(page()) != nullptr; }));
    // A click ends the keyboard's walk: its ring goes.
    EXPECT_FALSE(QApplication::focusWidget() && FocusRing::drawnOver(QApplication::focusWidget()));
    const QStringList planner = walk(sidebarButton(QStringLiteral("Planner")));
    const QString grid = QStringLiteral("Hours of the week");
    EXPECT_TRUE(follows(planner, QStringLiteral("Go to next"), grid)) << planner.join(u',').toStdString();
    // The day's list is named as its heading.
    EXPECT_TRUE(std::any_of(planner.begin(), planner.end(), [](const QString& stop) { return stop.endsWith(" Tasks"); }))
        << planner.join(u',').toStdString();
}

// A long day in several projects: Tab from Today's first control reaches the sidebar's settings
// button in a few presses, as with a short one; the day's rows are one stop, announced by the
// row the keyboard is on.
TEST_F(FirstSessionTest, TabFromTodaysFirstControlReachesTheSettingsButtonWhateverTheNumberOfTasks)
{
    finishOnboarding();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr && qobject_cast<TodayView*>(page());
    }));
    auto* today = qobject_cast<TodayView*>(page());
    // The settings button takes the new-features card's place once the card is closed.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2"));
    const auto unversioned = qScopeGuard([] { QCoreApplication::setApplicationVersion(QString()); });
    const auto closeCard = [&] {
        QAbstractButton* close = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            if (sidebar()->settingsButton()->isVisible())
                return true;
            for (QAbstractButton* button : sidebar()->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->accessibleName() == QStringLiteral("Close"))
                    close = button;
            return close != nullptr;
        }));
        if (close && !sidebar()->settingsButton()->isVisible())
            click(close);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar()->settingsButton()->isVisible(); }));
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return today->tasksList()->blocks().size() >= 1; }));
    const auto listedRows = [&] {
        qsizetype rows = 0;
        for (const auto& group : today->tasksList()->groups())
            rows += group.tasks.size();
        return rows;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedRows() > 0; }));

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Presses of Tab from the page's first stop to the settings button, and the stops met.
    const auto pressesToSettings = [&](QStringList& stops) {
        QWidget* first = nullptr;
        for (QWidget* w = window.nextInFocusChain(); w != &window && !first; w = w->nextInFocusChain())
            if (today->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                first = w;
        if (!first) {
            ADD_FAILURE() << "the page has no Tab stop";
            return -1;
        }
        first->setFocus(Qt::TabFocusReason);
        for (int press = 1; press <= 60; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            QWidget* keyboard = QApplication::focusWidget();
            if (!keyboard)
                return -1;
            if (keyboard == sidebar()->settingsButton())
                return press;
            stops.append(keyboard->accessibleName().isEmpty() ? QString::fromLatin1(keyboard->metaObject()->className())
                                                              : keyboard->accessibleName());
        }
        return -1;
    };
    ASSERT_NO_FATAL_FAILURE(closeCard());
    QStringList shortStops;
    const int shortPresses = pressesToSettings(shortStops);
    EXPECT_GT(shortPresses, 0) << shortStops.join(u',').toStdString();
    EXPECT_LE(shortPresses, 15) << shortStops.join(u',').toStdString();

    // Each of the day's tasks again two hundred times in its block, and as many in the inbox's
    // block: more blocks, each a list, and still one stop.
    constexpr int copies = 200;
    const qsizetype shortDay = listedRows();
    const qsizetype shortBlocks = today->tasksList()->blocks().size();
    SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) {
        QList<TaskDo> added;
        for (const auto& group : today->tasksList()->groups())
            for (const TaskDo& task : group.tasks)
                for (int i = 0; i < copies; ++i) {
                    TaskDo copy = task;
                    copy.id = task.id + QStringLiteral("-copy-%1").arg(i);
                    copy.title = task.title + QStringLiteral(" %1").arg(i);
                    copy.index = task.index + 1000 + i;
                    added.append(copy);
                    if (group.id != QStringLiteral("inbox") && &task == &group.tasks.first()) {
                        copy.id = task.id + QStringLiteral("-inbox-%1").arg(i);
                        copy.projectID = copy.sectionID = QStringLiteral("inbox");
                        copy.beforeDoneProjectID = copy.beforeDoneSectionID = QStringLiteral("inbox");
                        added.append(copy);
                    }
                }
        for (const TaskDo& task : added)
            tasks.appendIfAbsent(task);
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedRows() >= shortDay * (copies + 1) + copies; }))
        << listedRows() << " listed of " << shortDay * (copies + 1) + copies;
    EXPECT_GT(today->tasksList()->blocks().size(), shortBlocks) << "the inbox's tasks have a block of their own";
    ASSERT_NO_FATAL_FAILURE(closeCard());
    QStringList longStops;
    const int longPresses = pressesToSettings(longStops);
    EXPECT_GT(longPresses, 0) << longStops.join(u',').toStdString();
    EXPECT_LE(longPresses, 15) << longStops.join(u',').toStdString();
    EXPECT_EQ(longPresses, shortPresses) << longStops.join(u',').toStdString();
}

} // namespace
