#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// The ground of an editor's side panel, in the scheme of the moment.
class EditorPanelBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The delete row at the foot of an editor: an x-mark and its label, red with an outline while hovered.
class EditorDeleteButton : public QWidget {
public:
    struct Look {
        int height;
        double cornerRadius;
        std::function<QColor()> idleColor;
    };

    EditorDeleteButton(const QString& label, Look look, std::function<void(bool)> onHover,
                       std::function<void()> onTap, QWidget* parent);

    void setHovering(bool hovering);
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_label;
    Look m_look;
    std::function<void(bool)> m_onHover;
    std::function<void()> m_onTap;
    bool m_hovering = false;
};
