#pragma once

#include "Components/Base/ResizableButton.h"
#include "Components/Buttons/VelButtonStyle.h"

#include <QPixmap>

#include <functional>
#include <optional>

class QVariantAnimation;

// Set (true) on a container filled with the scheme's window colour: the primary
// rows inside it draw their titles to read on that colour instead of in white.
inline constexpr const char* kSchemeSurfaceProperty = "velbinSchemeSurface";

// Whether `widget` lies on a dark surface: the dark floating lists, or a surface of the scheme
// (marked as above) whose window colour is dark.
bool onDarkSurface(const QWidget* widget);

// One selectable row of a choice list; the owner passes `isSelected`.
class PickerButton : public ResizableButton {
    Q_OBJECT
public:
    PickerButton(VelButtonStyle buttonStyle, const std::optional<QPixmap>& icon, const QColor& iconColor,
                 const QString& title, const std::optional<QString>& subtitle,
                 const std::optional<QString>& description, bool isSelected, std::function<void()> action,
                 QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor titleColor() const;
    QColor effectiveIconColor() const;
    // 0..1 while the check mark grows in or shrinks out.
    double checkProgress() const { return m_check; }
    QRectF iconRect() const;
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_description.has_value(); }
    int heightForWidth(int width) const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double descriptionHeight(double width) const;

    VelButtonStyle m_style;
    std::optional<QPixmap> m_icon;
    QColor m_iconColor;
    std::optional<QString> m_subtitle;
    std::optional<QString> m_description;
    bool m_selected;
    double m_check;
    QVariantAnimation* m_animation;
};
