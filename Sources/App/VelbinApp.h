#pragma once

#include "Navigation/AppFeature/AppFeature.h"
#include "Navigation/ContentView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "App/AppWindow.h"
#include "App/SettingsWindow.h"

// What lives as long as the process: the one root store, made before the
// first window, and the windows on it. Closing the last main window ends the
// program unless a settings window is still open (then its closing does).
class VelbinApp : public QObject {
    Q_OBJECT
public:
    explicit VelbinApp(arch::Store<AppFeature> store, QObject* parent = nullptr);
    ~VelbinApp() override;

    const arch::Store<AppFeature>& store() const { return m_store; }

    AppWindow* openMainWindow();
    // The settings window, opened or raised.
    SettingsWindow* openSettings();
    QList<AppWindow*> mainWindows() const;
    SettingsWindow* settingsWindow() const { return m_settings; }

    // Handlers of opened URLs, given to every main window's root view.
    void addUrlHandler(ContentView::UrlHandler handler);
    // URLs from a later start (or this one's command line); none raises a window.
    void activate(const QList<QUrl>& urls);

private:
    void placeOnScreen(QWidget* window) const;

    arch::Store<AppFeature> m_store;
    QList<QPointer<AppWindow>> m_windows;
    QPointer<SettingsWindow> m_settings;
    std::vector<ContentView::UrlHandler> m_urlHandlers;
};
