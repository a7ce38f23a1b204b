/*
 * Creates a hidden card inside the anchor's window and places it on request, leaving focus and
 * dismissal to PopoverFocus, whose dismiss callback closes and so deletes it.
 */
#include "Components/Popover/Popover.h"

#include "Components/Buttons/PickerButton.h"
#include "Components/Popover/PopoverFocus.h"

#include <algorithm>

// The anchor must not be null here, though it may be destroyed later.
Popover::Popover(QWidget* anchor, const QString& accessibleName) : QFrame(anchor->window()), m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(accessibleName);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setProperty(kSchemeSurfaceProperty, true);
    hide();
    QPointer<Popover> self(this);
    m_focus = new PopoverFocus(
        this, [self] { return self ? self->m_anchor.data() : nullptr; },
        [self] {
            if (self)
                self->close();
        });
}

void Popover::popUp(QPoint offset)
{
    QWidget* window = parentWidget();
    // Sized first, because the clamping below needs the final width and height.
    adjustSize();
    QPoint at = m_anchor ? m_anchor->mapTo(window, offset) : offset;
    // A 400-wide card in a 300-wide window gets an upper bound of 0, not -100, and sits at the
    // left edge.
    at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, window->height() - height())));
    move(at);
    raise();
    show();
}
