// Measures the proxy core stand-in's mixed port against Debian's v2ray serving the same
// translated document alone, all on loopback, and prints one table of figures and goals.
//   norvane_core_benchmark [runs]   (runs of bulk, small requests and setup each; default 30)
// The stand-in is the xray.exe built beside this program under resources/vpn/x32/, the bare
// relay the norvane_bare_relay built beside it.
#include "CoreBenchmark.h"

#include "proxycore/DescriptorLimit.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    if (argc > 2 || runs < 1) {
        std::fputs("usage: norvane_core_benchmark [runs]   (runs >= 1, default 30)\n", stderr);
        return 2;
    }
    // The lockout holds thousands of sockets, and the origins take their own ends of them.
    Norvane::Platform::raiseDescriptorLimit();
    // A proxy that closes mid-write shows as a failed call, not as the end of this program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string standIn =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/resources/vpn/x32/xray.exe")).toStdString();
    const std::string bareRelay = (QCoreApplication::applicationDirPath() + QStringLiteral("/norvane_bare_relay")).toStdString();
    return Norvane::CoreBenchmark::CoreBenchmark(standIn, bareRelay, runs).run();
}
