#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace Norvane::Api::Services {

// Ticks every interval from start() on and tells, at each tick, the whole seconds since start()
// by a clock of spans (milliseconds that setting the time does not move).
// A timer may fire some milliseconds early or late, so the seconds are those of the tick nearest
// the clock: a read-out of them moves on by one second a tick, neither holding a value for two
// ticks nor skipping one. Each tick is aimed at its own moment rather than repeated, so lateness
// does not pile up, and after a long stall (a machine that slept) the ticks fall in step again.
class DurationTicker : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    DurationTicker(Clock clock, int intervalMs, QObject *parent);

    int interval() const { return m_interval; }
    // Takes effect from the next tick.
    void setInterval(int milliseconds) { m_interval = milliseconds; }
    void start();
    void stop();

signals:
    void ticked(int seconds);

private:
    void onTimeout();

    Clock m_clock;
    int m_interval;
    QTimer m_timer;
    qint64 m_startedAt = 0;
};

} // namespace Norvane::Api::Services
