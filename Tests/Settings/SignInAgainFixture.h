#pragma once

// Signing out on the Profile page and logging in again on the onboarding
// form, in one run of the program: over the real store file, the live cloud
// clients, the account service and document database of the local emulator,
// and the app's own windows. The pages show the account's data again, read
// from the store file that the sync filled from the cloud.

#include "App/SettingsWindow.h"
#include "App/VelbinApp.h"
#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Buttons/VelButton.h"
#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Tasks/TaskListView.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/ContentView.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Onboarding/OnboardingComponents.h"
#include "Onboarding/OnboardingView.h"
#include "Platform/Auth/AuthService.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Settings/ProfileView.h"
#include "Tasks/TaskListView.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWidgets.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AwaitTask.h"
#include "Utilities/UserDefaultsManager.h"
#include "cloud-emulator/CloudEmulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The app over the emulator as the program wires it, with an in-memory
// keychain. Its set-up is in SignInAgainFixture.cpp, its steps in
// SignInAgainSteps.cpp (each of them near 1 GB in the compiler).
namespace SignInAgain {

inline const QString email = QStringLiteral("ada@example.com");
inline const QString password = QStringLiteral("secret-pass-1");
inline const QString code = QStringLiteral("RECOVERY-CODE-OF-ADA");

// The app over the emulator as the program wires it, with an in-memory keychain.

// The row a page lists for a task whose title starts so: its list and the task's id (none when
// the page lists no such task).
struct ListedRow {
    TaskListView* list = nullptr;
    QString id;
};
inline ListedRow listedRow(QWidget* page, const QString& title)
{
    if (page)
        for (TaskListView* list : page->findChildren<TaskListView*>())
            if (list->isVisible())
                for (const TaskDo& task : list->tasks())
                    if (task.title.startsWith(title))
                        return {list, task.id};
    return {};
}

class SignInAgainTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    CloudEmulator emulator;
    KeychainStore keychainStore = KeychainStore::inMemory();
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<FirebaseAuthClient> auth;
    std::shared_ptr<cloud::DocumentStore> documents;
    std::shared_ptr<FirestoreClient> firestore;
    std::shared_ptr<std::optional<TaskDatabase>> heldTasks = std::make_shared<std::optional<TaskDatabase>>();
    std::optional<DataManager> data;
    std::shared_ptr<SyncManager> sync;
    arch::DependencyModifier wiring;
    std::optional<arch::Store<AppFeature>> store;
    std::unique_ptr<VelbinApp> app;

    void SetUp() override;

    void TearDown() override;

    // The account with its record, an area, a project in it and an inbox task,
    // kept in the cloud and in this computer's store, as an earlier session left them.
    void earlierSession();

    void start();

    ContentView* content() const { return app->mainWindows().first()->contentView(); }
    bool showsColumns() const { return content()->content() == ContentView::Content::twoColumns; }
    QWidget* page() const { return content()->detailColumn() ? content()->detailColumn()->page() : nullptr; }
    ProjectView* projectPage() const { return qobject_cast<ProjectView*>(page()); }

    template <typename T = QWidget>
    T* shown(QWidget* root, const QString& name) const
    {
        for (T* child : root->findChildren<T*>())
            if (child->isVisible() && child->accessibleName() == name)
                return child;
        return nullptr;
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    QStringList shownNames() const
    {
        QStringList names;
        for (QWidget* child : content()->findChildren<QWidget*>())
            if (child->isVisible() && !child->accessibleName().isEmpty())
                names << QString::fromLatin1(child->metaObject()->className()) + u':' + child->accessibleName();
        return names;
    }

    // The sidebar lists the area and its project; the inbox page lists the task.
    void expectTheAccountsData();

    // What the store file holds, read through a connection of its own.
    QStringList storedRecords() const;
};

} // namespace SignInAgain
