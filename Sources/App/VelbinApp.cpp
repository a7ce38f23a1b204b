/*
 * Keeps the program's windows on one root store and routes opened URLs to them. Main windows are
 * held by QPointer, so one destroyed elsewhere reads as null and mainWindows leaves it out. A URL
 * handler is stored as well as handed out, so windows opened before and after its registration
 * both get it. activate passes URLs to the first main window's view, or raises the last window
 * when there are none, and opens a window if none is left.
 */
#include "App/VelbinApp.h"

#include "App/AppWindow.h"
#include "App/SettingsWindow.h"
#include "Platform/Log/Log.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

VELBIN_LOG_CATEGORY(lcApp, "App")

VelbinApp::VelbinApp(arch::Store<AppFeature> store, QObject* parent) : QObject(parent), m_store(std::move(store)) {}

VelbinApp::~VelbinApp()
{
    // The windows go here, in the body, while m_store still exists. Deleting through a QPointer
    // that is already null does nothing.
    delete m_settings;
    for (const auto& window : m_windows)
        delete window;
}

AppWindow* VelbinApp::openMainWindow()
{
    auto* window = new AppWindow(m_store);
    for (const auto& handler : m_urlHandlers)
        window->contentView()->addUrlHandler(handler);
    connect(window, &AppWindow::preferencesRequested, this, &VelbinApp::openSettings);
    // Entries of destroyed windows stay in the list as nulls until the next window is opened.
    m_windows.removeIf([](const QPointer<AppWindow>& w) { return w.isNull(); });
    m_windows.append(window);
    window->resize(AppWindow::minimumWidth, AppWindow::minimumHeight);
    window->show();
    return window;
}

// Centred over the main window in use, and wholly on its screen. The window is
// shown already, so its frame and handle are known.
void VelbinApp::placeOnScreen(QWidget* window) const
{
    // A window just shown may already be the active one, so the last main window is tried next.
    // With neither, the window is centred on the primary screen.
    QWidget* over = QApplication::activeWindow();
    if ((!over || over == window) && !mainWindows().isEmpty())
        over = mainWindows().last();
    if (over == window)
        over = nullptr;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    QPoint topLeft = (over ? over->frameGeometry().center() : room.center()) - QPoint(size.width() / 2, size.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide centred over x = 1800 would start at 1400 and is moved back to 1120. The max keeps
    // clamp's upper bound from falling below the lower: a window wider than the screen starts at
    // its left edge.
    topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    window->windowHandle()->setFramePosition(topLeft);
}

SettingsWindow* VelbinApp::openSettings()
{
    // Placed only when made: a settings window that still exists is shown again where it was.
    if (!m_settings) {
        using A = AppFeature;
        using D = DetailColumnFeature;
        auto detail = m_store.scope<D>(&A::State::detailColumnState, arch::caseOf<A::Action, A::DetailColumnAction>());
        m_settings = new SettingsWindow(
            detail.scope<SettingsFeature>(&D::State::settingsState, arch::caseOf<D::Action, D::SettingsAction>()));
        m_settings->show(); // its frame is known once shown
        placeOnScreen(m_settings);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    return m_settings;
}

QList<AppWindow*> VelbinApp::mainWindows() const
{
    QList<AppWindow*> windows;
    for (const auto& window : m_windows)
        if (window)
            windows.append(window);
    return windows;
}

void VelbinApp::addUrlHandler(ContentView::UrlHandler handler)
{
    m_urlHandlers.push_back(handler);
    for (AppWindow* window : mainWindows())
        window->contentView()->addUrlHandler(handler);
}

void VelbinApp::activate(const QList<QUrl>& urls)
{
    QList<AppWindow*> windows = mainWindows();
    if (urls.isEmpty()) {
        AppWindow* window = windows.isEmpty() ? openMainWindow() : windows.last();
        window->raise();
        window->activateWindow();
        return;
    }
    if (windows.isEmpty())
        windows.append(openMainWindow());
    // One handler takes a URL; the first window's view asks them all.
    for (const QUrl& url : urls)
        windows.first()->contentView()->openUrl(url);
    qCDebug(lcApp) << "Handed on" << urls.size() << "opened URL(s)";
}
