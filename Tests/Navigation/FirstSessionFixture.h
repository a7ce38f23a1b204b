#pragma once

#include "Components/Alert/AlertView.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorButton.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Fakes.h"
#include "Navigation/ContentView.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/SidebarButton.h"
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
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace NavigationTest;
using A = AppFeature;

namespace FirstSession {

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

    // Set up and torn down in FirstSessionFixture.cpp: the root store and its
    // views are compiled there once.
    void TearDown() override;

    void SetUp() override;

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

} // namespace FirstSession
