#include "App/AppIdentity.h"
#include "App/SingleInstance.h"
#include "App/StartupMark.h"
#include "App/StoreProblemWindow.h"
#include "App/TaskLinkHandler.h"
#include "App/VelbinApp.h"
#include "Arch/Dependencies.h"
#include "Arch/Shared.h"
#include "Data/Calendar/Google/GoogleAccountManager.h"
#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Sync/SyncManager.h"
#include "Models/StorageProviders.h"
#include "Notifications/NotificationManager.h"
#include "Notifications/ReminderAgent.h"
#include "Platform/Log/Log.h"
#include "Settings/AppIcon.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/DesktopColorScheme.h"
#include "Today/TodayFeature.h"

#include <QApplication>
#include <QLoggingCategory>

#include <optional>

namespace {
QCoro::Task<> finishedTask()
{
    co_return;
}
} // namespace

int main(int argc, char* argv[])
{
    Log::installMessagePattern();
    // Our progress lines are debug lines, shown on request (QT_LOGGING_RULES wins over this).
    QLoggingCategory::setFilterRules(QStringLiteral("com.velbin.*.debug=false"));
    installStorageProviders();
    QApplication app(argc, argv);
    applyAppIdentity();
    // Light or dark as the desktop prefers, from the first window on.
    DesktopColorScheme colorScheme;
    colorScheme.follow();

    // A later start hands its URLs (an OAuth redirect) to the running one and ends.
    SingleInstance instance;
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(QCoreApplication::arguments());
    if (!instance.start(urls))
        return 0;
    // A store that cannot be opened is shown and left as it is; nothing else starts.
    if (const std::optional<int> exitCode = StoreProblemWindow::openStoreOrShowWhy())
        return *exitCode;
    // The secret service is slow to answer first: its reads overlap what follows.
    readKeptSessionAhead();

    // Shared files are written by a worker: the last values reach the disk before the process ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { arch::flushSharedFiles(); });
    // Re-arms the reminders kept from the last run; missed ones fire once.
    (void)arch::dependency<NotificationManagerProvider>();
    // Reminders keep coming after the window closes: the agent sends them.
    ReminderAgent::startIfAbsent(QDBusConnection::sessionBus());
    // Every window draws with the stored font settings from its first frame.
    FontManager::followStoredSettings();
    // Every window and the desktop entry carry the chosen app icon.
    AppIconManager::live()->apply(AppIcons::current());

    // The document clients reach the account through the sign-in state: its
    // user, its refreshed ID token and the recovery code in the keychain.
    setLiveCloudAccount(cloudAccountOf(arch::dependency<FirebaseAuthClientProvider>()));

    // The one root store, before any window.
    VelbinApp velbin{arch::Store<AppFeature>()};
    // The Google sign-in takes only the redirect of its own pending request.
    velbin.addUrlHandler([](const QUrl& url) {
        return arch::dependency<GoogleAccountManagerProvider>()->handleRedirect(url);
    });
    // A reminder's click opens the program at its task.
    velbin.addUrlHandler([&velbin](const QUrl& url) { return openTaskLink(velbin, url); });
    QObject::connect(&instance, &SingleInstance::activated, &velbin, &VelbinApp::activate);
    // The first load reads the Today page's tasks ahead of every other, and
    // hands on the rest once the page has shown them. Set before the window:
    // a session read ahead lets the load start while the window is shown.
    std::optional<StartupMark> startupMark;
    arch::dependency<SyncManagerProvider>()->setFirstTasks(
        SyncManager::FirstTasks{&TodayFeature::firstPageTaskSpans, [&startupMark] {
                                    return startupMark ? startupMark->pageTasksShown(std::chrono::seconds(1))
                                                       : finishedTask();
                                }});
    startupMark.emplace(velbin.openMainWindow());
    if (!urls.isEmpty())
        velbin.activate(urls);
    // Quits when the last window closes, the settings window included.
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}
