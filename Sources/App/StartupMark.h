#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>

class AppWindow;

// Logs, once for each, when a main window first painted the loader, the
// onboarding flow and the pages (naming the page shown): the moment a user
// first sees each; the first paint of the pages once the start-up sync has
// put the page's own tasks in the shared array (the first page's tasks, read
// ahead of the others, or every task), with their count; and the first paint
// of the pages once every stored task is in it, with their count; the end of
// the first start-up sync. The package check and the start-up benchmark wait
// for these lines.
class StartupMark : public QObject {
    Q_OBJECT
public:
    explicit StartupMark(AppWindow* window, QObject* parent = nullptr);
    ~StartupMark() override;

    // Ends once the pages were painted with the page's tasks, or after `limit`.
    QCoro::Task<> pageTasksShown(std::chrono::milliseconds limit);

signals:
    // After the paint that first showed the page's tasks.
    void pageTasksPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void painted(QObject* watched);
    void firstTasksLoaded(qsizetype count);
    void tasksLoaded(qsizetype count);
    void repaintLater();
    void tellPageTasksShown();
    void tellTasksShown();

    QPointer<AppWindow> m_window;
    bool m_loader = false;
    bool m_onboarding = false;
    bool m_accountUnavailable = false;
    bool m_pages = false;
    qsizetype m_firstTasks = -1;
    bool m_pageTasksShown = false;
    bool m_pageTasksPainted = false;
    qsizetype m_loadedTasks = -1;
    bool m_tasksShown = false;
};
