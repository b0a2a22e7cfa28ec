// The proxy core the client ships, stood in for by Debian's v2ray: "run -c FILE" translates the
// client's document for v2ray, serves the document's ports itself and runs v2ray as its child
// behind them, on loopback ports only it knows. v2ray 4.34 has no inbound that takes SOCKS and
// HTTP proxy requests on one port; here a mixed port passes each connection to v2ray's SOCKS or
// HTTP inbound by its first byte. Holding every port in the process the client holds frees
// them the moment that process ends, however it ends. A watcher of its own (the same program
// as "norvane-core-watch") ends v2ray when this process or the client ends.
//   xray.exe version
//   xray.exe run -c FILE [--disable-color]
// NORVANE_V2RAY names another v2ray binary than /usr/bin/v2ray; NORVANE_CORE_HANDSHAKE_WAIT_MS
// shortens the wait for a connection's proxy handshake (10000 ms) for tests.
#include "proxycore/CoreWatcher.h"
#include "proxycore/DescriptorLimit.h"
#include "proxycore/FreeLoopbackPort.h"
#include "proxycore/ProxyFront.h"
#include "proxycore/SealedConfigFile.h"
#include "proxycore/V2RayChild.h"
#include "proxycore/V2RayConfigTranslator.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using Norvane::Platform::CoreWatcher;
using Norvane::Platform::FreeLoopbackPort;
using Norvane::Platform::ProxyFront;
using Norvane::Platform::SealedConfigFile;
using Norvane::Platform::SplicedConnection;
using Norvane::Platform::V2RayChild;
using Norvane::Platform::V2RayConfigTranslator;
using Norvane::Platform::V2RayTranslation;
using Norvane::Platform::raiseDescriptorLimit;

namespace {

const char kUsage[] = "usage: xray.exe version | xray.exe run -c FILE [--disable-color]\n";

void printLine(std::FILE *stream, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Printed with "ERROR" so that the client, which passes on only such lines of the core's
// standard error, logs them.
int fail(const QString &problem)
{
    printLine(stderr, QStringLiteral("ERROR: ") + problem);
    return 1;
}

QString v2rayPath()
{
    const QString chosen = qEnvironmentVariable("NORVANE_V2RAY");
    return chosen.isEmpty() ? QStringLiteral("/usr/bin/v2ray") : chosen;
}

bool isRunRequest(const QStringList &args)
{
    return (args.size() == 3 || (args.size() == 4 && args[3] == QLatin1String("--disable-color")))
        && args[0] == QLatin1String("run") && args[1] == QLatin1String("-c") && !args[2].isEmpty();
}

// In v2ray's words and on its channel, as when v2ray held the ports itself.
int failToStart(const QString &error)
{
    printLine(stdout, QStringLiteral("Failed to start: ") + error);
    return 255;
}

// Ends this process as v2ray ended, so the client sees v2ray's exit code or its crash.
// Nothing is torn down on the way out: the ports close with the process.
[[noreturn]] void endAs(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

SplicedConnection::Limits connectionLimits()
{
    SplicedConnection::Limits limits;
    bool given = false;
    const int wait = qEnvironmentVariableIntValue("NORVANE_CORE_HANDSHAKE_WAIT_MS", &given);
    if (given && wait > 0)
        limits.handshakeWaitMs = wait;
    return limits;
}

int run(const QString &configPath)
{
    QByteArray document;
    {
        QFile file(configPath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the configuration %1: %2").arg(configPath, file.errorString()));
        document = file.readAll();
    }
    QSet<quint16> given;
    const V2RayTranslation translation = V2RayConfigTranslator::translate(document, [&given] {
        quint16 port = 0;
        for (int attempt = 0; attempt < 5 && (port == 0 || given.contains(port)); ++attempt)
            port = FreeLoopbackPort::pick();
        if (given.contains(port))
            return quint16(0);
        given.insert(port);
        return port;
    });
    if (!translation.error.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(configPath, translation.error));
    for (const QString &note : translation.notes)
        printLine(stderr, QStringLiteral("note: ") + note);

    const QByteArray v2ray = v2rayPath().toLocal8Bit();
    if (::access(v2ray.constData(), X_OK) != 0)
        return fail(QStringLiteral("v2ray not found or not executable at %1 (install the v2ray package, "
                                   "or name the binary in NORVANE_V2RAY): %2")
                        .arg(v2rayPath(), QString::fromLocal8Bit(std::strerror(errno))));
    // Children must be waited for here, whatever the client's disposition was.
    std::signal(SIGCHLD, SIG_DFL);
    raiseDescriptorLimit();
    QString error;
    const int descriptor = SealedConfigFile::create(QJsonDocument(translation.config).toJson(), &error);
    if (descriptor < 0)
        return fail(error);
    V2RayChild child;
    const bool started = child.start(v2ray, descriptor, &error);
    ::close(descriptor);
    if (!started)
        return fail(error);

    ProxyFront front;
    front.setLimits(connectionLimits());
    if (!front.bind(translation.fronted, &error)) {
        child.kill();
        child.reap();
        return failToStart(error);
    }
    const int watcher = CoreWatcher::start(child.processDescriptor(), &error);
    if (watcher < 0) {
        child.kill();
        child.reap();
        return fail(error);
    }
    child.release();
    // A peer that has gone shows as a failed splice, not as a signal; set only now, so that
    // v2ray and the watcher start with the default.
    std::signal(SIGPIPE, SIG_IGN);

    switch (front.run(child.processDescriptor(), watcher, &error)) {
    case ProxyFront::End::V2Ray:
        break;
    case ProxyFront::End::NotServed:
        child.kill();
        child.reap();
        return failToStart(error);
    case ProxyFront::End::Watcher:
        child.kill();
        child.reap();
        printLine(stderr, QStringLiteral("ERROR: the core's watcher has ended; v2ray was stopped"));
        std::fflush(stdout);
        ::_exit(1);
    }
    endAs(child.reap());
}

} // namespace

int main(int argc, char *argv[])
{
    if (std::strcmp(argv[0], CoreWatcher::kName) == 0)
        return CoreWatcher::run(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    if (args == QStringList{QStringLiteral("version")}) {
        printLine(stdout, QStringLiteral("Norvane proxy core 1.0.0 (stand-in serving through v2ray at %1)")
                              .arg(v2rayPath()));
        return 0;
    }
    if (isRunRequest(args))
        return run(args[2]);
    printLine(stderr, QStringLiteral("ERROR: unexpected arguments: %1").arg(args.join(QLatin1Char(' '))));
    std::fputs(kUsage, stderr);
    return 2;
}
