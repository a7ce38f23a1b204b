/*
 * Builds the month row from a title label and two chevrons whose clicks run the callbacks passed
 * in. The row knows no month: the owner reacts to a callback and hands the new text back through
 * setMonthTitle(). Chevrons look up colour and font at each paint, so a repaint refreshes them.
 * The label stores its font and palette, so those are applied again when the font setting or the
 * palette changes.
 */
#include "Components/DatePicker/DatePickerHeader.h"

#include "Components/Base/Paint.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
QColor headerColor(bool insideOverlay)
{
    return insideOverlay ? QColor(Qt::white) : Theme::neutral();
}
} // namespace

DatePickerChevron::DatePickerChevron(Direction direction, bool isInsideOverlay, QWidget* parent)
    : QAbstractButton(parent)
    , m_direction(direction)
    , m_insideOverlay(isInsideOverlay)
{
    setAttribute(Qt::WA_Hover);
    // Reachable by Tab only: a mouse click does not take the focus away from where it was, such as
    // a day in the grid.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(28, 28);
    setAccessibleName(direction == Direction::backward ? tr("Previous month") : tr("Next month"));
    setToolTip(accessibleName());
    // The symbol's font is fetched in paintEvent and the square is fixed at 28, so a repaint is
    // enough and no new layout is needed. qOverload<> picks the update() without arguments.
    connect(&FontManager::shared(), &FontManager::changed, this, qOverload<>(&QWidget::update));
}

// Without hover the colour is transparent, which lets paintEvent fill the square in either state
// without a branch.
QColor DatePickerChevron::fillColor() const
{
    if (!m_hovering)
        return Qt::transparent;
    return m_direction == Direction::backward ? Theme::withOpacity(Theme::customGray(), 0.35) : Theme::hover();
}

QColor DatePickerChevron::symbolColor() const
{
    return headerColor(m_insideOverlay);
}

void DatePickerChevron::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, width(), height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(square, 8, 8);
    // The ring shows where the keyboard moved the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::customAccent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Pulled in by half the 1.5 pen width, so the whole stroke lies inside the widget and is
        // not clipped at its edge.
        painter.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    Paint::symbol(painter, square,
                  m_direction == Direction::backward ? QStringLiteral("chevron.backward")
                                                     : QStringLiteral("chevron.forward"),
                  customFont(TextStyle::Body, QFont::Medium), symbolColor());
}

void DatePickerChevron::enterEvent(QEnterEvent* event)
{
    // paintEvent reaches this flag through fillColor(), so it is set before the repaint is asked
    // for.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DatePickerChevron::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

DatePickerHeader::DatePickerHeader(const QString& monthTitle, std::function<void()> onBackwardTap,
                                   std::function<void()> onForwardTap, bool isInsideOverlay, QWidget* parent)
    : QWidget(parent)
    , m_insideOverlay(isInsideOverlay)
    , m_title(new QLabel(this))
    , m_backward(new DatePickerChevron(DatePickerChevron::Direction::backward, isInsideOverlay, this))
    , m_forward(new DatePickerChevron(DatePickerChevron::Direction::forward, isInsideOverlay, this))
{
    // The title is shown character for character, never read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(m_title);
    // The stretch takes the spare width, which holds the title at the leading edge and the
    // chevrons at the trailing one.
    row->addStretch(1);
    row->addWidget(m_backward);
    row->addWidget(m_forward);
    setMonthTitle(monthTitle);
    applyColor();
    applyFont();
    connect(&FontManager::shared(), &FontManager::changed, this, &DatePickerHeader::applyFont);
    // An empty std::function throws when called, so a chevron without a callback is left
    // unconnected and its click does nothing here.
    if (onBackwardTap)
        connect(m_backward, &QAbstractButton::clicked, this, [onBackwardTap = std::move(onBackwardTap)] { onBackwardTap(); });
    if (onForwardTap)
        connect(m_forward, &QAbstractButton::clicked, this, [onForwardTap = std::move(onForwardTap)] { onForwardTap(); });
}

void DatePickerHeader::applyFont()
{
    m_title->setFont(customFont(TextStyle::Body, QFont::Medium));
}

void DatePickerHeader::applyColor()
{
    // Starts from the label's own palette so that roles other than the text colour keep their
    // values.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, textColor());
    m_title->setPalette(palette);
}

// The theme's colours follow the scheme.
void DatePickerHeader::changeEvent(QEvent* event)
{
    // Setting the label's palette sends the change event to the label, not to this row, so
    // applying the colour here does not call itself again.
    if (event->type() == QEvent::PaletteChange)
        applyColor();
    QWidget::changeEvent(event);
}

// The label is the one place the title is kept; monthTitle() reads it back from there. The
// accessible name is set along with it so both stay equal.
void DatePickerHeader::setMonthTitle(const QString& monthTitle)
{
    m_title->setText(monthTitle);
    m_title->setAccessibleName(monthTitle);
}

QString DatePickerHeader::monthTitle() const
{
    return m_title->text();
}

QColor DatePickerHeader::textColor() const
{
    return headerColor(m_insideOverlay);
}
