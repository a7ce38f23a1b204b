/*
 * Draws a tappable form row with icon, text or placeholder, description and an optional clear
 * glyph, and builds a header with a title and close button. The row paints the glyph itself, while
 * a child button over the same spot gives it keyboard focus and an accessible name.
 * clearGlyphVisible decides for both, so changes of hover, focus or size go through
 * refreshClearButton to keep them in step. A clear ends in m_onClear, whether by the child's click
 * or by a press and release the row handles itself, and does not count as a tap on the row.
 */
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorFrame.h"

#include "Components/Base/Paint.h"
#include "Components/Buttons/VelIconButton.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

// Drawn by the row (the row paints the glyph); this only takes the keyboard and
// gives the glyph a name, so it draws just its focus ring.
class EditorButton::ClearGlyph : public QAbstractButton {
public:
    explicit ClearGlyph(EditorButton* row) : QAbstractButton(row)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::customAccent(), 1.5));
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        // The row's glyph shows while this button has focus, so the row must recheck; the cast
        // holds because the constructor takes an EditorButton as parent.
        static_cast<EditorButton*>(parentWidget())->refreshClearButton();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        static_cast<EditorButton*>(parentWidget())->refreshClearButton();
    }
};

EditorButton::EditorButton(bool, const std::optional<QString>& description, bool isFocused,
                           const std::optional<QString>& icon, const std::optional<QColor>& iconColor,
                           const QString& placeholder, const std::optional<QString>& text,
                           std::function<void()> onClear, std::function<void()> onTap, QWidget* parent)
    : ResizableButton(parent)
    , m_description(description)
    , m_focused(isFocused)
    , m_icon(icon)
    , m_iconColor(iconColor)
    , m_placeholder(placeholder)
    , m_value(text)
    , m_onClear(std::move(onClear))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &ResizableButton::hoverChanged, this, [this] { refreshClearButton(); });
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    if (m_onClear) {
        // The child exists just for rows with a clear action, which is why other methods test
        // m_clearButton.
        m_clearButton = new ClearGlyph(this);
        m_clearButton->setAccessibleName(tr("Clear %1").arg(placeholder));
        connect(m_clearButton, &QAbstractButton::clicked, this, [this] {
            // The row goes when cleared: the focus moves to it first, so it is not lost.
            setFocus(Qt::OtherFocusReason);
            m_onClear();
        });
        refreshClearButton();
    }
}

QAbstractButton* EditorButton::clearButton() const { return m_clearButton; }

void EditorButton::setFocusedRow(bool focused)
{
    m_focused = focused;
    refreshClearButton();
}

// Counts the focus of the row and of the child alike, so the glyph doesn't vanish while Tab moves
// from one to the other.
bool EditorButton::clearGlyphVisible() const
{
    return hasValue() && m_onClear
           && (isHovering() || m_focused || hasFocus() || (m_clearButton && m_clearButton->hasFocus()));
}

void EditorButton::refreshClearButton()
{
    if (m_clearButton) {
        // In a row 200 by 30 with a symbol of 14, the glyph sits at 178, 8 and the button at 176,
        // 6 with a side of 18: the extra 2 leaves room for the focus ring around the glyph.
        m_clearButton->setGeometry(clearGlyphRect().adjusted(-2, -2, 2, 2).toAlignedRect());
        m_clearButton->setVisible(clearGlyphVisible());
    }
    update();
}

void EditorButton::keyPressEvent(QKeyEvent* event)
{
    // Return opens the row's picker as Space does.
    if (!clickOnReturn(event))
        ResizableButton::keyPressEvent(event);
}

void EditorButton::resizeEvent(QResizeEvent* event)
{
    ResizableButton::resizeEvent(event);
    refreshClearButton();
}

void EditorButton::focusInEvent(QFocusEvent* event)
{
    ResizableButton::focusInEvent(event);
    refreshClearButton();
}

void EditorButton::focusOutEvent(QFocusEvent* event)
{
    ResizableButton::focusOutEvent(event);
    refreshClearButton();
}

QRectF EditorButton::clearGlyphRect() const
{
    const double size = Paint::symbolSize(font());
    return QRectF(width() - 8 - size, (height() - size) / 2, size, size);
}

QColor EditorButton::iconColor() const
{
    if (m_iconColor)
        return *m_iconColor;
    return hasValue() ? Theme::neutral() : Theme::withOpacity(Theme::neutral(), 0.25);
}

QString EditorButton::shownText() const
{
    // The dereference relies on hasValue being false whenever m_value is empty.
    return hasValue() ? *m_value : m_placeholder;
}

QColor EditorButton::shownTextColor() const
{
    return hasValue() ? palette().color(QPalette::WindowText) : Theme::withOpacity(Theme::neutral(), 0.25);
}

// The paddings match paintLabel: 16 is 8 left and right, 12 is 6 above and below. A line of 16, a
// symbol of 14 and a description give 16 + 4 + 16 + 12 = 48. The width counts the shown text, not
// the description.
QSize EditorButton::sizeHint() const
{
    const QFont f = font();
    double h = std::max(Paint::lineHeight(f), m_icon ? Paint::symbolSize(f) : 0.0);
    if (m_description)
        h += 4 + Paint::lineHeight(f);
    double w = 16 + Paint::textWidth(f, shownText());
    if (m_icon)
        w += Paint::symbolSize(f) + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(h + 12)));
}

void EditorButton::paintLabel(QPainter& p, const QRectF& rect)
{
    // The half-pixel inset puts the centre line of the 1-wide border in the middle of a pixel, so
    // the border covers whole pixels.
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    paintEditorFrame(p, frame, drawsBorder(), Theme::customBorder(), 1, drawsFocusFill());
    const QFont f = font();
    const QRectF content = rect.adjusted(8, 6, -8, -6);
    double x = content.left();
    if (m_icon) {
        const double size = Paint::symbolSize(f);
        Paint::symbol(p, QRectF(x, content.center().y() - size / 2, size, size), *m_icon, f, iconColor());
        x += size + 6;
    }
    // Both text lines end 4 before the glyph when it shows, so they don't run under it: at width
    // 200 and symbol 14, at 174 instead of 192.
    double right = content.right();
    if (clearGlyphVisible())
        right = clearGlyphRect().left() - 4;
    const double line = Paint::lineHeight(f);
    const double columnH = m_description ? 2 * line + 4 : line;
    const double top = content.center().y() - columnH / 2;
    Paint::text(p, QRectF(x, top, right - x, line), shownText(), f, shownTextColor());
    if (m_description)
        Paint::text(p, QRectF(x, top + line + 4, right - x, line), *m_description, f, Theme::customGray());
    if (clearGlyphVisible())
        Paint::symbol(p, clearGlyphRect(), QStringLiteral("xmark.circle.fill"), f, Theme::customLightGray());
}

void EditorButton::mousePressEvent(QMouseEvent* event)
{
    // A press on the clear glyph is the glyph's own: the row is not pressed.
    if (event->button() == Qt::LeftButton && clearGlyphVisible() && clearGlyphRect().contains(event->position())) {
        // Stays set until the left button is released, so the moves and the release belong to the
        // glyph even when the pointer leaves it, and the base class doesn't see half of a press.
        m_clearPressed = true;
        event->accept();
        return;
    }
    ResizableButton::mousePressEvent(event);
}

void EditorButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_clearPressed) {
        event->accept();
        return;
    }
    ResizableButton::mouseMoveEvent(event);
}

void EditorButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_clearPressed && event->button() == Qt::LeftButton) {
        // Reset before the callback runs. Letting go outside the glyph clears nothing, so a press
        // can be taken back by dragging away.
        m_clearPressed = false;
        event->accept();
        if (clearGlyphVisible() && clearGlyphRect().contains(event->position()))
            m_onClear(); // not a tap on the row
        return;
    }
    ResizableButton::mouseReleaseEvent(event);
}

EditorHeader::EditorHeader(const QString& title, std::function<void()> buttonAction, std::function<void()>,
                           QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    // Otherwise the label would guess the format and could render a title with tags as rich text.
    m_title->setTextFormat(Qt::PlainText);
    applyCustomFont(m_title, TextStyle::Headline);
    m_title->setContentsMargins(0, 0, 0, 2);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->addWidget(m_title, 0, Qt::AlignBottom);
    row->addStretch(1);
    if (buttonAction) {
        m_close = new VelIconButton(Qt::AlignBottom | Qt::AlignRight, IconButtonStyle::iconOnly, std::nullopt, false,
                                    std::optional<QString>(QStringLiteral("xmark")), QStringLiteral("Close"),
                                    std::nullopt, std::move(buttonAction), this);
        row->addWidget(m_close, 0, Qt::AlignBottom);
    }
}
