// Sends one request of the REST client to a hostile server of its own and prints how it ended:
// the outcome, the time to it and the longest stall of the event loop. Peak memory and the
// size of the log (standard error) are for the caller to measure, e.g. with /usr/bin/time -v.
//   norvane_reply_probe body-1gib | body-1gib-unannounced | endless | gzip-1gib
//                       | error-256mib | error-256mib-unannounced
#include "api/network/HttpClient.h"
#include "support/HostileHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using Norvane::Api::Network::ApiResponse;
using Norvane::Api::Network::HttpClient;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString kind = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    constexpr qint64 kGiB = qint64(1) << 30;
    HostileHttpServer::Answer answer;
    if (kind == QLatin1String("body-1gib")) {
        answer.fillerBytes = kGiB;
    } else if (kind == QLatin1String("body-1gib-unannounced")) {
        answer.fillerBytes = kGiB;
        answer.chunked = true;
    } else if (kind == QLatin1String("endless")) {
        answer.fillerBytes = -1;
        answer.chunked = true;
    } else if (kind == QLatin1String("gzip-1gib")) {
        answer.fillerBytes = kGiB;
        answer.gzip = true;
    } else if (kind == QLatin1String("error-256mib") || kind == QLatin1String("error-256mib-unannounced")) {
        answer.status = 500;
        answer.body = "<html><body>";
        answer.fillerBytes = kGiB / 4;
        answer.chunked = kind.endsWith(QLatin1String("unannounced"));
    } else {
        std::fprintf(stderr, "unknown kind\n");
        return 2;
    }

    HostileHttpServer server;
    if (!server.listen())
        return 3;
    server.setAnswer({}, answer);
    HttpClient::instance()->setBaseUrl(server.baseUrl());

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
        longestStall = qMax(longestStall, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    clock.start();
    ticks.start();

    HttpClient::instance()->get(QStringLiteral("echo"), [&](const ApiResponse &response) {
        const qint64 elapsed = clock.elapsed();
        const auto report = [&, elapsed, response] {
            std::printf("%s: success %d, status %d, error %d \"%s\", body %lld bytes, after %lld ms, "
                        "longest stall %lld ms, server sent %lld body bytes\n",
                        qPrintable(kind), response.isSuccess(), response.statusCode, response.networkError,
                        qPrintable(response.errorString), qint64(response.rawData.size()), elapsed,
                        longestStall, server.bodyBytesSent());
            app.quit();
        };
        // Ends once the server has seen the client close, so the figures cover the whole exchange.
        if (server.closedConnections() > 0)
            QTimer::singleShot(0, &app, report);
        else
            QObject::connect(&server, &HostileHttpServer::connectionClosed, &app, report);
    });
    return app.exec();
}
