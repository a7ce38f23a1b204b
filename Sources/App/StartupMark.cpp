#include "App/StartupMark.h"

#include "App/AppWindow.h"
#include "Components/Animation/AnimationView.h"
#include "Models/SharedKeys.h"
#include "Navigation/DetailColumn.h"
#include "Onboarding/OnboardingView.h"
#include "Navigation/ContentView.h"
#include "Platform/Log/Log.h"

#include <QApplication>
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
}

StartupMark::~StartupMark()
{
    if (qApp)
        qApp->removeEventFilter(this);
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
    QString what;
    if (!m_loader && watched == content->loader()) {
        m_loader = true;
        what = QStringLiteral("loader");
    } else if (!m_onboarding && content->onboardingView() && watched == content->onboardingView()) {
        m_onboarding = true;
        what = QStringLiteral("onboarding");
    } else if (!m_pages && content->detailColumn() && watched == content->detailColumn()) {
        m_pages = true;
        what = QStringLiteral("pages, ") + pageName(SharedKey::selectedPage().value());
    }
    if (what.isEmpty())
        return;
    // After this paint pass has reached the screen.
    QTimer::singleShot(0, this, [what] { qCInfo(lcStartup).noquote() << "Main window shown:" << what; });
    if (m_pages)
        qApp->removeEventFilter(this);
}
