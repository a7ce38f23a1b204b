#include "App/AppWindow.h"

#include "Components/Warning/WarningBanner.h"
#include "Navigation/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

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
    // Ctrl+Q where the desktop's key scheme names no quit key.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    m_quit->setShortcuts(quitKeys);
    m_quit->setShortcutContext(Qt::WindowShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    addAction(m_quit);
    // A sheet or dialog of this window blocks the window's own shortcuts: the
    // quit action is added to each as it is shown, so it works there too.
    qApp->installEventFilter(this);
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto* shown = static_cast<QWidget*>(watched);
        if (shown->isWindow() && shown->parentWidget() && shown->parentWidget()->window() == this
            && !shown->actions().contains(m_quit))
            shown->addAction(m_quit);
    }
    return QMainWindow::eventFilter(watched, event);
}
