/*
 * Decides which one of the registered banners shows the current warning, then fills, places and
 * paints it. Each banner adds itself to a process-wide list, observes both warning keys and
 * filters the events of its host and window. A key change or a window event ends in refreshAll(),
 * where each banner asks chosen() whether it is the one, and shows or hides itself. The last
 * active window is shared by all banners too, so the choice holds while no window is active.
 */
#include "Components/Warning/WarningBanner.h"

#include "Components/Base/RoundedBackground.h"
#include "Models/SharedKeys.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Each QPointer turns null when its banner is destroyed, so code that walks the list tests the
// entries first.
QList<QPointer<WarningBanner>>& banners()
{
    static QList<QPointer<WarningBanner>> all;
    return all;
}

// The window the user worked in last, kept when the application loses focus.
QPointer<QWidget>& lastActiveWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QString symbolOf(WarningType type)
{
    switch (type) {
    case WarningType::info:
        return QStringLiteral("info.circle.fill");
    case WarningType::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case WarningType::error:
        return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

// Moves each channel from base towards tint by the given share: 1.0 towards 0.0 at 0.10 gives 0.9.
// Alpha is not carried over, so the result is opaque.
QColor blended(const QColor& base, const QColor& tint, double amount)
{
    return QColor::fromRgbF(float(base.redF() + (tint.redF() - base.redF()) * amount),
                            float(base.greenF() + (tint.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (tint.blueF() - base.blueF()) * amount));
}

// Read out as an alert: screen readers announce it when it appears.
QAccessibleInterface* bannerAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("WarningBanner") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    // Null tells Qt that this factory does not handle the class, and it goes on to others.
    return nullptr;
}

// Room for the shadow below the card.
constexpr int kShadowMargin = 5;

} // namespace

WarningBanner::WarningBanner(QWidget* host)
    : QWidget(host), m_key(SharedKey::warning()), m_lasting(SharedKey::lastingWarning()), m_symbol(new QLabel(this)), m_title(new QLabel(this)),
      m_description(new QLabel(this))
{
    // The static initialiser runs once per process, so a second banner does not install the
    // factory again. The comma expression is there because installFactory() returns nothing.
    static const bool factoryInstalled = (QAccessible::installFactory(bannerAccessibleFactory), true);
    (void)factoryInstalled;
    // Never in the way: a click goes to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    // The bottom margin is 10 + 5, because the card ends above the shadow and the text must be
    // inset from the card, not from the widget.
    row->setContentsMargins(14, 10, 16, 10 + kShadowMargin);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    for (QLabel* label : {m_title, m_description}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        texts->addWidget(label);
    }
    applyCustomFont(m_title, TextStyle::Headline);
    applyCustomFont(m_description, TextStyle::Subheadline);
    row->addLayout(texts, 1);
    // An explicit hide keeps the banner from appearing along with its host, and lets refresh()
    // recognise a first appearance through isHidden().
    hide();

    // Resizes matter on the host, activation and visibility on its window. When both are the same
    // widget, one filter serves for both.
    host->installEventFilter(this);
    if (QWidget* window = host->window(); window != host)
        window->installEventFilter(this);
    // Must come before refreshAll(), or this banner could not be chosen.
    banners().append(this);
    m_key.observe(this, [](const std::optional<Warning>&) { refreshAll(); });
    m_lasting.observe(this, [](const std::optional<Warning>&) { refreshAll(); });
    refreshAll();
}

WarningBanner::~WarningBanner()
{
    // Leaving the list first keeps chosen() from picking the banner that is being destroyed.
    banners().removeAll(this);
    // The warning moves on to a window that stays.
    for (const QPointer<WarningBanner>& banner : banners())
        if (banner)
            banner->refresh();
}

QColor WarningBanner::colorOf(WarningType type)
{
    switch (type) {
    case WarningType::info:
        return Theme::customAccent();
    case WarningType::warning:
        return Theme::customYellow();
    case WarningType::error:
        return Theme::customRed();
    }
    return Theme::customGray();
}

void WarningBanner::refreshAll()
{
    // Walks a copy, so a banner added or removed during a refresh does not disturb the loop.
    const QList<QPointer<WarningBanner>> all = banners();
    for (const QPointer<WarningBanner>& banner : all)
        if (banner)
            banner->refresh();
}

WarningBanner* WarningBanner::chosen()
{
    const auto shownWindow = [](WarningBanner* banner) {
        return banner && banner->parentWidget() && banner->window()->isVisible() ? banner->window() : nullptr;
    };
    const QList<QPointer<WarningBanner>> all = banners();
    // If the active window has no banner, such as a plain dialog, the window used last keeps the
    // warning. Within one window the banner registered first wins.
    for (QWidget* wanted : {static_cast<QWidget*>(QApplication::activeWindow()), lastActiveWindow().data()}) {
        if (!wanted)
            continue;
        for (const QPointer<WarningBanner>& banner : all)
            if (shownWindow(banner) == wanted)
                return banner;
    }
    // No window of ours was used yet: the first one opened.
    for (const QPointer<WarningBanner>& banner : all)
        if (shownWindow(banner))
            return banner;
    return nullptr;
}

void WarningBanner::refresh()
{
    std::optional<Warning> warning = m_key.value();
    if (!warning)
        warning = m_lasting.value();
    // A banner that is not chosen also forgets its warning, so shownWarning() is empty while it is
    // hidden.
    if (!warning || chosen() != this) {
        m_shown.reset();
        hide();
        return;
    }
    // Compared before m_shown is overwritten. Refreshes caused by window events alone therefore do
    // not make screen readers repeat a warning already on show.
    const bool changed = m_shown != warning || isHidden();
    m_shown = warning;
    // The text has to be set before place(), since the height depends on how it wraps.
    render();
    place();
    raise();
    show();
    if (changed) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void WarningBanner::render()
{
    if (!m_shown)
        return;
    const QColor color = colorOf(m_shown->type);
    const double size = SymbolIcons::sizeForText(m_title->font().pointSizeF());
    m_symbol->setPixmap(SymbolIcons::pixmap(symbolOf(m_shown->type), color, size, devicePixelRatioF()));
    // Rounded up so that the symbol is not cut: a size of 16.2 reserves 17.
    m_symbol->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    const QString title = m_shown->title.toString();
    const QString description = m_shown->description ? m_shown->description->toString() : QString();
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    // The palette is set on the labels and not on the banner, so this does not lead back into
    // changeEvent().
    for (QLabel* label : {m_title, m_description}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::neutral());
        label->setPalette(palette);
    }
    setAccessibleName(title);
    setAccessibleDescription(description);
    update();
}

void WarningBanner::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // A host 1000 wide gives 480, centred at x = 260; a host 400 wide gives 400 - 48 = 352. A host
    // narrower than both insets gives 0, not a negative width.
    const int width = std::max(0, std::min(maximumWidth, host->width() - 2 * sideInset));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, topInset, width, height);
}

bool WarningBanner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget() && m_shown)
            place();
        break;
    case QEvent::WindowActivate:
        // Recorded before the shared refresh below, because chosen() reads it.
        if (watched == window())
            lastActiveWindow() = window();
        [[fallthrough]];
    case QEvent::WindowDeactivate:
    case QEvent::Show:
    case QEvent::Hide:
        // The warning follows the window the user works in, and a window that
        // opens or closes may take it or hand it on.
        if (watched == window())
            refreshAll();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WarningBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        render();
}

void WarningBanner::paintEvent(QPaintEvent*)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(m_shown->type);
    // The inset of 1 leaves room for the border's stroke. A widget 100 high gets a card from 1 to
    // 94, with the rest below it for the shadow.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1 - kShadowMargin);
    RoundedBackground{blended(Theme::customSecondaryBackground(), color, Theme::isDark() ? 0.18 : 0.10),
                      Theme::withOpacity(color, 0.6), 1.0, 12, true, true}
        .paint(painter, card);
}
