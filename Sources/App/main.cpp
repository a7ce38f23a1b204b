#include "App/AppIdentity.h"
#include "App/AppWindow.h"
#include "Arch/Dependencies.h"
#include "Arch/Shared.h"
#include "Models/StorageProviders.h"
#include "Notifications/NotificationManager.h"
#include "Platform/Log/Log.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Log::installMessagePattern();
    installStorageProviders();
    QApplication app(argc, argv);
    // Shared files are written by a worker: the last values reach the disk before the process ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { arch::flushSharedFiles(); });
    applyAppIdentity();
    // Re-arms the reminders kept from the last run; missed ones fire once.
    (void)arch::dependency<NotificationManagerProvider>();

    AppWindow window;
    window.resize(AppWindow::minimumWidth, AppWindow::minimumHeight);
    window.show();
    return QApplication::exec();
}
