/*
 * Declares the state and actions of a creation card and the widget that shows them. The widget
 * reads what it draws from its store and sends taps back to it, while hovering stays in the widget
 * itself. The reducer is a plain function of state and action that starts no work of its own.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Models/Panel.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

// A wide card of the sidebar's creation popup: icon, title, grey description.
// The parent does the work of a tap; the button keeps only a drag flag.
struct SelectionButtonFeature {
    // newArea and newProject fill this by position, so the order of the fields is part of the
    // contract.
    struct State {
        // Without a value the card has no second line and is lower by that line and its gap.
        std::optional<QString> description;
        QString descriptionColor;
        QString iconName;
        QString iconColor;
        QString id;
        // Set by OnDrag and cleared by PerformDrop; no other action touches it.
        bool isDragging = false;
        Panel page;
        QString title;
        QString titleColor;
        // Shown in grey while title is empty.
        QString titlePlaceholder;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(description, descriptionColor, iconName, iconColor, id, isDragging, page, title, titleColor,
                   titlePlaceholder)

        // The two cards of the creation popup.
        static State newArea();
        static State newProject();
    };

    struct ButtonTapped {
        QString arg; // a UUID text made at the tap
        bool operator==(const ButtonTapped&) const = default;
        VEL_FIELDS(arg)
    };
    struct DropEntered {
        QString id;
        bool operator==(const DropEntered&) const = default;
        VEL_FIELDS(id)
    };
    struct OnDrag {
        QString id;
        bool operator==(const OnDrag&) const = default;
        VEL_FIELDS(id)
    };
    struct PerformDrop {
        QString id;
        bool operator==(const PerformDrop&) const = default;
        VEL_FIELDS(id)
    };
    // reduce must have a branch for each type listed here.
    VEL_ACTION(ButtonTapped, DropEntered, OnDrag, PerformDrop);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

// Keeps no copy of the card's texts: they are read from the store at each paint and measurement.
class SidebarSelectionButton : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSelectionButton(arch::Store<SelectionButtonFeature> store, QWidget* parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    QColor titleColor() const;
    QString shownTitle() const;
    bool showsDescription() const;
    QSize sizeHint() const override;
    // The height is the one measured for the hint's width of 220; heightForWidth answers for other
    // widths.
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }
    // Needed because the description wraps: a narrower card is a taller one.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tap();
    // In widget coordinates, and used for both the height and the painting; a change here moves
    // both.
    QRectF descriptionRect(double width) const;
    arch::Store<SelectionButtonFeature> m_store;
    // Changed by enter, leave and show events, and picks the background in paintEvent.
    bool m_isHovering = false;
};
