#include "FirstSessionFixture.h"

#include <gtest/gtest.h>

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

} // namespace
