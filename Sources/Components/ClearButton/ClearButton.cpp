/*
 * Pairs a small reducer with the widget that displays its state. The widget changes nothing
 * itself: pointer events become actions sent to the store, the reducer updates the state, and the
 * store's change callback restarts the tint, refreshes the size policy and repaints. Title,
 * colours, icon and alignment are read from the store on each use. The only visual state kept in
 * the widget is the tint's progress and the two colours it runs between.
 */
#include "Components/ClearButton/ClearButton.h"

#include "Components/Base/Paint.h"
#include "Style/Animation/Tween.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

VEL_ACTION_MEMBERS(ClearButton)
bool ClearButton::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ClearButton::State)

arch::Effect<ClearButton::Action> ClearButton::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    // Hover is the only thing changed here. A click leaves the state as it is and serves purely as
    // an action for others to react to.
    return std::visit(arch::Overloaded{
                          [&](const UpdateIsHovering& a) {
                              state.isHovering = a.isHovering;
                              return E::none();
                          },
                          [&](const ButtonClicked&) { return E::none(); },
                      },
                      action);
}

namespace {
const arch::Animation kSpring = arch::Animation{arch::Animation::Curve::spring, 150};

// Compares the whole flag value, not just its horizontal part. Left alone or left with vertical
// centre counts, but left with top does not, and neither does an unset alignment.
bool isCountedAlignment(const std::optional<Qt::Alignment>& alignment)
{
    return alignment
        && (*alignment == (Qt::AlignLeft | Qt::AlignVCenter) || *alignment == Qt::AlignCenter
            || *alignment == (Qt::AlignRight | Qt::AlignVCenter) || *alignment == Qt::AlignLeft
            || *alignment == Qt::AlignRight || *alignment == Qt::AlignHCenter);
}
} // namespace

ClearButtonView::ClearButtonView(arch::Store<ClearButton> store, QWidget* parent)
    : QWidget(parent)
    , m_store(std::move(store))
{
    setAttribute(Qt::WA_Hover);
    m_tint = Tween::hoverSpring(this, 1.0);
    // Both ends start equal and the tint starts at 1, so the first paint shows the right colour
    // with no easing.
    m_from = m_to = backgroundColor();
    m_store.onChange(this, [](const ClearButton::State& s) { return s; }, [this](const ClearButton::State&) {
        if (backgroundColor() != m_to) {
            // The tint eases from what is drawn now to the new state's colour.
            m_from = shownBackgroundColor();
            // The order of these steps matters. m_from has to be read while m_to and the tint
            // still describe the old blend; after either changed, shownBackgroundColor would
            // return another colour and the background would jump. Changes that leave the colour
            // alone, such as a new title, skip this and let a running blend finish.
            m_to = backgroundColor();
            m_tint->jumpTo(0.0);
            m_tint->setTarget(1.0);
        }
        // The alignment is part of the state, so the button can switch between filling its width
        // and hugging its content at run time.
        setSizePolicy(fillsWidth() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        updateGeometry();
        update();
    });
    setSizePolicy(fillsWidth() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A font change alters the measured text, so the size hint has to be asked for again as well
    // as the paint.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        updateGeometry();
        update();
    });
}

bool ClearButtonView::fillsWidth() const
{
    return isCountedAlignment(m_store.state().alignment);
}

QFont ClearButtonView::titleFont() const
{
    return customFont(TextStyle::Headline, m_store.state().titleWeight);
}

// Selection wins over hover, and an unset selection counts as not selected. This is the colour to
// settle on, not the one drawn during a blend.
QColor ClearButtonView::backgroundColor() const
{
    const ClearButton::State& s = m_store.state();
    if (s.selected.value_or(false))
        return Theme::withOpacity(Theme::customAccent(), 0.35);
    if (s.isHovering) // through hex text: the accent's own opacity is dropped
        return Theme::withOpacity(Theme::colorFromHex(Theme::toHexString(Theme::customAccent())), 0.1);
    return Theme::withOpacity(Theme::customLightGray(), 0.15);
}

QColor ClearButtonView::shownBackgroundColor() const
{
    const double t = m_tint->value();
    auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(mix(m_from.redF(), m_to.redF()), mix(m_from.greenF(), m_to.greenF()),
                            mix(m_from.blueF(), m_to.blueF()), mix(m_from.alphaF(), m_to.alphaF()));
}

QColor ClearButtonView::titleColor() const
{
    return Theme::isDark() ? m_store.state().titleDarkColor : m_store.state().titleLightColor;
}

// The 16 and 18 are twice the insets of 8 and 9 used in paintEvent, and the 6 is the gap between
// icon and title. All three must match there.
QSize ClearButtonView::sizeHint() const
{
    const ClearButton::State& s = m_store.state();
    const QFont f = titleFont();
    double w = Paint::textWidth(f, s.title) + 16;
    if (s.icon)
        w += Paint::symbolSize(f) + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(Paint::lineHeight(f) + 18)));
}

void ClearButtonView::paintEvent(QPaintEvent*)
{
    const ClearButton::State& s = m_store.state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shownBackgroundColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QFont f = titleFont();
    double contentW = Paint::textWidth(f, s.title);
    if (s.icon)
        contentW += Paint::symbolSize(f) + 6;
    const QRectF inner = QRectF(rect()).adjusted(8, 9, -8, -9);
    double x = inner.left();
    if (fillsWidth()) {
        // The alignment can be dereferenced here because fillsWidth is false when it is unset.
        // Icon and title move as one block: with 200 of inner width and 60 of content, the block
        // starts 140 in for right, 70 in for centre, and at the left edge otherwise.
        const Qt::Alignment h = *s.alignment & Qt::AlignHorizontal_Mask;
        if (h == Qt::AlignRight)
            x = inner.right() - contentW;
        else if (h == Qt::AlignHCenter)
            x = inner.center().x() - contentW / 2;
    }
    if (s.icon) {
        const double size = Paint::symbolSize(f);
        Paint::symbol(p, QRectF(x, inner.center().y() - size / 2, size, size), *s.icon, f, s.iconColor);
        x += size + 6;
    }
    Paint::text(p, QRectF(x, inner.top(), inner.right() - x + 1, inner.height()), s.title, f, titleColor());
}

// Only tells the store. The new colour arrives through the change callback set up in the
// constructor.
void ClearButtonView::enterEvent(QEnterEvent*)
{
    m_store.send(ClearButton::UpdateIsHovering{true}, kSpring);
}

void ClearButtonView::leaveEvent(QEvent*)
{
    m_store.send(ClearButton::UpdateIsHovering{false}, kSpring);
}

void ClearButtonView::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the press is this widget's; nothing below sees it
}

void ClearButtonView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button sends nothing, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_store.send(ClearButton::ButtonClicked{}, kSpring);
}
