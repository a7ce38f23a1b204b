#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A line of a task row drawn in one colour: an optional symbol before and
// after a plain text, in the widget's font. Its accessible name is the text.
class TaskChip : public QWidget {
    Q_OBJECT
public:
    explicit TaskChip(QWidget* parent = nullptr);

    void set(const QString& leadingIcon, const QString& text, const QString& trailingIcon, const QColor& color);
    const QString& text() const { return m_text; }
    const QString& leadingIcon() const { return m_leading; }
    const QString& trailingIcon() const { return m_trailing; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double iconSize() const;

    QString m_leading;
    QString m_text;
    QString m_trailing;
    QColor m_color;
};
