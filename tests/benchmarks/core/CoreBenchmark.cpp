#include "CoreBenchmark.h"

#include "BareRelay.h"
#include "BulkSource.h"
#include "BulkThroughput.h"
#include "ClientDocument.h"
#include "FreePortPicker.h"
#include "HeadBound.h"
#include "HttpOrigin.h"
#include "Lockout.h"
#include "Report.h"
#include "SetupLatency.h"
#include "SmallRequests.h"
#include "StandIn.h"
#include "V2RayAlone.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace Norvane::CoreBenchmark {

namespace {

// A run is short, so that the proxies' turns in it see the same load on the machine.
constexpr int kSmallRequestsPerRun = 250;
// Connections opened afresh per run for the setup measurement; Runs carries it together with the
// run count and the small-request count.
constexpr int kFreshConnectionsPerRun = 250;

// Prints the problem to stderr with the benchmark's prefix and gives exit code 1, so each failing
// step in run() is a single return statement.
int fail(const std::string &problem)
{
    std::fprintf(stderr, "core benchmark: %s\n", problem.c_str());
    return 1;
}

} // namespace

CoreBenchmark::CoreBenchmark(std::string standIn, std::string bareRelay, int runs)
    : m_standIn(std::move(standIn))
    , m_bareRelay(std::move(bareRelay))
    , m_runs(runs)
{
}

int CoreBenchmark::run()
{
    // Taken before anything starts, so the printed total covers starting the processes as well as
    // measuring.
    const auto started = std::chrono::steady_clock::now();
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail("cannot make a temporary folder: " + folder.errorString().toStdString());
    // One picker serves every port below, so no two services are handed the same port.
    FreePortPicker ports;
    // A vmess server nobody serves: the routing never sends loopback traffic to it.
    const std::uint16_t vmessPort = ports.pick();
    const QByteArray document = ClientDocument::text(vmessPort);
    const QString documentPath = folder.filePath(QStringLiteral("document.json"));
    QFile documentFile(documentPath);
    if (vmessPort == 0 || !documentFile.open(QIODevice::WriteOnly) || documentFile.write(document) != document.size())
        return fail("cannot write the document " + documentPath.toStdString());
    documentFile.close();

    std::string error;
    HttpOrigin origin;
    BulkSource bulk;
    V2RayAlone alone;
    StandIn standIn;
    // The bare relay has a v2ray of its own, so that each v2ray serves one proxy's turns.
    V2RayAlone relayV2Ray(QStringLiteral("v2ray-behind-relay"));
    BareRelay relay;
    // The origins start first because every proxy's measurements send their traffic to them.
    if (!origin.start(&error) || !bulk.start(&error))
        return fail(error);
    if (!alone.start(document, &ports, folder.path(), &error))
        return fail("v2ray alone: " + error);
    if (!standIn.start(m_standIn, documentPath.toStdString(), folder.path().toStdString(), &error))
        return fail("stand-in: " + error);
    if (!relayV2Ray.start(document, &ports, folder.path(), &error))
        return fail("v2ray behind the bare relay: " + error);
    if (!relay.start(m_bareRelay, relayV2Ray.side(), &ports, folder.path().toStdString(), &error))
        return fail("bare relay: " + error);

    // Each contender pairs a proxy's side with the figures it fills; these three objects outlive
    // every measurement and the report that reads them.
    SideFigures standInFigures;
    SideFigures aloneFigures;
    SideFigures relayFigures;
    const Contender standInContender{&standIn.side(), &standInFigures};
    const Contender aloneContender{&alone.side(), &aloneFigures};
    const Contender relayContender{&relay.side(), &relayFigures};
    const Contenders all{standInContender, aloneContender, relayContender};
    const Runs runs{m_runs, kSmallRequestsPerRun, kFreshConnectionsPerRun};
    std::fprintf(stderr, "Measuring bulk throughput...\n");
    BulkThroughput(bulk.port(), runs.count).measure(all);
    std::fprintf(stderr, "Measuring small requests...\n");
    SmallRequests(origin.port(), runs.count, runs.requestsPerRun).measure(all);
    std::fprintf(stderr, "Measuring connection setup...\n");
    SetupLatency(origin.port(), runs.count, runs.connectionsPerRun).measure(all);
    std::fprintf(stderr, "Measuring lockout...\n");
    const Lockout lockout(origin.port());
    lockout.measure(standIn.side(), &standInFigures.lockout);
    lockout.measure(alone.side(), &aloneFigures.lockout);
    // Last: v2ray alone keeps what the endless head made it take.
    std::fprintf(stderr, "Measuring the head bound...\n");
    HeadBound().measure(standIn.side(), &standInFigures);
    HeadBound().measure(alone.side(), &aloneFigures);

    Report::print(standInContender, aloneContender, relayContender, runs);
    // Whole seconds since the start, truncated.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    std::printf("measured in %lld s\n", static_cast<long long>(seconds.count()));
    return 0;
}

} // namespace Norvane::CoreBenchmark
