#include "App/AppWindow.h"

#include "Components/Warning/WarningBanner.h"
#include "Navigation/ContentView.h"

#include <QAction>
#include <QApplication>

AppWindow::AppWindow(arch::Store<AppFeature> store, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Velbin"));
    setMinimumSize(minimumWidth, minimumHeight);
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new ContentView(std::move(store), this);
    m_content->setOpenSettings([this] { emit preferencesRequested(); });
    setCentralWidget(m_content);
    // Over every content, onboarding included.
    m_warning = new WarningBanner(this);

    m_fullScreen = new QAction(tr("Toggle Full Screen"), this);
    m_fullScreen->setShortcut(QKeySequence::FullScreen);
    m_fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(m_fullScreen, &QAction::triggered, this, [this] {
        setWindowState(windowState() ^ Qt::WindowFullScreen);
    });
    addAction(m_fullScreen);

    m_preferences = new QAction(tr("Preferences…"), this);
    m_preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_preferences->setShortcutContext(Qt::WindowShortcut);
    m_preferences->setMenuRole(QAction::PreferencesRole);
    connect(m_preferences, &QAction::triggered, this, &AppWindow::preferencesRequested);
    addAction(m_preferences);

    // Ends the program the way closing every window does, so the last writes reach the disk.
    m_quit = new QAction(tr("Quit Velbin"), this);
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setShortcutContext(Qt::WindowShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    addAction(m_quit);
}
