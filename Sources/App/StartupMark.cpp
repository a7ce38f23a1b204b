#include "App/StartupMark.h"

#include "App/AppWindow.h"
#include "Arch/Dependencies.h"
#include "Components/Animation/AnimationView.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Navigation/DetailColumn.h"
#include "Onboarding/OnboardingView.h"
#include "Navigation/ContentView.h"
#include "Platform/Log/Log.h"

#include <QApplication>
#include <QCoroSignal>
#include <QEvent>
#include <QTimer>

VELBIN_LOG_CATEGORY(lcStartup, "startup")

namespace {

QString pageName(const Panel& panel)
{
    switch (panel.kind()) {
    case Panel::Kind::today:
        return QStringLiteral("today");
    case Panel::Kind::project:
        return QStringLiteral("project");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

StartupMark::StartupMark(AppWindow* window, QObject* parent) : QObject(parent), m_window(window)
{
    // Paint events reach only the widgets being painted; watching the
    // application catches the first one of each surface without knowing
    // when the content view makes it.
    qApp->installEventFilter(this);
    const std::shared_ptr<SyncManager> sync = arch::dependency<SyncManagerProvider>();
    connect(sync.get(), &SyncManager::firstTasksLoaded, this, &StartupMark::firstTasksLoaded);
    connect(sync.get(), &SyncManager::tasksLoaded, this, &StartupMark::tasksLoaded);
    // The start-up's last pass over the store: the benchmark's peak memory is taken after it.
    connect(sync.get(), &SyncManager::syncEnded, this,
            [] { qCDebug(lcStartup).noquote() << "Start-up sync ended"; }, Qt::SingleShotConnection);
}

StartupMark::~StartupMark()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QCoro::Task<> StartupMark::pageTasksShown(std::chrono::milliseconds limit)
{
    if (m_pageTasksPainted)
        co_return;
    co_await qCoro(this, &StartupMark::pageTasksPainted, limit);
}

bool StartupMark::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_window)
        painted(watched);
    return false;
}

void StartupMark::painted(QObject* watched)
{
    ContentView* content = m_window->contentView();
    // Any paint of the main window once the tasks are in: the pages first
    // painted then, or the repaint asked for when they came.
    if (m_pages && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_window) {
        if (m_firstTasks >= 0 && !m_pageTasksShown)
            tellPageTasksShown();
        if (m_loadedTasks >= 0 && !m_tasksShown)
            tellTasksShown();
        return;
    }
    QString what;
    if (!m_loader && watched == content->loader()) {
        m_loader = true;
        what = QStringLiteral("loader");
    } else if (!m_onboarding && content->onboardingView() && watched == content->onboardingView()) {
        m_onboarding = true;
        what = QStringLiteral("onboarding");
    } else if (!m_accountUnavailable && content->accountUnavailablePage()
               && watched == content->accountUnavailablePage()) {
        m_accountUnavailable = true;
        what = QStringLiteral("account unavailable");
    } else if (!m_pages && content->detailColumn() && watched->isWidgetType()
               && (watched == content->detailColumn()
                   || content->detailColumn()->isAncestorOf(static_cast<QWidget*>(watched)))) {
        // The page covers the column with its own opaque paint: the column itself may get none.
        m_pages = true;
        what = QStringLiteral("pages, ") + pageName(SharedKey::selectedPage().value());
    }
    if (what.isEmpty())
        return;
    // After this paint pass has reached the screen.
    QTimer::singleShot(0, this, [what] { qCDebug(lcStartup).noquote() << "Main window shown:" << what; });
    if (m_pages && m_firstTasks >= 0)
        tellPageTasksShown();
    if (m_pages && m_loadedTasks >= 0)
        tellTasksShown();
}

void StartupMark::firstTasksLoaded(qsizetype count)
{
    if (m_firstTasks >= 0)
        return;
    m_firstTasks = count;
    if (m_pages)
        repaintLater();
}

void StartupMark::tasksLoaded(qsizetype count)
{
    if (m_loadedTasks >= 0)
        return;
    m_loadedTasks = count;
    if (m_pages)
        repaintLater();
}

void StartupMark::repaintLater()
{
    // The views follow the shared array as it is set; the repaint comes after them.
    QTimer::singleShot(0, this, [this] {
        if (m_window)
            m_window->update();
    });
}

void StartupMark::tellPageTasksShown()
{
    m_pageTasksShown = true;
    const qsizetype count = m_firstTasks;
    // Told after the paint: whoever waits for it changes what is painted.
    QTimer::singleShot(0, this, [this, count] {
        qCDebug(lcStartup).noquote() << "Page tasks shown:" << count << "from the store";
        m_pageTasksPainted = true;
        emit pageTasksPainted();
    });
}

void StartupMark::tellTasksShown()
{
    m_tasksShown = true;
    const qsizetype count = m_loadedTasks;
    QTimer::singleShot(0, this, [count] {
        qCDebug(lcStartup).noquote() << "Tasks shown:" << count << "loaded";
    });
    qApp->removeEventFilter(this);
}
