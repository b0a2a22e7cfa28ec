#include "api/services/DurationTicker.h"

#include <algorithm>
#include <limits>

namespace Norvane::Api::Services {

DurationTicker::DurationTicker(Clock clock, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_interval(intervalMs)
{
    // A coarse timer may fire up to 5 % early; a precise one stays within a few milliseconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DurationTicker::onTimeout);
}

void DurationTicker::start()
{
    m_startedAt = m_clock();
    m_timer.start(m_interval);
}

void DurationTicker::stop()
{
    m_timer.stop();
}

void DurationTicker::onTimeout()
{
    const qint64 elapsed = std::max<qint64>(0, m_clock() - m_startedAt);
    const qint64 tick = (elapsed + m_interval / 2) / m_interval;
    // At least half an interval away, whichever side of its moment this tick came.
    m_timer.start(int((tick + 1) * m_interval - elapsed));
    const qint64 seconds = tick * m_interval / 1000;
    emit ticked(int(std::min<qint64>(seconds, std::numeric_limits<int>::max())));
}

} // namespace Norvane::Api::Services
