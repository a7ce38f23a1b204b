/*
 * Runs a compact icon button: its size and painting, its hover tint, its keyboard shortcut and its
 * delayed tooltip. Both constructors end in init, which wires clicks, the shortcut and hover
 * changes. Hover drives everything visible: it moves the tint, widens an expandable button, or
 * starts the delay that opens the tooltip of an icon-only one. The tooltip is a separate window
 * owned through m_panel, and leaving, clicking, hiding, disabling, losing the active window and
 * destruction each close it. Measuring and painting both depend on titleShown, so they must keep
 * the same paddings and gaps.
 */
#include "Components/Buttons/VelIconButton.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/TooltipPanel.h"
#include "Style/Animation/Tween.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

VelIconButton::VelIconButton(Qt::Alignment alignment, IconButtonStyle buttonStyle,
                             const std::optional<QString>& description, bool disabled,
                             const std::optional<QString>& systemIcon, const QString& text,
                             const std::optional<QKeySequence>& shortcut, std::function<void()> action,
                             QWidget* parent)
    : ResizableButton(parent)
    , m_alignment(alignment)
    , m_buttonStyle(buttonStyle)
    , m_description(description)
    , m_symbol(systemIcon)
    , m_systemIcon(true)
    , m_keySequence(shortcut)
{
    // The order matters: init copies the enabled state into the shortcut, so setEnabled has to
    // come first. Disabling here already reaches changeEvent, which is why that method checks
    // m_shortcut for null.
    setLiteralButtonText(this, text);
    setEnabled(!disabled);
    init(std::move(action));
}

VelIconButton::VelIconButton(Qt::Alignment alignment, IconButtonStyle buttonStyle,
                             const std::optional<QString>& description, bool disabled,
                             const std::optional<QPixmap>& icon, const QString& text,
                             const std::optional<QKeySequence>& shortcut, std::function<void()> action,
                             QWidget* parent)
    : ResizableButton(parent)
    , m_alignment(alignment)
    , m_buttonStyle(buttonStyle)
    , m_description(description)
    , m_image(icon)
    , m_imageIsTemplate(icon && Paint::isTemplateImage(*icon))
    , m_systemIcon(false)
    , m_keySequence(shortcut)
{
    // From here on m_systemIcon is false, so measuring and painting read m_image and leave
    // m_symbol alone.
    setLiteralButtonText(this, text);
    setEnabled(!disabled);
    init(std::move(action));
}

// The panel is created without a parent, so Qt would not delete it along with the button.
VelIconButton::~VelIconButton()
{
    closeTooltip();
}

void VelIconButton::init(std::function<void()> action)
{
    m_hoverTint = Tween::hoverSpring(this, 0.0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Pressing closes the tooltip before the action runs. A disabled button
    // takes no clicks, and its shortcut is disabled with it.
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        closeTooltip();
        m_clickedSinceEntry = true; // a delay still running opens nothing over what the click opened
        if (action)
            action();
    });
    // An empty key sequence counts as no shortcut, and m_shortcut then stays null.
    if (m_keySequence && !m_keySequence->isEmpty()) {
        m_shortcut = new QShortcut(*m_keySequence, this);
        m_shortcut->setContext(Qt::WindowShortcut);
        m_shortcut->setEnabled(isEnabled());
        // Going through click() sends the key press down the same path as the mouse: the tooltip
        // closes first, then the action runs.
        connect(m_shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled())
                click();
        });
    }
    connect(this, &ResizableButton::hoverChanged, this, &VelIconButton::onHover);
}

bool VelIconButton::titleBeforeIcon() const
{
    return m_alignment & Qt::AlignRight;
}

// Only a plain left or right alignment can show a title. Qt::AlignCenter leaves Qt::AlignHCenter
// after the mask, so such a button shows its icon alone even with iconText.
bool VelIconButton::titleShown() const
{
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    if (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight)
        return false;
    switch (m_buttonStyle) {
    case IconButtonStyle::iconText: return true;
    case IconButtonStyle::expandable: return isHovering();
    case IconButtonStyle::iconOnly: break;
    }
    return false;
}

void VelIconButton::onHover(bool hovering)
{
    m_hoverTint->setTarget(hovering ? 1.0 : 0.0);
    // An expandable button shows its title only under the pointer, so its size hint has just
    // changed and the layout must ask again.
    if (m_buttonStyle == IconButtonStyle::expandable)
        updateGeometry();
    update();
    if (!hovering || m_buttonStyle != IconButtonStyle::iconOnly) {
        closeTooltip();
        return;
    }
    // A new entry forgets the click of the last one, so the tooltip can open again.
    m_clickedSinceEntry = false;
    // Each entry starts its own delay; a delay that ends finds the panel open
    // or the pointer gone and does nothing.
    QTimer::singleShot(kTooltipDelayMs, this, [this] {
        // All of this is checked when the delay ends, since a second is long enough for the button
        // to be hidden or its window to lose activation. With `this` as the timer's context, the
        // call is dropped if the button is destroyed first.
        if (isHovering() && isVisible() && !m_clickedSinceEntry && isActiveWindow())
            openTooltip();
    });
}

// Opening twice keeps the first panel, so at most one exists for each button.
void VelIconButton::openTooltip()
{
    if (m_panel)
        return;
    m_panel = new TooltipPanel(text(), m_description, m_keySequence);
    // The panel is a window of its own and needs screen coordinates. For a button 24 high whose
    // top left is at (100, 50) on screen, the panel goes to (100, 82), 8 below the lower edge.
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    m_panel->move(bottomLeft + QPoint(0, 8));
    m_panel->show();
}

// May be called with no panel open, as most callers do without checking. The panel is deleted at
// once rather than later, so tooltip() returns null straight afterwards.
void VelIconButton::closeTooltip()
{
    if (m_panel) {
        m_panel->hide();
        delete m_panel.data();
    }
    m_panel = nullptr;
}

void VelIconButton::hideEvent(QHideEvent* event)
{
    ResizableButton::hideEvent(event);
    closeTooltip(); // the panel never outlives its button on screen
}

bool VelIconButton::event(QEvent* event)
{
    // Another window in front: the pointer's leave may never come, so the panel goes now.
    if (event->type() == QEvent::WindowDeactivate)
        closeTooltip();
    return ResizableButton::event(event);
}

// Keeps the shortcut in step with the button's enabled state, and takes down a tooltip that was
// open when the button was disabled.
void VelIconButton::changeEvent(QEvent* event)
{
    ResizableButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (m_shortcut)
            m_shortcut->setEnabled(isEnabled());
        if (!isEnabled())
            closeTooltip();
    }
}

// Gives the size and vertical place only. The left edge is 0 until paintLabel moves it to where
// the icon belongs.
QRectF VelIconButton::iconRect(const QRectF& content) const
{
    const double side = m_systemIcon ? 16 : 17;
    return QRectF(0, content.center().y() - side / 2, side, side);
}

QSize VelIconButton::sizeHint() const
{
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    const bool hasIcon = m_systemIcon ? m_symbol.has_value() : m_image.has_value();
    const double iconSide = hasIcon ? (m_systemIcon ? 16 : 17) : 0;
    double width = iconSide;
    if (titleShown())
        width += (hasIcon ? 4 : 0) + Paint::textWidth(font, text());
    const double height = std::max(iconSide, titleShown() ? Paint::lineHeight(font) : iconSide);
    // The 16 and 8 are the paddings paintLabel removes, 8 at each side and 4 above and below. A
    // symbol alone gives 32 by 24, an image alone 33 by 25. A symbol with a title 40 wide gives 16
    // + 4 + 40 + 16 = 76.
    return QSize(int(std::ceil(width + 16)), int(std::ceil(height + 8)));
}

void VelIconButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    RoundedBackground{hoverTintColor(), Theme::customBorder(), 0.5, 8, false, false}
        .paint(painter, rect);
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    const QColor color = Theme::customGray();
    const QRectF content = rect.adjusted(8, 4, -8, -4);
    const bool hasIcon = m_systemIcon ? m_symbol.has_value() : m_image.has_value();
    // Runs from left to right as a cursor: each part is drawn at x and then moves it on by its own
    // width and a gap of 4. The title is drawn either before or after the icon, never both.
    double x = content.left();
    const bool title = titleShown();
    const double titleW = title ? Paint::textWidth(font, text()) : 0;
    auto drawTitle = [&] {
        Paint::text(painter, QRectF(x, content.top(), titleW + 1, content.height()), text(), font, color);
        x += titleW + 4;
    };
    if (title && titleBeforeIcon())
        drawTitle();
    if (hasIcon) {
        QRectF icon = iconRect(content);
        icon.moveLeft(x);
        if (m_systemIcon) {
            Paint::symbol(painter, icon, *m_symbol, font, color);
        } else {
            // Uses the logical size, so a high-density pixmap keeps its proportions whatever its
            // pixel ratio. The image is fitted into the square and centred there: one of 34 by 17
            // becomes 17 by 8.5.
            const QSizeF fitted = QSizeF(m_image->deviceIndependentSize()).scaled(icon.size(), Qt::KeepAspectRatio);
            // A template image takes the label's colour, so a black symbol
            // stays visible in the dark scheme; a coloured image keeps its own.
            const QPixmap shown = m_imageIsTemplate ? Paint::tinted(*m_image, color) : *m_image;
            painter.drawPixmap(QRectF(icon.center().x() - fitted.width() / 2, icon.center().y() - fitted.height() / 2,
                                      fitted.width(), fitted.height()),
                               shown, QRectF(shown.rect()));
        }
        x += icon.width() + 4;
    }
    if (title && !titleBeforeIcon())
        drawTitle();
}

// Follows the spring's current value, from no tint at 0 to an opacity of 0.25 at 1.
QColor VelIconButton::hoverTintColor() const
{
    return Theme::withOpacity(Theme::customGray(), 0.25 * m_hoverTint->value());
}

// Null while no tooltip is open.
TooltipPanel* VelIconButton::tooltip() const
{
    return m_panel.data();
}
