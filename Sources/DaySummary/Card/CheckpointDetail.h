#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The timeline marker of a row of the day summary: the row's emoji (or a
// dot) above a rounded line that runs down to the next row.
class CheckpointDetail : public QWidget {
    Q_OBJECT
public:
    CheckpointDetail(std::optional<QString> emoji, bool showHandle, QWidget* parent = nullptr);

    const std::optional<QString>& emoji() const { return m_emoji; }
    bool showHandle() const { return m_showHandle; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_emoji;
    bool m_showHandle;
};
