/*
 * Declares a button whose symbols and style are set once, at construction, and have no setters.
 * The title is kept by the base class and read back through text(). The colours and font are
 * worked out on each call, so a theme change needs a repaint but no stored state to refresh.
 */
#pragma once

#include "Components/Base/ResizableButton.h"
#include "Components/Buttons/VelButtonStyle.h"

#include <functional>
#include <optional>

// The large pill button: full width, title centred, optional symbols at the ends.
class VelButton : public ResizableButton {
    Q_OBJECT
public:
    VelButton(const QString& text, const std::optional<QString>& leadingIcon, VelButtonStyle style,
              const std::optional<QString>& trailingIcon, std::function<void()> action, QWidget* parent = nullptr);

    VelButtonStyle style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QFont titleFont() const;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    std::optional<QString> m_leadingIcon;
    VelButtonStyle m_style;
    std::optional<QString> m_trailingIcon;
};
