/*
 * Joins one client connection to a v2ray inbound on loopback and moves bytes both ways. While
 * AwaitingFirstByte, the client's opening is peeked to choose the inbound: on a mixed port, byte 4
 * means SOCKS 4, 5 means SOCKS 5, anything else HTTP, while a forwarding port uses forwardPort.
 * Connecting waits for the non-blocking connect, and Spliced moves each direction through a pooled
 * kernel pipe with splice. Socket events only set readable and writable flags, and pump does all
 * the work within a per-direction budget. HTTP uploads pass through an HttpRequestStream that sees
 * request text before it goes on. A SOCKS 5 greeting is answered locally and v2ray's own answer
 * dropped. Two deadlines bound a stalled handshake and a half-closed connection, and close tells
 * the owner the connection ended.
 */
#include "proxycore/SplicedConnection.h"
#include "proxycore/LoopbackAddress.h"
#include "proxycore/ThrottledNote.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h> // splice
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

// What one direction moves before the connection gives the others their turn.
constexpr size_t kBudget = 512 * 1024;
// The most one splice call asks to move from a source into the pipe.
constexpr size_t kSpliceChunk = 1024 * 1024;
// Edge-triggered, so no new event comes while data waits. Each flag is cleared only when a call
// reports EAGAIN, and until then pump keeps working the side.
constexpr unsigned kSocketEvents = EPOLLIN | EPOLLOUT | EPOLLET;

// Both helpers read errno and so must run right after the failing call.
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

bool outOfDescriptors()
{
    return errno == EMFILE || errno == ENFILE;
}

// TCP_NODELAY keeps small handshake messages from being held back by Nagle's algorithm. A failure
// is ignored.
void sendAtOnce(int socket)
{
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

SplicedConnection::SplicedConnection(Owner &owner, quint64 sequence, int client, const FrontedPort &port)
    : m_owner(owner)
    , m_sequence(sequence)
    , m_port(port)
    , m_timeLimit(owner.loop(), [this] { timeLimitReached(); })
    , m_resume(owner.loop(), [this] { pump(); })
{
    m_client.socket = client;
    m_client.receiver = [this](unsigned events) { handleEvents(m_client, events); };
    m_upstream.receiver = [this](unsigned events) { handleEvents(m_upstream, events); };
    // The upstream has no socket yet, so nothing is tried on it until connectUpstream or an event
    // sets the flags.
    m_upstream.readable = m_upstream.writable = false;
}

// Only when close never ran, as when the owner is destroyed. The owner is not notified from here.
SplicedConnection::~SplicedConnection()
{
    if (!m_closed)
        closeDescriptors();
}

// Example: a handshakeWaitMs of 10000 puts the handshake deadline 10 s after the accept. The
// client is registered before the first pump so no edge is missed.
void SplicedConnection::start()
{
    const auto now = EventLoop::Clock::now();
    m_handshakeDeadline = now + std::chrono::milliseconds(m_owner.limits().handshakeWaitMs);
    m_lastMoved = now;
    sendAtOnce(m_client.socket);
    if (!m_owner.loop().add(m_client.socket, kSocketEvents, &m_client.receiver)) {
        close();
        return;
    }
    // A client usually sends its opening with its connection: it is read without a wait.
    pump();
    if (!m_closed)
        scheduleTimeLimit();
}

// Idempotent. Timers are cleared before the descriptors close, and the owner is told last because
// it may schedule this object's deletion.
void SplicedConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_timeLimit.clear();
    m_resume.clear();
    closeDescriptors();
    m_owner.ended(this);
}

// A pipe that still holds bytes is closed with them.
void SplicedConnection::closeDescriptors()
{
    ::close(m_client.socket);
    if (m_upstream.socket >= 0)
        ::close(m_upstream.socket);
    m_owner.pipes().close(m_up.pipe);
    m_owner.pipes().close(m_down.pipe);
    // Reset so a later closeDescriptors call cannot close the same pipes twice.
    m_up.pipe = m_down.pipe = {};
}

void SplicedConnection::handleEvents(Side &side, unsigned events)
{
    if (m_closed)
        return;
    // An error or hang-up shows in the next call on the socket.
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP))
        side.readable = true;
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
        side.writable = true;
    pump();
}

// Each call finishes the opening and the connect if still pending, then moves both directions
// within their budgets, passes on ends, detects the end of the handshake, and reschedules the time
// limit.
void SplicedConnection::pump()
{
    if (m_closed)
        return;
    if (m_phase == Phase::AwaitingFirstByte && !takeOpening())
        return;
    if (m_phase == Phase::Connecting) {
        if (!m_upstream.writable)
            return;
        if (!finishConnecting()) {
            close();
            return;
        }
        m_phase = Phase::Spliced;
        // Marked readable because an edge may already have passed. A read that would block clears
        // the flag again.
        m_upstream.readable = true;
    }
    size_t upBudget = kBudget;
    size_t downBudget = kBudget;
    // Any failure in either direction ends the whole connection.
    if (!move(m_up, &upBudget) || !move(m_down, &downBudget)) {
        close();
        return;
    }
    finishIfDone(m_up);
    finishIfDone(m_down);
    if (m_up.finished && m_down.finished) {
        close();
        return;
    }
    if (upBudget < kBudget || downBudget < kBudget)
        m_lastMoved = EventLoop::Clock::now();
    // A spent budget means data may remain that no new edge will announce, so m_resume runs pump
    // again on the next loop turn, after other ready connections.
    if (upBudget == 0 || downBudget == 0)
        m_resume.set(EventLoop::Clock::now());
    // Reported once, so the owner stops offering this connection for closing when descriptors run
    // out.
    if (!m_handshakeDone && handshakeIsComplete()) {
        m_handshakeDone = true;
        m_owner.handshakeDone(this);
    }
    scheduleTimeLimit();
}

bool SplicedConnection::takeOpening()
{
    if (!m_client.readable)
        return false;
    // A SOCKS 5 greeting: version, number of methods, methods.
    unsigned char opening[2 + 255];
    ssize_t count;
    do {
        // A peek leaves the opening in the socket, to be spliced on to v2ray later. A forwarding
        // port needs just one byte, and it connects upstream only after the client has sent
        // something.
        count = ::recv(m_client.socket, opening, m_port.isMixed() ? sizeof opening : 1, MSG_PEEK);
    } while (count < 0 && errno == EINTR);
    if (count < 0 && wouldBlock()) {
        m_client.readable = false;
        return false;
    }
    // 0 means the client closed before sending anything.
    if (count <= 0) {
        close();
        return false;
    }
    quint16 inbound = m_port.forwardPort;
    if (m_port.isMixed()) {
        // Example: 0x05 goes to socksPort, while the 'G' of "GET" or the 'C' of "CONNECT" goes to
        // httpPort.
        m_kind = opening[0] == 4 ? Kind::Socks4 : opening[0] == 5 ? Kind::Socks5 : Kind::Http;
        inbound = m_kind == Kind::Http ? m_port.httpPort : m_port.socksPort;
        if (m_kind == Kind::Http)
            m_requests = std::make_unique<HttpRequestStream>();
        // An incomplete greeting keeps the phase at AwaitingFirstByte, so the next readable event
        // peeks again.
        if (m_kind == Kind::Socks5 && !answerSocksGreeting(opening, size_t(count)))
            return false;
    }
    if (!connectUpstream(inbound)) {
        close();
        return false;
    }
    m_phase = Phase::Connecting;
    return true;
}

// False until the whole greeting has arrived and been answered.
bool SplicedConnection::answerSocksGreeting(unsigned char *opening, size_t size)
{
    // Example: 05 02 00 02 needs four bytes, so with three peeked the greeting waits for more.
    if (size < 2 || size < 2 + size_t(opening[1])) {
        m_client.readable = false;
        return false;
    }
    // Method 0 is SOCKS 5's "no authentication". The answer 0xff tells the client none of its
    // methods is acceptable.
    const bool noAuthentication = std::memchr(opening + 2, 0, opening[1]) != nullptr;
    const unsigned char answer[2] = {5, noAuthentication ? quint8(0) : quint8(0xff)};
    if (!noAuthentication) {
        // Taken first, so that closing sends the answer rather than a reset.
        ::recv(m_client.socket, opening, 2 + size_t(opening[1]), MSG_TRUNC);
        ::send(m_client.socket, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
        close();
        return false;
    }
    if (::send(m_client.socket, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof answer) {
        close();
        return false;
    }
    // The greeting stays in the socket and reaches v2ray, whose own two-byte answer the downward
    // flow must then drop.
    m_greetingAnswerLeft = sizeof m_greetingAnswer;
    return true;
}

// False when v2ray did not answer as the client was told it would.
bool SplicedConnection::dropSocksGreetingAnswer()
{
    // The answer may arrive in pieces. Example: 05 arrives first, leaving one byte, and true is
    // returned; 00 then completes it. An answer of 05 FF gives false.
    const size_t taken = sizeof m_greetingAnswer - m_greetingAnswerLeft;
    const ssize_t count = ::recv(m_upstream.socket, m_greetingAnswer + taken, m_greetingAnswerLeft, 0);
    if (count < 0 && (wouldBlock() || errno == EINTR)) {
        // After EINTR the flag stays set so the read is tried again, while EAGAIN clears it.
        m_upstream.readable = !wouldBlock();
        return true;
    }
    if (count <= 0)
        return false;
    m_greetingAnswerLeft -= size_t(count);
    return m_greetingAnswerLeft > 0 || (m_greetingAnswer[0] == 5 && m_greetingAnswer[1] == 0);
}

bool SplicedConnection::connectUpstream(quint16 port)
{
    // On EMFILE or ENFILE, the owner is asked to close another handshaking connection, never this
    // one, and the socket call is retried.
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    while (upstream < 0 && outOfDescriptors() && m_owner.freeDescriptor(this))
        upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (upstream < 0)
        return false;
    // Stored before connecting, so that closeDescriptors closes it on any later failure.
    m_upstream.socket = upstream;
    sendAtOnce(upstream);
    const sockaddr_in address = loopbackAddress(port);
    // An immediate success marks the socket writable. EINPROGRESS waits for EPOLLOUT, after which
    // finishConnecting reads the outcome.
    if (::connect(upstream, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        m_upstream.writable = true;
    else if (errno != EINPROGRESS)
        return false;
    return m_owner.loop().add(upstream, kSocketEvents, &m_upstream.receiver);
}

bool SplicedConnection::finishConnecting()
{
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the result of the non-blocking connect, for example ECONNREFUSED when the
    // inbound is not listening.
    return ::getsockopt(m_upstream.socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// False when the connection must be given up.
bool SplicedConnection::move(Flow &flow, size_t *budget)
{
    // Only the upward flow of an HTTP connection goes through the request stream.
    const bool requests = &flow == &m_up && m_requests;
    while (*budget > 0) {
        // The pipe is drained before more is taken from the source, so bytes leave in order and
        // the pipe is empty before it is refilled.
        if (flow.inPipe > 0) {
            if (!flow.to->writable)
                return true;
            const ssize_t count = ::splice(flow.pipe.read, nullptr, flow.to->socket, nullptr, flow.inPipe,
                                           SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (count > 0) {
                flow.inPipe -= size_t(count);
                *budget -= std::min(*budget, size_t(count));
                // An empty pipe goes back to the pool, so an idle connection holds none.
                if (flow.inPipe == 0)
                    releasePipe(flow);
                continue;
            }
            if (count < 0 && wouldBlock()) {
                flow.to->writable = false;
                return true;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (flow.sourceEnded || !flow.from->readable)
            return true;
        // v2ray's answer to the greeting is read off before any byte reaches the client.
        if (&flow == &m_down && m_greetingAnswerLeft > 0) {
            if (!dropSocksGreetingAnswer())
                return false;
            continue;
        }
        // With no bytes the stream lets pass unexamined, the next bytes are request text that must
        // be looked at first.
        if (requests && m_requests->opaqueBytes() == 0) {
            if (!passRequestText(flow, budget))
                return false;
            if (!flow.from->readable || !flow.to->writable || flow.sourceEnded)
                return true;
            continue;
        }
        if (!flow.pipe.isOpen() && !takePipe(flow))
            return false;
        // Example: with 300 opaque bytes left, only 300 are spliced, so any request text that
        // follows is still looked at. Otherwise up to 1 MiB is taken.
        const size_t wanted = requests ? size_t(std::min<quint64>(m_requests->opaqueBytes(), kSpliceChunk)) : kSpliceChunk;
        const ssize_t count = ::splice(flow.from->socket, nullptr, flow.pipe.write, nullptr, wanted,
                                       SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
        if (count > 0) {
            flow.inPipe += size_t(count);
            // A splice that filled the pool's default size asks for a larger pipe.
            if (size_t(count) >= PipePool::kDefaultSize)
                m_owner.pipes().enlarge(&flow.pipe);
            if (requests)
                m_requests->skipOpaque(quint64(count));
            // Bytes from v2ray, counted to tell when a SOCKS handshake has been answered.
            if (&flow == &m_down)
                m_answered += size_t(count);
            continue;
        }
        // 0 is the source's end.
        if (count == 0) {
            flow.sourceEnded = true;
            releasePipe(flow);
            return true;
        }
        // The pipe was empty: the source has nothing more.
        if (wouldBlock()) {
            flow.from->readable = false;
            releasePipe(flow);
            return true;
        }
        // EINTR retries, and any other error ends the connection.
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Request text goes on only once it is looked at: peeked, passed up to where the stream allows,
// and then taken from the socket as far as v2ray took it.
bool SplicedConnection::passRequestText(Flow &flow, size_t *budget)
{
    // The budget counts bytes delivered, as in move.
    if (!flow.to->writable)
        return true;
    std::vector<char> &scratch = m_owner.scratch();
    ssize_t peeked;
    do {
        peeked = ::recv(flow.from->socket, scratch.data(), scratch.size(), MSG_PEEK);
    } while (peeked < 0 && errno == EINTR);
    // The client has closed, and finishIfDone passes the end on.
    if (peeked == 0) {
        flow.sourceEnded = true;
        return true;
    }
    if (peeked < 0) {
        if (!wouldBlock())
            return false;
        flow.from->readable = false;
        return true;
    }
    // Parsed on a copy, so a send that takes less than offered does not advance the real stream.
    HttpRequestStream next = *m_requests;
    const size_t passable = next.consume(scratch.data(), size_t(peeked));
    ssize_t sent = 0;
    if (passable > 0) {
        sent = ::send(flow.to->socket, scratch.data(), passable, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && wouldBlock()) {
            flow.to->writable = false;
            return true;
        }
        if (sent < 0)
            return false;
    }
    // Example: 600 bytes peeked, 450 passable, 300 sent. The stream consumes 300, 300 are
    // discarded from the socket, and the rest is peeked again next time.
    if (size_t(sent) == passable)
        *m_requests = next;
    else
        m_requests->consume(scratch.data(), size_t(sent));
    // Exactly the sent bytes are taken off the socket; a different count gives up the connection.
    if (sent > 0 && ::recv(flow.from->socket, scratch.data(), size_t(sent), MSG_TRUNC) != sent)
        return false;
    *budget -= std::min(*budget, size_t(sent));
    // Refusals are logged through the owner's throttled note, and the connection closes.
    if (m_requests->isRefused()) {
        m_owner.refusals().print(QStringLiteral("closed a connection to %1:%2: %3")
                                     .arg(m_port.listen).arg(m_port.port).arg(m_requests->refusal()));
        return false;
    }
    return true;
}

bool SplicedConnection::takePipe(Flow &flow)
{
    flow.pipe = m_owner.pipes().take();
    // As in connectUpstream, room is made by closing another handshaking connection, and the take
    // is retried.
    while (!flow.pipe.isOpen() && outOfDescriptors() && m_owner.freeDescriptor(this))
        flow.pipe = m_owner.pipes().take();
    return flow.pipe.isOpen();
}

void SplicedConnection::releasePipe(Flow &flow)
{
    // A pipe still holding bytes stays with its flow.
    if (!flow.pipe.isOpen() || flow.inPipe > 0)
        return;
    m_owner.pipes().give(flow.pipe);
    flow.pipe = {};
}

// The source's end is passed on once all its bytes are delivered, so a client that stops
// sending still gets its answer.
void SplicedConnection::finishIfDone(Flow &flow)
{
    if (flow.finished || !flow.sourceEnded || flow.inPipe > 0)
        return;
    ::shutdown(flow.to->socket, SHUT_WR);
    flow.finished = true;
}

// For SOCKS 4 the first answer, for SOCKS 5 the answer to its request (v2ray's answer to the
// greeting is not passed on), for HTTP its first request head. v2ray waits for a stalled handshake as long
// as for an idle connection, so the front bounds it.
bool SplicedConnection::handshakeIsComplete() const
{
    // A forwarding connection has no handshake to watch.
    switch (m_kind) {
    case Kind::Forward:
        return true;
    case Kind::Socks4:
    case Kind::Socks5:
        return m_answered > 0;
    case Kind::Http:
        return m_requests->hasCompleteHead();
    }
    return true;
}

// The time limit may fire early (the connection moved since it was set); it then sets itself
// again. It is set only when none is, so moving bytes costs no timer work.
void SplicedConnection::scheduleTimeLimit()
{
    // Past its handshake with both directions open, a connection has no limit here.
    const bool halfClosed = m_up.finished || m_down.finished;
    if (m_handshakeDone && !halfClosed) {
        m_timeLimit.clear();
        return;
    }
    if (m_timeLimit.isSet())
        return;
    const auto idleEnd = m_lastMoved + std::chrono::milliseconds(m_owner.limits().idleAfterHalfCloseMs);
    // Example: still in its handshake and half-closed, the limit is whichever comes first, the
    // handshake deadline or the idle end.
    if (!m_handshakeDone && halfClosed)
        m_timeLimit.set(std::min(m_handshakeDeadline, idleEnd));
    else
        m_timeLimit.set(m_handshakeDone ? idleEnd : m_handshakeDeadline);
}

void SplicedConnection::timeLimitReached()
{
    const auto now = EventLoop::Clock::now();
    const bool halfClosed = m_up.finished || m_down.finished;
    // Rechecked on firing, because bytes may have moved since the timer was set. If no limit is
    // really reached, the timer is set again.
    if ((!m_handshakeDone && now >= m_handshakeDeadline)
        || (halfClosed && now >= m_lastMoved + std::chrono::milliseconds(m_owner.limits().idleAfterHalfCloseMs))) {
        close();
        return;
    }
    scheduleTimeLimit();
}

} // namespace Norvane::Platform
