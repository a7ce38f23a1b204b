#pragma once

#include <QWidget>

// The insertion marker of list re-ordering: a 2-point accent line with a ring
// at its leading end that reaches 3 points above and below it.
class DragDestinationIndicator : public QWidget {
    Q_OBJECT
public:
    explicit DragDestinationIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 8); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
