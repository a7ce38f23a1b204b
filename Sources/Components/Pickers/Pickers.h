#pragma once

#include "Components/Base/ResizableButton.h"

#include <QWidget>

#include <functional>

// One symbol of the icon grid: white on the accent when selected.
// What a screen reader calls a symbol ("Sun max" for "sun.max.fill") and a colour of the
// app's list ("Sky blue"); a colour not in the list is named by its hex text.
QString spokenIconName(const QString& symbol);
QString spokenColorName(const QString& hex);

class ListIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ListIconButton(const QString& iconName, const QString& selectedIcon, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    bool isSelected() const { return m_icon == m_selected; }
    bool isHovering() const { return m_hovering; }
    QColor symbolColor() const;
    QColor tileColor() const; // transparent when none
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_selected;
    bool m_hovering = false;
};

// Symbols in twelve equal columns with 4 points between rows.
class IconPicker : public QWidget {
    Q_OBJECT
public:
    IconPicker(const QStringList& availableIcons, const QString& selectedIcon,
               std::function<void(const QString&)> onIconSelected, QWidget* parent = nullptr);
    QList<ListIconButton*> cells() const { return m_cells; }

private:
    QList<ListIconButton*> m_cells;
};

// One round colour swatch; a white ring when selected or hovered.
class ListColorButton : public ResizableButton {
    Q_OBJECT
public:
    ListColorButton(const QString& color, const QString& selectedColor, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    bool isSelected() const { return m_color == m_selected; }
    // 0 without a ring, 0.5 hovered, 1 selected.
    double ringOpacity() const;
    // The ring as drawn now: it fades in and out with the hover spring.
    double shownRingOpacity() const;
    class Tween* ring() const { return m_ring; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    QString m_color;
    QString m_selected;
    class Tween* m_ring = nullptr;
};

// Swatches in ten equal columns, 8 points between rows, 16 points of padding.
class ColorPicker : public QWidget {
    Q_OBJECT
public:
    ColorPicker(const QStringList& availableColors, const QString& selectedColor,
                std::function<void(const QString&)> onSelectedColor, QWidget* parent = nullptr);
    QList<ListColorButton*> cells() const { return m_cells; }

private:
    QList<ListColorButton*> m_cells;
};
