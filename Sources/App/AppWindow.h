#pragma once

#include "Navigation/AppFeature/AppFeature.h"

#include <QMainWindow>

class ContentView;
class WarningBanner;
class QAction;

// A main window: a normal window whose content is the root view on the one
// root store. F11 toggles full screen; Ctrl+, opens the settings window.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 600;

    explicit AppWindow(arch::Store<AppFeature> store, QWidget* parent = nullptr);

    ContentView* contentView() const { return m_content; }
    WarningBanner* warningBanner() const { return m_warning; }
    QAction* fullScreenAction() const { return m_fullScreen; }
    QAction* preferencesAction() const { return m_preferences; }
    QAction* quitAction() const { return m_quit; }

signals:
    void preferencesRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContentView* m_content;
    WarningBanner* m_warning;
    QAction* m_fullScreen;
    QAction* m_preferences;
    QAction* m_quit;
};
