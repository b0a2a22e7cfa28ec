#pragma once

#include <cstddef>
#include <vector>

namespace Norvane::Platform {

// Pipes through which connections splice their bytes without copying them into the process. A
// connection holds one only while bytes wait in it, so an idle connection costs none. A pipe
// that a bulk transfer fills is enlarged, so that the transfer wakes the process less often per
// byte. At most 8 are (8 MiB, spares included): the system counts pipe buffers per user, and
// every program of a user who passes that share gets small pipes.
class PipePool
{
public:
    struct Pipe
    {
        int read = -1;
        int write = -1;
        bool enlarged = false;

        bool isOpen() const { return read >= 0; }
    };

    // A new pipe's size.
    static constexpr size_t kDefaultSize = 64 * 1024;

    PipePool() = default;
    ~PipePool();
    PipePool(const PipePool &) = delete;
    PipePool &operator=(const PipePool &) = delete;

    // A spare pipe or a new one; not open, with errno set, when none can be made.
    Pipe take();
    // An empty pipe back; a few are kept for the next connection, the rest closed.
    void give(Pipe pipe);
    // A pipe that may still hold bytes, closed with them.
    void close(Pipe pipe);
    // Makes a full pipe larger while few are; it stays as it is when it cannot be.
    void enlarge(Pipe *pipe);

private:
    std::vector<Pipe> m_spare;
    int m_enlarged = 0;
};

} // namespace Norvane::Platform
