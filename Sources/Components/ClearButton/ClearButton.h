#pragma once

#include "Arch/Action.h"
#include "Arch/Feature.h"
#include "Arch/Describe.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

// The date picker's small clear button: a feature so that its hover state
// lives in the store and its click reaches the embedding feature.
struct ClearButton {
    struct State {
        std::optional<double> selectedDate; // kept for the embedding feature; seconds since 2001
        std::optional<bool> selected;
        QString title = QStringLiteral("Clear");
        QColor titleLightColor = Qt::black;
        QColor titleDarkColor = Qt::white;
        QFont::Weight titleWeight = QFont::Medium;
        std::optional<QString> icon;
        QColor iconColor = Qt::transparent;
        bool isHovering = false;
        // Leading, centre or trailing; any other value (or none) hugs the content.
        std::optional<Qt::Alignment> alignment = Qt::AlignCenter;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(selectedDate, selected, title, titleLightColor, titleDarkColor, titleWeight, icon, iconColor,
                   isHovering, alignment)
    };

    struct UpdateIsHovering {
        bool isHovering;
        bool operator==(const UpdateIsHovering&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct ButtonClicked {
        bool operator==(const ButtonClicked&) const = default;
    };
    VEL_ACTION(UpdateIsHovering, ButtonClicked);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class QVariantAnimation;

class ClearButtonView : public QWidget {
    Q_OBJECT
public:
    explicit ClearButtonView(arch::Store<ClearButton> store, QWidget* parent = nullptr);

    QColor backgroundColor() const;
    // The background as drawn now, easing towards backgroundColor().
    QColor shownBackgroundColor() const;
    class Tween* tint() const { return m_tint; }
    QColor titleColor() const;
    bool fillsWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
    arch::Store<ClearButton> m_store;
    class Tween* m_tint = nullptr;
    QColor m_from;
    QColor m_to;
};
