#pragma once

#include <QWidget>

// The placeholder of a list with nothing to show: the list's own symbol,
// large and faint, centred, with 80 points above and below.
class ProjectEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectEmptyStateView(const QString& icon, QWidget* parent = nullptr);
    QString icon() const { return m_icon; }
    QRectF imageRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};
