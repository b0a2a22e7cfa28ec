#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Norvane::Platform {

// One epoll loop for every socket the stand-in serves, with deadlines. Registered descriptors are
// never duplicated (every child process has started before the loop's first one), so closing a
// descriptor is what removes it.
class EventLoop
{
public:
    using Clock = std::chrono::steady_clock;
    // Gets the epoll events of a registered descriptor; it must outlive the registration.
    using Receiver = std::function<void(unsigned events)>;

    // A time at which its owner wants to be called back; one pending time at most.
    class Deadline
    {
    public:
        Deadline(EventLoop &loop, std::function<void()> expired);
        ~Deadline();
        Deadline(const Deadline &) = delete;
        Deadline &operator=(const Deadline &) = delete;

        void set(Clock::time_point when);
        void clear();
        bool isSet() const { return m_set; }

    private:
        friend class EventLoop;
        EventLoop &m_loop;
        std::function<void()> m_expired;
        std::multimap<Clock::time_point, Deadline *>::iterator m_entry;
        bool m_set = false;
        bool m_due = false; // taken out of the queue, about to be called back
    };

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    bool isValid() const { return m_epoll >= 0; }
    // Level-triggered unless `events` holds EPOLLET.
    bool add(int descriptor, unsigned events, Receiver *receiver);
    bool modify(int descriptor, unsigned events, Receiver *receiver);

    // Waits for events or the next deadline and handles them. False when waiting failed for
    // another reason than a signal.
    bool runOnce();

    // Kept until the events already received are handled, so none reaches a freed receiver.
    template <typename T>
    void deleteLater(std::unique_ptr<T> object)
    {
        m_leftovers.push_back(std::shared_ptr<T>(std::move(object)));
    }

private:
    int msUntilNextDeadline() const;
    void fireDueDeadlines();

    int m_epoll = -1;
    std::multimap<Clock::time_point, Deadline *> m_deadlines;
    std::vector<std::shared_ptr<void>> m_leftovers;
};

} // namespace Norvane::Platform
