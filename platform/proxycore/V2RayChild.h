#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace Norvane::Platform {

// v2ray as a child of the stand-in, fed the translation through an inherited descriptor. The
// child is held before its exec until `release`, so that its watcher runs before v2ray does;
// a child never released (the stand-in ended first) ends without running v2ray.
class V2RayChild
{
public:
    V2RayChild() = default;
    ~V2RayChild();
    V2RayChild(const V2RayChild &) = delete;
    V2RayChild &operator=(const V2RayChild &) = delete;

    bool start(const QByteArray &program, int configDescriptor, QString *error);
    int processDescriptor() const { return m_process; }
    void release();
    void kill();
    // The wait status (as waitpid gives it) of the ended child.
    int reap();

private:
    pid_t m_pid = -1;
    int m_process = -1;
    int m_release = -1;
};

} // namespace Norvane::Platform
