#pragma once

#include "Models/ErrorMessage.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

// A card with a coloured warning header and the message; a click runs `action`.
class ErrorMessageView : public QWidget {
    Q_OBJECT
public:
    ErrorMessageView(const QColor& color, const QString& message, const QString& title,
                     std::function<void()> action = {}, QWidget* parent = nullptr);
    // From a feature's error message: yellow for a warning, red for an error.
    ErrorMessageView(ErrorMessageType type, const QString& title, const QString& message,
                     std::function<void()> action = {}, QWidget* parent = nullptr);

    QColor headerColor() const { return m_color; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    QLabel* m_title;
    QLabel* m_message;
    std::function<void()> m_action;
};
