#include "App/AppIdentity.h"
#include "App/AppWindow.h"
#include "Platform/Log/Log.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Log::installMessagePattern();
    QApplication app(argc, argv);
    applyAppIdentity();

    AppWindow window;
    window.resize(AppWindow::minimumWidth, AppWindow::minimumHeight);
    window.show();
    return QApplication::exec();
}
