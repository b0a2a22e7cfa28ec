#pragma once

#include "proxycore/EventLoop.h"
#include "proxycore/FrontedPort.h"
#include "proxycore/HttpRequestStream.h"
#include "proxycore/PipePool.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace Norvane::Platform {

class ThrottledNote;

// One connection to a port the stand-in serves, spliced to v2ray's inbound on the front's event
// loop. A mixed port picks the inbound by the first byte: 4 or 5 is a SOCKS version, anything
// else an HTTP proxy request, whose heads are bounded as they pass. Bounded in time from
// outside: a connection must send its first byte, and on a mixed port get through its SOCKS
// handshake or send its first HTTP request head, within the handshake wait; once one side has
// finished sending, the other must keep data moving within the idle bound. v2ray ends
// connections that stay idle once established. Both sockets send at once (no Nagle delay), as
// v2ray's own do. A SOCKS 5 greeting is answered here, as v2ray's inbound (no authentication)
// would answer it, so that the client's request does not wait for v2ray's answer: v2ray still
// gets the greeting, and its answer is dropped.
class SplicedConnection
{
public:
    struct Limits
    {
        int handshakeWaitMs = 10000;
        int idleAfterHalfCloseMs = 30000;
    };

    // What the connections of one front share.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual EventLoop &loop() = 0;
        virtual PipePool &pipes() = 0;
        virtual const Limits &limits() const = 0;
        // Room for a request head's text as it is looked at.
        virtual std::vector<char> &scratch() = 0;
        virtual ThrottledNote &refusals() = 0;
        // Out of descriptors: closes another connection still in its handshake; false when none.
        virtual bool freeDescriptor(const SplicedConnection *keep) = 0;
        virtual void handshakeDone(SplicedConnection *connection) = 0;
        // The connection has closed; it may be deleted once the loop's events are handled.
        virtual void ended(SplicedConnection *connection) = 0;
    };

    // Takes the non-blocking `client`.
    SplicedConnection(Owner &owner, quint64 sequence, int client, const FrontedPort &port);
    ~SplicedConnection();
    SplicedConnection(const SplicedConnection &) = delete;
    SplicedConnection &operator=(const SplicedConnection &) = delete;

    // Serves what has already arrived and waits for the rest; the connection may have ended.
    void start();
    void close();

    quint64 sequence() const { return m_sequence; }

private:
    enum class Phase { AwaitingFirstByte, Connecting, Spliced };
    enum class Kind { Forward, Socks4, Socks5, Http };

    struct Side
    {
        int socket = -1;
        bool readable = true;
        bool writable = true;
        EventLoop::Receiver receiver;
    };

    // Bytes on their way from one side to the other, through a pipe while any wait.
    struct Flow
    {
        Side *from;
        Side *to;
        PipePool::Pipe pipe;
        size_t inPipe = 0;
        bool sourceEnded = false;
        bool finished = false; // everything delivered and the end passed on
    };

    void closeDescriptors();
    void handleEvents(Side &side, unsigned events);
    void pump();
    bool takeOpening();
    bool answerSocksGreeting(unsigned char *opening, size_t size);
    bool dropSocksGreetingAnswer();
    bool connectUpstream(quint16 port);
    bool finishConnecting();
    bool move(Flow &flow, size_t *budget);
    bool passRequestText(Flow &flow, size_t *budget);
    bool takePipe(Flow &flow);
    void releasePipe(Flow &flow);
    void finishIfDone(Flow &flow);
    bool handshakeIsComplete() const;
    void scheduleTimeLimit();
    void timeLimitReached();

    Owner &m_owner;
    quint64 m_sequence;
    FrontedPort m_port;
    Phase m_phase = Phase::AwaitingFirstByte;
    Kind m_kind = Kind::Forward;
    Side m_client;
    Side m_upstream;
    Flow m_up{&m_client, &m_upstream, {}};
    Flow m_down{&m_upstream, &m_client, {}};
    std::unique_ptr<HttpRequestStream> m_requests;
    size_t m_answered = 0; // bytes passed from v2ray to the client
    // v2ray's answer to the SOCKS 5 greeting, already given to the client.
    unsigned char m_greetingAnswer[2] = {};
    size_t m_greetingAnswerLeft = 0;
    bool m_handshakeDone = false;
    bool m_closed = false;
    EventLoop::Clock::time_point m_handshakeDeadline;
    EventLoop::Clock::time_point m_lastMoved;
    EventLoop::Deadline m_timeLimit;
    // Set to now when a busy connection gives the others their turn.
    EventLoop::Deadline m_resume;
};

} // namespace Norvane::Platform
