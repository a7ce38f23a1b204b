/*
 * Draws and drives one card of the creation popup: an icon and title on the first line and an
 * optional wrapped description below. A click or a key press ends in tap, which sends ButtonTapped
 * to the store; the reducer leaves the state as it is for that action. Each store or font change
 * makes the widget ask for a new layout and a repaint. Measuring and painting share
 * descriptionRect and the same padding constants, so the text drawn fits the height asked for.
 */
#include "Navigation/Sidebar/SelectionButtonFeature.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>

VEL_ACTION_MEMBERS(SelectionButtonFeature)
bool SelectionButtonFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(SelectionButtonFeature::State)

SelectionButtonFeature::State SelectionButtonFeature::State::newArea()
{
    // The values follow the order in which State declares its fields. Many of them are strings, so
    // fields swapped in the header would still compile and end up in the wrong place here.
    return State{
        QObject::tr("Areas are related to broad areas of life. You can have multiple projects in one area."),
        Theme::toHexString(Theme::customGray()), QStringLiteral("square.on.square.intersection.dashed"),
        QStringLiteral("FFFFFF"), QStringLiteral("newArea"), false, Panel::allProjects(), QObject::tr("New Area"),
        QStringLiteral("FFFFFF"), QObject::tr("New Area")};
}

SelectionButtonFeature::State SelectionButtonFeature::State::newProject()
{
    return State{QObject::tr("Projects are related to certain goals or temporary projects you have."),
                 Theme::toHexString(Theme::customGray()), QStringLiteral("square.dashed"), QStringLiteral("FFFFFF"),
                 QStringLiteral("newProject"), false, Panel::allProjects(), QObject::tr("New Project"),
                 QStringLiteral("FFFFFF"), QObject::tr("New Project")};
}

arch::Effect<SelectionButtonFeature::Action> SelectionButtonFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    // No branch catches everything, so a new action type does not compile until it is handled
    // here. Only the two drag actions below change the state.
    return std::visit(arch::Overloaded{
                          [&](const ButtonTapped&) { return E::none(); },
                          [&](const DropEntered&) { return E::none(); },
                          [&](const OnDrag&) {
                              state.isDragging = true;
                              return E::none();
                          },
                          [&](const PerformDrop&) {
                              state.isDragging = false;
                              return E::none();
                          },
                      },
                      action);
}

namespace {
constexpr double kHorizontalPadding = 16; // the default padding
constexpr double kVerticalPadding = 9;
constexpr double kLineSpacing = 4;
constexpr double kIconSize = 16;
constexpr double kIconGap = 8;
const arch::Animation kTapSpring = arch::Animation::spring(150);

QFont headlineFont() { return customFont(TextStyle::Headline); }
QFont footnoteFont() { return customFont(TextStyle::Footnote); }
} // namespace

// The store is moved in first, as the accessible texts below are read from it.
SidebarSelectionButton::SidebarSelectionButton(arch::Store<SelectionButtonFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    setAttribute(Qt::WA_Hover);
    // Strong focus lets the card be reached with Tab as well as by click, without which
    // keyPressEvent would not get its keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(shownTitle());
    if (m_store.state().description)
        setAccessibleDescription(*m_store.state().description);
    // A new title can change what is read aloud, and a new description the height, so the name,
    // the geometry and the picture are all renewed.
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] {
        setAccessibleName(shownTitle());
        updateGeometry();
        update();
    }));
    // Heights come from font metrics, so a font change needs a new layout and not only a repaint.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// The placeholder stands in for an empty title, both on screen and as the accessible name;
// titleColor tests the same condition to turn it grey.
QString SidebarSelectionButton::shownTitle() const
{
    const auto& s = m_store.state();
    return s.title.isEmpty() ? s.titlePlaceholder : s.title;
}

QColor SidebarSelectionButton::titleColor() const
{
    const auto& s = m_store.state();
    return s.title.isEmpty() ? Theme::customGray() : Theme::colorFromHex(s.titleColor);
}

bool SidebarSelectionButton::showsDescription() const
{
    return m_store.state().description.has_value();
}

// Gives an empty rectangle without a description. Otherwise it wraps the text between the side
// paddings: at a width of 220 the text gets 220 - 2 * 16 = 188.
QRectF SidebarSelectionButton::descriptionRect(double width) const
{
    if (!showsDescription())
        return {};
    const QFontMetricsF metrics(footnoteFont());
    // At least 1, so a card narrower than its paddings still gives a valid width to wrap in.
    const double textWidth = std::max(1.0, width - 2 * kHorizontalPadding);
    // The height of 10000 is only room for wrapping; the height returned is that of the measured
    // text.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap,
                                               *m_store.state().description);
    const double top = kVerticalPadding + QFontMetricsF(headlineFont()).height() + kLineSpacing;
    return QRectF(kHorizontalPadding, top, textWidth, bounds.height());
}

// With a headline 20 high and no description this gives 2 * 9 + 20 = 38. A description 30 high
// adds 4 + 30, for 72.
int SidebarSelectionButton::heightForWidth(int width) const
{
    double h = kVerticalPadding * 2 + std::max(kIconSize, QFontMetricsF(headlineFont()).height());
    if (showsDescription())
        h += kLineSpacing + descriptionRect(width).height();
    // Rounded up, so a fraction of a pixel does not cut off the last line.
    return int(std::ceil(h));
}

QSize SidebarSelectionButton::sizeHint() const
{
    // The height depends on the width, so the hint fixes 220 and measures for that.
    return QSize(220, heightForWidth(220));
}

void SidebarSelectionButton::paintEvent(QPaintEvent*)
{
    const auto& s = m_store.state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_isHovering ? Theme::hover() : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()), 8, 8);

    const QFont headline = headlineFont();
    const double lineHeight = std::max(kIconSize, QFontMetricsF(headline).height());
    const QRectF icon(kHorizontalPadding, kVerticalPadding + (lineHeight - kIconSize) / 2, kIconSize, kIconSize);
    SymbolIcons::paint(p, icon, s.iconName, Theme::colorFromHex(s.iconColor),
                       SymbolIcons::sizeForText(headline.pointSizeF()));
    p.setFont(headline);
    p.setPen(titleColor());
    // The title begins at 16 + 16 + 8 = 40 and stops 16 before the right edge, which leaves 164 in
    // a card 220 wide; longer titles are elided.
    const QRectF title(icon.right() + kIconGap, kVerticalPadding, width() - icon.right() - kIconGap - kHorizontalPadding,
                       lineHeight);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(headline).elidedText(shownTitle(), Qt::ElideRight, title.width()));
    if (s.description) {
        p.setFont(footnoteFont());
        p.setPen(Theme::customGray());
        p.drawText(descriptionRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *s.description);
    }
}

void SidebarSelectionButton::enterEvent(QEnterEvent*)
{
    m_isHovering = true;
    update();
}

void SidebarSelectionButton::leaveEvent(QEvent*)
{
    m_isHovering = false;
    update();
}

void SidebarSelectionButton::showEvent(QShowEvent*)
{
    // Shown again with the popup: the highlight starts off.
    m_isHovering = underMouse();
}

void SidebarSelectionButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so a press can be called off by moving away before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void SidebarSelectionButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    // Other keys go to the base class, which leaves them for the parent to handle.
    QWidget::keyPressEvent(event);
}

void SidebarSelectionButton::tap()
{
    // Mouse and keyboard both come through here, and each tap carries a fresh upper-case UUID, so
    // two taps in a row are different actions.
    m_store.send(SelectionButtonFeature::ButtonTapped{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                 kTapSpring);
}
