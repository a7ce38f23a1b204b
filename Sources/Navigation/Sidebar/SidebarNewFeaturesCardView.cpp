/*
 * Builds and paints the gradient card with its title, its line of text, a close button and a
 * "Learn more..." button. Closing is only reported through the owner's callback; the card does not
 * hide itself. "Learn more..." turns the running version into a page address and hands it to the
 * URL opener taken from the dependencies at construction. Hover events and focus changes anywhere
 * in the application both end in refreshLearnMore, which decides whether that button shows.
 */
#include "Navigation/Sidebar/SidebarNewFeaturesCardView.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Components/Web/WebView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Today/NewFeaturesCard/NewFeaturesUserData.h"

#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Only the path is replaced, the rest of the address stays that of the product site. Dots become
// hyphens, so "2.10" gives "version-2-10"; other characters pass through unchanged.
QUrl SidebarNewFeaturesCardView::versionPage(const QString& version)
{
    QString text = version.isEmpty() ? QStringLiteral("Error") : version;
    text.replace(QLatin1Char('.'), QLatin1Char('-'));
    QUrl site = WebView::productSite();
    site.setPath(QStringLiteral("/whats-new/version-") + text);
    return site;
}

SidebarNewFeaturesCardView::SidebarNewFeaturesCardView(std::function<void()> closeButtonAction, bool isHovering,
                                                       QWidget* parent)
    : QWidget(parent), m_closeButtonAction(std::move(closeButtonAction)), m_isHovering(isHovering),
      m_openURL(arch::dependency<arch::OpenURLProvider>())
{
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("✦ ") + tr("New Features"), this);
    title->setTextFormat(Qt::PlainText);
    applyCustomFont(title, TextStyle::Headline);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(QIcon(SymbolIcons::pixmap(QStringLiteral("xmark.circle.fill"), QColor(255, 255, 255, 128), 14,
                                             devicePixelRatioF())));
    close->setFixedSize(18, 18);
    close->setAccessibleName(tr("Close"));
    // With the card as context object, the connection ends when the card is destroyed, so the
    // captured pointer cannot outlive it. An empty callback makes the click do nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_closeButtonAction)
            m_closeButtonAction();
    });
    m_close = close;
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(close, 0, Qt::AlignTop);
    texts->addLayout(top);
    auto* line = new QLabel(tr("Check out all of the app’s new features!"), this);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    applyCustomFont(line, TextStyle::Subheadline);
    texts->addWidget(line);
    // The gradient behind the labels has fixed colours, so the text is fixed to white as well and
    // does not follow the theme.
    for (QLabel* label : {title, line}) {
        QPalette white = label->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(white);
    }
    layout->addLayout(texts);
    auto* learnMore = new QToolButton(this);
    learnMore->setText(tr("Learn more..."));
    learnMore->setToolButtonStyle(Qt::ToolButtonTextOnly);
    learnMore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    learnMore->setAccessibleName(tr("Learn more..."));
    learnMore->setStyleSheet(QStringLiteral("QToolButton { background: white; color: #C1A6E9; border-radius: 8px; "
                                            "padding: 8px; font-weight: 500; }"));
    connect(learnMore, &QToolButton::clicked, this, [this] {
        // The version is read at the click. An invalid address or an empty opener leaves the click
        // without effect.
        const QUrl page = versionPage(runningAppVersion());
        if (page.isValid() && m_openURL)
            m_openURL(page);
    });
    m_learnMore = learnMore;
    layout->addWidget(learnMore);
    // Nothing inside the card can hold the focus yet, so hovering alone decides here.
    learnMore->setVisible(m_isHovering);
    setAccessibleName(tr("New Features"));
    // The keyboard's hover: with the focus on the card's close button, "Learn more..."
    // shows and is the next Tab stop.
    close->setFocusPolicy(Qt::StrongFocus);
    learnMore->setFocusPolicy(Qt::StrongFocus);
    // A child gaining or losing the focus sends no focus event to the card, hence the
    // application-wide signal. It fires for every widget, and refreshLearnMore sorts out whether
    // the focus lies in this card.
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshLearnMore(); });
}

void SidebarNewFeaturesCardView::setHovering(bool hovering)
{
    m_isHovering = hovering;
    refreshLearnMore();
}

void SidebarNewFeaturesCardView::refreshLearnMore()
{
    QWidget* focused = QApplication::focusWidget();
    // The focused widget may be null when the application has no focus. "Learn more..." counts as
    // inside the card, so it stays visible when Tab moves from the close button onto it.
    m_learnMore->setVisible(m_isHovering || (focused && isAncestorOf(focused)));
}

void SidebarNewFeaturesCardView::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void SidebarNewFeaturesCardView::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void SidebarNewFeaturesCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Built anew on each paint from the current rectangle, so the colours run from corner to
    // corner at any size.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, Theme::colorFromHex(QStringLiteral("83A1DE")));
    gradient.setColorAt(1, Theme::colorFromHex(QStringLiteral("E4A6DB")));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
