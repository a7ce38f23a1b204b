/*
 * Shows the content of a main window as a stack of pages chosen from the store's state. The loader
 * page is made at once; the others are built when first needed and then kept, so a later switch
 * only changes which one is visible. An observed change runs render, which picks the page,
 * switches the stack and places the columns. Input goes the other way: hovering, retrying, showing
 * the window and toggling full screen are sent to the store as actions.
 */
#include "Navigation/ContentView.h"

#include "Components/Animation/AnimationView.h"
#include "Components/Base/FocusRing.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Onboarding/OnboardingView.h"
#include "Platform/Log/Log.h"
#include "Style/Theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QStackedLayout>
#include <QWindowStateChangeEvent>

VELBIN_LOG_CATEGORY(lcContentView, "ContentView")

namespace {
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kHoverSpring = arch::Animation::spring(200);

using A = AppFeature;

// Paints a plain fill behind its children.
class Fill : public QWidget {
public:
    // The colour is asked for at each paint instead of being stored, so a theme change shows at
    // the next repaint.
    Fill(std::function<QColor()> color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color()); }

private:
    std::function<QColor()> m_color;
};

// The card behind the floating sidebar.
class PeekCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark();
        const double line = dark ? 1.5 : 1.0;
        // The card is inset by the line width to leave room inside the widget for the stroke and
        // part of the shadow.
        const QRectF card = QRectF(rect()).adjusted(line, line, -line, -line);
        // The shadow, then the stroke with the fill over it.
        for (int i = 4; i > 0; --i) {
            p.setPen(Qt::NoPen);
            // Each of the four layers is nearly clear: alpha 4 in the light theme (0.15 * 255 / 8
            // = 4.78, cut to an int) and 9 in the dark one. They grow by 2, 1.5, 1 and 0.5 pixels,
            // so all four overlap next to the card and only one reaches the rim, which gives the
            // soft edge.
            p.setBrush(QColor(0, 0, 0, int((dark ? 0.3 : 0.15) * 255 / 8)));
            p.drawRoundedRect(card.adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 8 + i / 2.0, 8 + i / 2.0);
        }
        p.setPen(QPen(Theme::withOpacity(Theme::customGray(), 0.25), line));
        p.setBrush(dark ? Theme::customSecondaryBackground() : QColor(Qt::white));
        p.drawRoundedRect(card, 8, 8);
    }
};

// The clear strip along the window's left edge that brings the peek in.
class HoverStrip : public QWidget {
public:
    HoverStrip(arch::Store<AppFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
    {
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QObject::tr("Show sidebar on hover"));
    }

protected:
    // The strip moves nothing itself; it reports the pointer, and placeColumns positions the peek
    // from the state.
    void enterEvent(QEnterEvent*) override { m_store.send(A::HoveredLeftScreenBorder{true}, kHoverSpring); }
    void leaveEvent(QEvent*) override { m_store.send(A::HoveredLeftScreenBorder{false}, kHoverSpring); }

private:
    arch::Store<AppFeature> m_store;
};
} // namespace

ContentView::ContentView(arch::Store<AppFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    FocusRing::install();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto* loaderPage = new QWidget(this);
    auto* loaderLayout = new QVBoxLayout(loaderPage);
    m_loader = new LoaderView(80, loaderPage);
    m_loader->setAccessibleName(tr("Loading"));
    loaderLayout->addStretch();
    loaderLayout->addWidget(m_loader, 0, Qt::AlignCenter);
    loaderLayout->addStretch();
    // The loader page has to be added first: showContent finds it as widget 0.
    m_stack->addWidget(loaderPage);
    // Drawn once by hand so that the right page is up before the first observed change.
    render();
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { render(); }));
    m_store.onChange(this, [](const A::State& s) { return s.fontSizeFactor.value(); },
                     [this](double) { m_store.send(A::GetFontFactor{}); });
    // Signed out by the account service (the password changed on another
    // computer): the root reads the account again and shows the sign-in.
    FirebaseAuthClient::refusedSessions().observe(this, [this](int) { m_store.send(A::RetryReadingAccount{}); });
    setAccessibleName(tr("Velbin"));
}

// The order of the tests matters. An unavailable account also fails isSignedIn, so without the
// earlier test it would fall through to onboarding as if the user had signed out. A signed-in user
// whose onboarding is not complete still gets onboarding.
ContentView::Content ContentView::contentFor(const AppFeature::State& state)
{
    if (!state.authState)
        return Content::loader;
    if (isAccountUnavailable(*state.authState))
        return Content::accountUnavailable;
    if (state.onboardingComplete && isSignedIn(*state.authState))
        return Content::twoColumns;
    return Content::onboarding;
}

QWidget* ContentView::makeAccountUnavailable()
{
    auto* page = new Fill([] { return Theme::customBackground(); }, this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch();
    auto* title = new QLabel(tr("Your account can't be read right now"), page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    m_unavailableReason = new QLabel(page);
    // Plain text keeps an error message that contains markup characters from being read as rich
    // text.
    m_unavailableReason->setTextFormat(Qt::PlainText);
    m_unavailableReason->setAlignment(Qt::AlignCenter);
    m_unavailableReason->setWordWrap(true);
    auto* note = new QLabel(tr("The keychain could not be opened. Nothing was deleted: Velbin tries again when the "
                               "keychain is available, and at the next start."),
                            page);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    m_retryReading = new QPushButton(tr("Try Again"), page);
    m_retryReading->setAccessibleName(tr("Try Again"));
    connect(m_retryReading, &QPushButton::clicked, this, [this] { m_store.send(A::RetryReadingAccount{}); });
    column->addWidget(title);
    column->addWidget(m_unavailableReason);
    column->addWidget(note);
    column->addWidget(m_retryReading, 0, Qt::AlignCenter);
    column->addStretch();
    column->setContentsMargins(48, 0, 48, 0);
    return page;
}

void ContentView::render()
{
    // This comes first because it may create the page that holds the reason label. The label is
    // then filled on each render, since the page is built once but the message can change.
    showContent(contentFor(m_store.state()));
    if (m_unavailableReason && m_store.state().authState)
        m_unavailableReason->setText(m_store.state().authState->errorMessage);
    if (m_content == Content::twoColumns)
        placeColumns();
}

void ContentView::showContent(Content content)
{
    // Nothing is done when the wanted page is already up. For content other than the loader, that
    // also requires the stack to have left the loader page; otherwise the switch is carried out.
    if (content == m_content && (content == Content::loader || m_stack->currentWidget() != m_stack->widget(0)))
        return;
    m_content = content;
    // The loader is the default, and each branch below replaces it with its own page.
    QWidget* shown = m_stack->widget(0);
    if (content == Content::accountUnavailable) {
        if (!m_unavailable) {
            m_unavailable = makeAccountUnavailable();
            m_stack->addWidget(m_unavailable);
        }
        shown = m_unavailable;
    } else if (content == Content::onboarding) {
        if (!m_onboarding) {
            // The scoped store shows onboarding only its own part of the state and wraps its
            // actions as OnboardingAction on the way back.
            m_onboarding = new OnboardingView(
                m_store.scope<OnboardingFeature>(&A::State::onboardingState, arch::caseOf<A::Action, A::OnboardingAction>()),
                400, this);
            m_stack->addWidget(m_onboarding);
        }
        shown = m_onboarding;
    } else if (content == Content::twoColumns) {
        if (!m_twoColumns) {
            m_twoColumns = makeTwoColumns();
            m_stack->addWidget(m_twoColumns);
        }
        shown = m_twoColumns;
    }
    m_stack->setCurrentWidget(shown);
}

// Builds two sidebars over the same state, one docked in the row and one inside the floating card,
// so hiding the sidebar only changes visibility and position. The card and the hover strip are
// children of the page but not in its layout, which is why placeColumns has to set their geometry.
QWidget* ContentView::makeTwoColumns()
{
    auto sidebarStore = [this] {
        return m_store.scope<SidebarFeature>(&A::State::sidebarState, arch::caseOf<A::Action, A::SidebarAction>());
    };
    // The callback is looked up at the click, so setOpenSettings may be called after this page is
    // built; until then the button does nothing.
    auto openSettings = [this] {
        if (m_openSettings)
            m_openSettings();
    };
    auto* page = new Fill([] { return Theme::customBackground(); }, this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebarBack = new Fill([] { return Theme::withOpacity(Theme::customSecondaryBackground(), 0.75); }, page);
    auto* sidebarLayout = new QVBoxLayout(sidebarBack);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_dockedSidebar = new Sidebar(sidebarStore(), openSettings, sidebarBack);
    sidebarLayout->addWidget(m_dockedSidebar);
    m_divider = new Fill([] { return Theme::customBorder(); }, page);
    m_divider->setFixedWidth(1);
    m_detailColumn = new DetailColumn(
        m_store.scope<DetailColumnFeature>(&A::State::detailColumnState, arch::caseOf<A::Action, A::DetailColumnAction>()),
        page);
    row->addWidget(sidebarBack);
    row->addWidget(m_divider);
    row->addWidget(m_detailColumn, 1);
    // placeColumns needs the fill around the docked sidebar, because that is the widget in the
    // row: hiding only the sidebar would leave its fill taking up width.
    m_dockedSidebar->setProperty("velbinBack", QVariant::fromValue(static_cast<QObject*>(sidebarBack)));

    m_peek = new PeekCard(page);
    auto* peekLayout = new QVBoxLayout(m_peek);
    peekLayout->setContentsMargins(2, 2, 2, 2);
    m_peekSidebar = new Sidebar(sidebarStore(), openSettings, m_peek);
    peekLayout->addWidget(m_peekSidebar);
    m_hoverStrip = new HoverStrip(m_store, page);
    return page;
}

void ContentView::placeColumns()
{
    // A resize can arrive before the page has been built.
    if (!m_twoColumns)
        return;
    const auto& s = m_store.state();
    const bool shown = s.showSidebar.value();
    const int width = int(s.sidebarWidth);
    auto* back = qobject_cast<QWidget*>(m_dockedSidebar->property("velbinBack").value<QObject*>());
    back->setVisible(shown);
    back->setFixedWidth(width);
    m_divider->setVisible(shown);
    m_peek->setVisible(!shown);
    m_hoverStrip->setVisible(!shown);
    if (!shown) {
        const int h = m_twoColumns->height();
        // With a sidebar width of 250 and a page height of 700, the hidden card sits at x = -250,
        // just past the left edge, and the peek at x = 4 with a height of 692, which leaves 4
        // pixels above and below. The lower bound of 0 covers pages under 8 pixels high.
        m_peek->setGeometry(s.showSidebarPeek ? 4 : -width, 4, width, std::max(0, h - 8));
        m_hoverStrip->setGeometry(0, 0, hoverStripWidth, h);
        m_peek->raise();
        // The strip is raised last, so it stays on top where the two overlap (x from 4 to 23) and
        // the pointer does not leave it when the card slides in underneath.
        m_hoverStrip->raise();
    }
}

bool ContentView::openUrl(const QUrl& url)
{
    // An empty handler is skipped, as calling an empty std::function throws.
    for (const UrlHandler& handler : m_urlHandlers)
        if (handler && handler(url))
            return true;
    // Only the scheme and path: a redirect's query may carry a code.
    qCInfo(lcContentView).noquote() << "Dropped an opened URL that no handler took:"
                                    << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    return false;
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window can change when the view is given another parent, so the filter moves
    // along with it. The full-screen flag is read afresh, to keep the new window from being
    // compared with the old one's state.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        m_wasFullScreen = m_watchedWindow->isFullScreen();
    }
    // These go out at every show event, not only the first, so the receiver has to cope with
    // repeats.
    m_store.send(A::GetFontDesign{});
    m_store.send(A::GetFontFactor{});
    m_store.send(A::OnAppear{});
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The floating card and the strip are outside the layouts and would otherwise keep their old
    // height.
    placeColumns();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    // The same event type also reports minimising and maximising, so the full-screen state is
    // compared with the last one seen.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = m_watchedWindow->isFullScreen();
        // Reported only while the two columns are on screen.
        if (fullScreen != m_wasFullScreen && m_content == Content::twoColumns)
            m_store.send(A::FullScreenToggled{fullScreen}, kQuickSpring);
        // Recorded even when nothing is sent: full screen entered during onboarding is not
        // reported, but leaving it later with the two columns up is.
        m_wasFullScreen = fullScreen;
    }
    // The event is only observed here; the base result lets it travel on to the window.
    return QWidget::eventFilter(watched, event);
}
