#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

// A row of the settings lists: optional coloured symbol, title or dimmed
// placeholder, optional trailing indicator image, optional bottom hairline.
class ListRow : public QWidget {
    Q_OBJECT
public:
    ListRow(bool canDrag, const QString& color, const std::optional<QString>& description,
            const std::optional<QString>& icon, const std::optional<QPixmap>& navigatorIndicator, bool showDivider,
            const QString& title, const std::optional<QString>& titlePlaceholder, QWidget* parent = nullptr);

    QColor symbolColor() const;
    QString shownText() const;
    bool showsPlaceholder() const;
    QRectF symbolBox() const;   // 28 by 28 with its padding
    QRectF textPartRect() const; // where the divider runs
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_color;
    std::optional<QString> m_icon;
    std::optional<QPixmap> m_indicator;
    bool m_showDivider;
    QString m_title;
    std::optional<QString> m_placeholder;
};
