#pragma once

#include "Components/Base/ResizableButton.h"

#include <functional>
#include <optional>

class QWidget;

// An editor row that is clicked rather than typed into: icon, value or
// placeholder, optional description, clear glyph while hovered or focused.
class EditorButton : public ResizableButton {
    Q_OBJECT
public:
    EditorButton(bool background, const std::optional<QString>& description, bool isFocused,
                 const std::optional<QString>& icon, const std::optional<QColor>& iconColor,
                 const QString& placeholder, const std::optional<QString>& text, std::function<void()> onClear,
                 std::function<void()> onTap, QWidget* parent = nullptr);

    bool hasValue() const { return m_value && !m_value->isEmpty(); }
    bool clearGlyphVisible() const;
    QRectF clearGlyphRect() const;
    QColor iconColor() const;
    QString shownText() const;
    QColor shownTextColor() const;
    bool drawsBorder() const { return isHovering() && !m_focused; }
    bool drawsFocusFill() const { return m_focused; }
    void setFocusedRow(bool focused);
    // The clear glyph as a control of its own, a Tab stop after the row while
    // it shows; Space or Return clears.
    QAbstractButton* clearButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class ClearGlyph;
    void refreshClearButton();

    bool m_clearPressed = false;
    ClearGlyph* m_clearButton = nullptr;
    std::optional<QString> m_description;
    bool m_focused;
    std::optional<QString> m_icon;
    std::optional<QColor> m_iconColor;
    QString m_placeholder;
    std::optional<QString> m_value;
    std::function<void()> m_onClear;
};

// The title row of a sheet, with a close button when `buttonAction` is given.
class EditorHeader : public QWidget {
    Q_OBJECT
public:
    EditorHeader(const QString& title, std::function<void()> buttonAction, std::function<void()> clearButtonAction,
                 QWidget* parent = nullptr);
    class VelIconButton* closeButton() const { return m_close; }
    class QLabel* titleLabel() const { return m_title; }

private:
    class QLabel* m_title;
    class VelIconButton* m_close = nullptr;
};
