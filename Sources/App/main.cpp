#include "App/AppIdentity.h"
#include "App/AppWindow.h"
#include "Arch/Dependencies.h"
#include "Notifications/NotificationManager.h"
#include "Platform/Log/Log.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Log::installMessagePattern();
    QApplication app(argc, argv);
    applyAppIdentity();
    // Re-arms the reminders kept from the last run; missed ones fire once.
    (void)arch::dependency<NotificationManagerProvider>();

    AppWindow window;
    window.resize(AppWindow::minimumWidth, AppWindow::minimumHeight);
    window.show();
    return QApplication::exec();
}
