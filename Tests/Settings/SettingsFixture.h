#pragma once

#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AwaitTask.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/TestStore.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Platform/Auth/AuthService.h"
#include "cloud-emulator/CloudEmulator.h"

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace SettingsTest {

// The real local store, the recording cloud and an account service (the
// local emulator) on loopback, with a client signed out at first.
class SettingsFixture : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    DataManager data = DataManager::make(false);
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    CloudEmulator emulator;
    std::shared_ptr<FirebaseAuthClient> auth;
    QStringList authWarnings;

    void SetUp() override
    {
        ASSERT_TRUE(emulator.start(0));
        AuthStateManager::Services services;
        services.service = std::make_shared<AuthService>(AuthConfiguration::emulator(emulator.hostAndPort()),
                                                         AuthSessionStore::inMemory());
        services.showWarning = [this](const LocalizedText& title, const std::optional<LocalizedText>&, WarningType) {
            authWarnings << title.key;
        };
        auth = makeFirebaseAuthClient(std::move(services));
    }

    void TearDown() override
    {
        tasks->drain();
        VelCoreResources::setAppearance(std::nullopt);
    }

    // What every store and page of these tests is given.
    void install(arch::DependencyValues& d) const
    {
        d.set<SwiftDataProvider>(data);
        d.set<FirebaseAuthClientProvider>(auth);
        d.set<arch::BackgroundTasksProvider>(tasks);
        d.set<arch::MainQueueProvider>(arch::testClock());
    }
    arch::DependencyModifier modifier() const
    {
        return [this](arch::DependencyValues& d) { install(d); };
    }

    void signUp(const QString& email, const QString& password)
    {
        ASSERT_TRUE(awaitTask(auth->createAccount(email, password)));
    }
    bool signedIn() { return awaitTask(auth->authState->service()->currentUser()).has_value(); }

    // The ids of the tasks in the program's store file, read by a new store over it.
    static QStringList storedTaskIDs()
    {
        ModelConfiguration configuration;
        configuration.path = ModelConfiguration::defaultStorePath();
        const auto reopened = std::make_shared<ModelActorDatabase>(configuration);
        QStringList ids;
        for (const TaskDo& stored : awaitTask(reopened->fetchAllTasks()))
            ids << stored.id;
        ids.sort();
        return ids;
    }

    // A stored user record, also the shared one.
    UserInfo storeUser(const QString& name, const QString& nickname, const QString& email = QStringLiteral("a@b.c"))
    {
        UserInfo user = UserInfo::empty();
        user.id = QStringLiteral("U");
        user.userID = user.id;
        user.userName = name;
        user.nickname = nickname;
        user.email = email;
        awaitTask(data.userDB.saveUserInfo(user));
        return awaitTask(data.userDB.fetchUserInfo());
    }
};

// Light or dark for a screenshot: the theme colours and the widgets' palette.
// An inbox task titled "Task <id>".
inline TaskDo task(const QString& id)
{
    TaskDo::Arguments arguments;
    arguments.id = id;
    arguments.title = QStringLiteral("Task ") + id;
    arguments.projectID = QStringLiteral("inbox");
    arguments.sectionID = QStringLiteral("inbox");
    arguments.isRepeating = false;
    return TaskDo(arguments);
}

inline void useAppearance(bool dark)
{
    VelCoreResources::setAppearance(dark ? Appearance::dark : Appearance::light);
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(0x2C, 0x2C, 0x2E));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
        palette.setColor(QPalette::ButtonText, Qt::white);
    }
    QApplication::setPalette(palette);
    // Qt tells the widgets only while its event loop runs, which a test's does not: told here,
    // as the running program's widgets are.
    // Some rebuild their children on it: only those still there are told.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : QApplication::allWidgets())
        widgets.append(widget);
    for (const QPointer<QWidget>& widget : widgets) {
        QEvent change(QEvent::ApplicationPaletteChange);
        if (widget)
            QCoreApplication::sendEvent(widget, &change);
    }
}

} // namespace SettingsTest
