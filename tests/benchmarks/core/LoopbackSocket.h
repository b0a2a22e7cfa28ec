#pragma once

#include "Deadline.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::CoreBenchmark {

// A non-blocking TCP connection to 127.0.0.1 whose every wait ends at a deadline. A failing
// call leaves a short reason ("closed", "timed out", the system's words) in `error`.
class LoopbackSocket
{
public:
    LoopbackSocket() = default;
    LoopbackSocket(LoopbackSocket &&other) noexcept;
    LoopbackSocket &operator=(LoopbackSocket &&other) noexcept;
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;
    ~LoopbackSocket();

    // Connected before the deadline, or an invalid socket.
    static LoopbackSocket connect(std::uint16_t port, const Deadline &deadline, std::string *error);

    bool isValid() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    void close();

    bool sendAll(std::string_view data, const Deadline &deadline, std::string *error);
    // Reads up to and including `delimiter` into `received`; what follows stays for the next read.
    bool receiveUntil(std::string_view delimiter, std::string *received, const Deadline &deadline, std::string *error);
    bool receiveExactly(size_t size, std::string *received, const Deadline &deadline, std::string *error);
    // Reads and drops `size` bytes, giving up too when nothing arrives for `idleMs`.
    bool discard(std::uint64_t size, int idleMs, const Deadline &deadline, std::string *error);
    // Whether the peer has closed or reset the connection, without waiting.
    bool peerHasClosed() const;

private:
    explicit LoopbackSocket(int descriptor);

    // Waits for `events` until the deadline; false with `error` on time-out.
    bool waitFor(short events, const Deadline &deadline, std::string *error) const;
    // What one read brings, waiting for it until the deadline; 0 with `error` when nothing came.
    size_t receiveSome(char *buffer, size_t size, const Deadline &deadline, std::string *error);
    // Appends what one read brings to m_pending.
    bool fill(const Deadline &deadline, std::string *error);

    int m_descriptor = -1;
    std::string m_pending;
};

} // namespace Norvane::CoreBenchmark
