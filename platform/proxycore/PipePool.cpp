/*
 * Hands out nonblocking pipes, reusing up to kMaxSpare returned ones. m_enlarged counts the
 * enlarged pipes so that at most kMaxEnlarged grow at once. give() takes empty pipes, while
 * close() takes pipes that may still hold bytes, which are never reused. An enlarged spare stays
 * counted.
 */
#include "proxycore/PipePool.h"

#include <fcntl.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr size_t kMaxSpare = 8;
// The most a user's pipe may hold without privileges, unless the system says otherwise.
constexpr int kEnlargedSize = 1024 * 1024;
constexpr int kMaxEnlarged = 8;

void closeEnds(const PipePool::Pipe &pipe)
{
    ::close(pipe.read);
    ::close(pipe.write);
}

} // namespace

PipePool::~PipePool()
{
    for (const Pipe &pipe : m_spare)
        closeEnds(pipe);
}

PipePool::Pipe PipePool::take()
{
    if (!m_spare.empty()) {
        const Pipe pipe = m_spare.back();
        m_spare.pop_back();
        return pipe;
    }
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return {};
    return {ends[0], ends[1]};
}

void PipePool::give(Pipe pipe)
{
    // Past 8 spares the pipe goes through close(), which also lowers the enlarged count.
    if (m_spare.size() < kMaxSpare)
        m_spare.push_back(pipe);
    else
        close(pipe);
}

void PipePool::close(Pipe pipe)
{
    if (!pipe.isOpen())
        return;
    if (pipe.enlarged)
        --m_enlarged;
    closeEnds(pipe);
}

void PipePool::enlarge(Pipe *pipe)
{
    // When F_SETPIPE_SZ fails, for example over the per-user share, the pipe keeps its size and is
    // not counted.
    if (pipe->enlarged || m_enlarged >= kMaxEnlarged || ::fcntl(pipe->write, F_SETPIPE_SZ, kEnlargedSize) < 0)
        return;
    pipe->enlarged = true;
    ++m_enlarged;
}

} // namespace Norvane::Platform
