/*
 * Wraps one epoll instance and a time-ordered multimap of Deadlines. runOnce() waits until an
 * event arrives or the earliest deadline is reached. It calls each event's Receiver through the
 * pointer stored in epoll's data, then fires the due deadlines, then drops the objects parked by
 * deleteLater. A Deadline keeps its multimap iterator so that clear() erases it directly.
 */
#include "proxycore/EventLoop.h"

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr int kEventsPerWait = 256;

} // namespace

EventLoop::Deadline::Deadline(EventLoop &loop, std::function<void()> expired)
    : m_loop(loop)
    , m_expired(std::move(expired))
{
}

EventLoop::Deadline::~Deadline()
{
    clear();
}

void EventLoop::Deadline::set(Clock::time_point when)
{
    clear();
    // A multimap keeps equal times, so deadlines due at the same instant are all kept, in
    // insertion order.
    m_entry = m_loop.m_deadlines.emplace(when, this);
    m_set = true;
}

void EventLoop::Deadline::clear()
{
    // Also cancels a deadline already taken out for firing this round.
    m_due = false;
    if (!m_set)
        return;
    m_loop.m_deadlines.erase(m_entry);
    m_set = false;
}

EventLoop::EventLoop()
    : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
}

EventLoop::~EventLoop()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
}

bool EventLoop::add(int descriptor, unsigned events, Receiver *receiver)
{
    epoll_event event{};
    event.events = events;
    event.data.ptr = receiver;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) == 0;
}

bool EventLoop::modify(int descriptor, unsigned events, Receiver *receiver)
{
    epoll_event event{};
    event.events = events;
    event.data.ptr = receiver;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, descriptor, &event) == 0;
}

int EventLoop::msUntilNextDeadline() const
{
    if (m_deadlines.empty())
        return -1;
    const auto left = m_deadlines.begin()->first - Clock::now();
    // A passed deadline gives 0, so epoll_wait returns at once and the deadline fires this round.
    if (left <= Clock::duration::zero())
        return 0;
    // Rounded up: waking before the deadline would only wait again.
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool EventLoop::runOnce()
{
    epoll_event events[kEventsPerWait];
    const int count = ::epoll_wait(m_epoll, events, kEventsPerWait, msUntilNextDeadline());
    // On EINTR the count is -1, so no events are handled, but due deadlines still fire.
    if (count < 0 && errno != EINTR)
        return false;
    for (int i = 0; i < count; ++i)
        (*static_cast<Receiver *>(events[i].data.ptr))(events[i].events);
    fireDueDeadlines();
    // Cleared only after every receiver of this batch has run, so a receiver deleted mid-batch
    // could still be called safely.
    m_leftovers.clear();
    return true;
}

void EventLoop::fireDueDeadlines()
{
    // Taken out first: a deadline set again while these run waits for the next round.
    const Clock::time_point now = Clock::now();
    std::vector<Deadline *> due;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        Deadline *deadline = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        deadline->m_set = false;
        deadline->m_due = true;
        due.push_back(deadline);
    }
    // One called back may clear another (its owner ended): that one is not called.
    for (Deadline *deadline : due) {
        if (deadline->m_due) {
            deadline->m_due = false;
            deadline->m_expired();
        }
    }
}

} // namespace Norvane::Platform
