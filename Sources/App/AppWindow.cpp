#include "App/AppWindow.h"

AppWindow::AppWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Velbin"));
    setMinimumSize(minimumWidth, minimumHeight);
    setCentralWidget(new QWidget(this));
}
