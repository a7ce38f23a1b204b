#pragma once

#include "Components/Base/ResizableButton.h"

#include <QKeySequence>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

class QShortcut;
class TooltipPanel;

enum class IconButtonStyle { iconOnly, iconText, expandable };

// The small toolbar button: an icon, optionally its title, a hover tint, an
// optional keyboard shortcut and, for `iconOnly`, a tooltip panel after one
// second of hover.
class VelIconButton : public ResizableButton {
    Q_OBJECT
public:
    // With a symbol name (none: no icon).
    VelIconButton(Qt::Alignment alignment, IconButtonStyle buttonStyle, const std::optional<QString>& description,
                  bool disabled, const std::optional<QString>& systemIcon, const QString& text,
                  const std::optional<QKeySequence>& shortcut, std::function<void()> action,
                  QWidget* parent = nullptr);
    // With an image.
    VelIconButton(Qt::Alignment alignment, IconButtonStyle buttonStyle, const std::optional<QString>& description,
                  bool disabled, const std::optional<QPixmap>& icon, const QString& text,
                  const std::optional<QKeySequence>& shortcut, std::function<void()> action,
                  QWidget* parent = nullptr);
    ~VelIconButton() override;

    IconButtonStyle buttonStyle() const { return m_buttonStyle; }
    bool isSystemIcon() const { return m_systemIcon; }
    bool titleShown() const;
    bool titleBeforeIcon() const;
    TooltipPanel* tooltip() const;
    // The pill's tint as drawn now: eased in and out with the hover spring.
    QColor hoverTintColor() const;
    class Tween* hoverTint() const { return m_hoverTint; }
    QShortcut* shortcutObject() const { return m_shortcut; }

    // Hover delay before the tooltip opens, in milliseconds.
    static constexpr int kTooltipDelayMs = 1000;

    void openTooltip();
    void closeTooltip();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void init(std::function<void()> action);
    void onHover(bool hovering);
    QRectF iconRect(const QRectF& content) const;

    Qt::Alignment m_alignment;
    IconButtonStyle m_buttonStyle;
    std::optional<QString> m_description;
    std::optional<QString> m_symbol;
    std::optional<QPixmap> m_image;
    bool m_imageIsTemplate = false;
    bool m_systemIcon;
    std::optional<QKeySequence> m_keySequence;
    QShortcut* m_shortcut = nullptr;
    QPointer<TooltipPanel> m_panel;
    bool m_clickedSinceEntry = false;
    class Tween* m_hoverTint = nullptr;
};
