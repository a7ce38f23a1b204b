#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include <memory>

// Wall-clock time that runs with real time from a chosen start and can jump
// ahead, as after a suspend or while the program was not running.
class ControllableTime {
public:
    explicit ControllableTime(QDateTime start) : m_state(std::make_shared<State>())
    {
        m_state->start = std::move(start);
        m_state->running.start();
    }

    QDateTime now() const { return m_state->start.addMSecs(m_state->running.elapsed() + m_state->jumped); }
    void jump(qint64 msecs) { m_state->jumped += msecs; }

    // A time source that shares this clock.
    std::function<QDateTime()> source() const
    {
        return [state = m_state] { return state->start.addMSecs(state->running.elapsed() + state->jumped); };
    }

private:
    struct State {
        QDateTime start;
        QElapsedTimer running;
        qint64 jumped = 0;
    };
    std::shared_ptr<State> m_state;
};
