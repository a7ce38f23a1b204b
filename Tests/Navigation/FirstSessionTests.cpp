#include "Components/Alert/AlertView.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorButton.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Fakes.h"
#include "Navigation/ContentView.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Onboarding/OnboardingView.h"
#include "Projects/ProjectEditor/ProjectEditorView.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/Editor/ProjectSelectionView.h"
#include "Today/TodayView.h"
#include "Utilities/AwaitTask.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace NavigationTest;
using A = AppFeature;

namespace {

// A new user at the last onboarding stage, in a session that began before the
// account existed: nothing was loaded from the store.
class FirstSessionTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    DataManager data = DataManager::make(false);
    Fakes fakes;
    // The views read the root's values, as the program's do.
    arch::DependencyValues values;
    std::unique_ptr<arch::DependencyScope> scope;
    std::unique_ptr<arch::Store<AppFeature>> store;
    QMainWindow window;
    ContentView* content = nullptr;

    void TearDown() override
    {
        window.close();
        delete content;
        store.reset();
        scope.reset();
    }

    void SetUp() override
    {
        *fakes.authState = signedIn();
        A::State initial;
        initial.onboardingState.isNewUser = true;
        initial.onboardingState.stage = OnboardingStage::allSet;
        initial.showSidebar.set(true);
        const arch::DependencyModifier root = [f = fakes, d = data](arch::DependencyValues& v) {
            f.install(v);
            v.set<SwiftDataProvider>(d);
        };
        values = arch::derivedDependencies(root);
        scope = std::make_unique<arch::DependencyScope>(values);
        store = std::make_unique<arch::Store<AppFeature>>(initial, root);
        content = new ContentView(*store);
        window.setCentralWidget(content);
        window.resize(1100, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    Sidebar* sidebar() const { return content->dockedSidebar(); }
    QWidget* page() const { return content->detailColumn() ? content->detailColumn()->page() : nullptr; }
    ProjectView* projectPage() const { return qobject_cast<ProjectView*>(page()); }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    SidebarButton* sidebarButton(const QString& name) const
    {
        for (SidebarButton* button : window.findChildren<SidebarButton*>())
            if (button->isVisible() && button->accessibleName() == name)
                return button;
        return nullptr;
    }
    // Finishes onboarding with its last button, as the user does.
    void finishOnboarding()
    {
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return content->onboardingView() && content->onboardingView()->primaryButton()
                && content->onboardingView()->primaryButton()->isVisible();
        }));
        click(content->onboardingView()->primaryButton());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return content->content() == ContentView::Content::twoColumns; }));
    }
};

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
// its name at once: the keys name it. (The pressed plus button kept the
// keyboard before, so a space opened the popup again and a second space made
// a second project.)
TEST_F(FirstSessionTest, WhatIsTypedRightAfterMakingAProjectOrAnAreaNamesIt)
{
    finishOnboarding();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebarButton(QStringLiteral("Tutorial Project")) != nullptr; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const QString& made : {QStringLiteral("New Project"), QStringLiteral("New Area")}) {
        SCOPED_TRACE(made.toStdString());
        const qsizetype projects = SharedKey::allProjects().value().size();
        const qsizetype areas = SharedKey::allAreas().value().size();
        click(sidebar()->userProjects()->plusButton());
        SidebarSelectionButton* choice = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            for (SidebarSelectionButton* button : sidebar()->findChildren<SidebarSelectionButton*>())
                if (button->isVisible() && button->shownTitle() == made)
                    choice = button;
            return choice != nullptr;
        }));
        // Both cards are drawn whole: their wrapped descriptions fit in the popup.
        for (SidebarSelectionButton* card : sidebar()->creationPopup()->findChildren<SidebarSelectionButton*>()) {
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->shownTitle().toStdString();
            EXPECT_TRUE(sidebar()->creationPopup()->rect().contains(card->geometry()));
        }
        click(choice);
        const bool project = made == QStringLiteral("New Project");
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return project ? projectPage() && projectPage()->store()->project.title.isEmpty()
                                 && SharedKey::allProjects().value().size() == projects + 1
                           : SharedKey::allAreas().value().size() == areas + 1
                                 && qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        }));
        QApplication::processEvents();
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr);
        QTest::keyClicks(keyboard, "Garden beds");
        if (!project)
            QTest::keyClick(keyboard, Qt::Key_Return);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            if (project)
                return projectPage()->store()->project.title == QStringLiteral("Garden beds");
            const auto all = SharedKey::allAreas().value();
            return std::any_of(all.begin(), all.end(), [](const Area& a) { return a.title == QStringLiteral("Garden beds"); });
        }));
        // Nothing else was made by the keys.
        EXPECT_EQ(SharedKey::allProjects().value().size(), projects + (project ? 1 : 0));
        EXPECT_EQ(SharedKey::allAreas().value().size(), areas + (project ? 0 : 1));
    }
}

} // namespace
