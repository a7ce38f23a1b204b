#pragma once

#include <QObject>
#include <QPointer>

class AppWindow;

// Logs, once for each, when a main window first painted the loader, the
// onboarding flow and the pages (naming the page shown): the moment a user
// first sees each; and the first paint of the pages once the start-up sync
// has put every stored task in the shared array, with their count. The
// package check and the start-up benchmark wait for these lines.
class StartupMark : public QObject {
    Q_OBJECT
public:
    explicit StartupMark(AppWindow* window, QObject* parent = nullptr);
    ~StartupMark() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void painted(QObject* watched);
    void tasksLoaded(qsizetype count);
    void tellTasksShown();

    QPointer<AppWindow> m_window;
    bool m_loader = false;
    bool m_onboarding = false;
    bool m_pages = false;
    qsizetype m_loadedTasks = -1;
    bool m_tasksShown = false;
};
