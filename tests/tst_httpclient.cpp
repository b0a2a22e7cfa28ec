/*
 * Exercises the process-wide HTTP client against a local back end run by a test rig, plus small
 * purpose-built servers that send partial, redirecting, oversized, badly encoded or hostile
 * replies. Before each test, init resets the rig and puts the client's token, response decoding
 * and transfer timeout back to their defaults; cleanup turns the back end's own signing off again,
 * because the one client instance carries its settings from test to test. Each test sends one
 * request through get, getNoAuth, post or postNoAuth and waits on a ReplyCatcher. It then checks
 * the ApiResponse fields and, where it matters, the order of the client's networkError and
 * authenticationRequired signals against the callback, or what a LogCapture took from the log.
 */
#include "api/network/HttpClient.h"
#include "api/network/LogMasker.h"
#include "api/security/CryptoUtil.h"
#include "support/BackendTestRig.h"
#include "support/GzipStream.h"
#include "support/HostileHttpServer.h"
#include "support/LogCapture.h"
#include "support/LogSecrets.h"
#include "support/PartialReplyHttpServer.h"
#include "support/ReplyCatcher.h"
#include "support/TestCertificate.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QProcess>
#include <QSslConfiguration>
#include <QTest>

using Norvane::Api::Network::ApiResponse;
using Norvane::Api::Network::HttpClient;
using Norvane::Api::Network::LogMasker;
using Norvane::Api::Security::CryptoUtil;
using Norvane::LocalBackend::Fault;
using Norvane::LocalBackend::LocalBackendServer;
using Norvane::LocalBackend::RecordedRequest;
using Norvane::LocalBackend::Reply;

// Registering these types lets the data functions use them as QTest columns and lets QFETCH read
// them back.
Q_DECLARE_METATYPE(PartialReplyHttpServer::Ending)
Q_DECLARE_METATYPE(HostileHttpServer::Answer)

namespace {

// Every test reaches the same singleton, so a token, base URL or timeout that one test sets is
// still there in the next unless init or the test itself sets it again.
HttpClient *client()
{
    return HttpClient::instance();
}

// Builds an envelope in the shape a signing back end sends: the payload as Base64 text, the
// encrypted flag set to true, and a signature that is the MD5 hex of that Base64 text followed by
// the secret, all as compact JSON. Tests use it for a valid reply and as the starting point for
// tampered ones.
QByteArray signedBody(const QByteArray &payload, const QString &secret)
{
    const QString data = QString::fromLatin1(payload.toBase64());
    const QJsonObject object{{"encrypted", true},
                             {"data", data},
                             {"signature", CryptoUtil::md5Hex(data + secret)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What keeps the response from being the transport failure with that code: no status, no body,
// a failure whose text is the transport's own. Empty when nothing does.
QString transportFailureFault(const ApiResponse &response, int error)
{
    // The checks run in order and the first mismatch is returned, so a wrong error code is
    // reported before any later symptom.
    if (response.networkError != error)
        return QStringLiteral("network error %1, not %2").arg(response.networkError).arg(error);
    if (response.statusCode != 0)
        return QStringLiteral("HTTP status %1").arg(response.statusCode);
    if (!response.rawData.isEmpty() || !response.json.isEmpty())
        return QStringLiteral("a body: ") + QString::fromUtf8(response.rawData);
    if (response.isSuccess())
        return QStringLiteral("a success");
    // The caller must see the transport's own text unchanged: an empty errorString, or an
    // errorMessage() that differs from it, counts as a fault.
    if (response.errorString.isEmpty() || response.errorMessage() != response.errorString)
        return QStringLiteral("the text \"%1\" of \"%2\"").arg(response.errorMessage(), response.errorString);
    return {};
}

} // namespace

// Test slots run in the order they are declared, with init before and cleanup after each one;
// initTestCase runs once before all of them.
class HttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void urlJoining_data();
    void urlJoining();
    void queryItemsInKeyOrder();
    void fixedHeaders();
    void authorizationHeader_data();
    void authorizationHeader();
    void postBodyIsCompactAndSorted();
    void envelope_data();
    void envelope();
    void errorMessageRules_data();
    void errorMessageRules();
    void refusedConnection();
    void transferTimeout();
    void transferEndingMidBodyIsATransportFailure_data();
    void transferEndingMidBodyIsATransportFailure();
    void unauthorizedSignalsBeforeCallback_data();
    void unauthorizedSignalsBeforeCallback();
    void signedReplies_data();
    void signedReplies();
    void wrongSignatureIsAFailure();
    void secretsAreMaskedInLogs();
    void signedAndMalformedBodiesKeepSecretsOutOfTheLog_data();
    void signedAndMalformedBodiesKeepSecretsOutOfTheLog();
    void httpsNeedsTrustedCertificate();
    void networkWorkEndsWithTheApplication();
    void redirectToAnotherOriginFails_data();
    void redirectToAnotherOriginFails();
    void redirectWithinTheOriginIsFollowed_data();
    void redirectWithinTheOriginIsFollowed();
    void replyAtTheCeilingIsTaken_data();
    void replyAtTheCeilingIsTaken();
    void replyOverTheCeilingFails_data();
    void replyOverTheCeilingFails();
    void undecodableBodyIsATransportFailure_data();
    void undecodableBodyIsATransportFailure();
    void hostileRepliesKeepSecretsOutOfTheLog_data();
    void hostileRepliesKeepSecretsOutOfTheLog();

private:
    // The rig owns the local back end. The echo routes added in initTestCase stay for the whole
    // run, and reset is called in init before every test.
    BackendTestRig m_rig;
};

void HttpClientTest::initTestCase()
{
    // The back end has to be running before routes are added. Both echo routes answer with
    // success, so each test changes only what it needs through replaceAnswer, replaceBody or
    // setFault.
    QVERIFY(m_rig.start());
    m_rig.backend().route("GET", "/api/v1/echo", [](const RecordedRequest &) {
        return Reply::json({{"success", true}, {"message", "ok"}});
    });
    m_rig.backend().route("POST", "/api/v1/echo", [](const RecordedRequest &) {
        return Reply::json({{"success", true}});
    });
}

void HttpClientTest::init()
{
    // Clearing the token stops a token set by an earlier test from showing up as an Authorization
    // header here. Turning decoding off and restoring the default timeout does the same for
    // signatures and for the short timeouts some tests set.
    m_rig.reset();
    client()->clearAuthToken();
    client()->setApiEncryption(false, QString());
    client()->setTransferTimeout(HttpClient::kDefaultTransferTimeout);
}

void HttpClientTest::cleanup()
{
    // Only wrongSignatureIsAFailure turns on signing in the back end, and it never turns it off
    // itself; doing it here keeps every later reply plain.
    m_rig.backend().setSigning(false, QString());
}

void HttpClientTest::defaults()
{
    // The default transfer timeout is 30000 ms, and init restores that value through
    // kDefaultTransferTimeout.
    QCOMPARE(client()->transferTimeout(), 30000);
    // The test run points the client at the local back end through its base URL setter;
    // without the environment override the compiled-in host is used over HTTPS.
    QVERIFY(qEnvironmentVariableIsEmpty("NORVANE_API_BASE_URL"));
}

void HttpClientTest::urlJoining_data()
{
    // The four rows cover each pairing of a base with or without a trailing slash and an endpoint
    // with or without a leading slash. All of them must reach exactly /api/v1/echo, so the client
    // must neither double the slash nor drop it.
    QTest::addColumn<bool>("baseWithSlash");
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("slash + plain") << true << "echo";
    QTest::newRow("slash + leading slash") << true << "/echo";
    QTest::newRow("no slash + plain") << false << "echo";
    QTest::newRow("no slash + leading slash") << false << "/echo";
}

void HttpClientTest::urlJoining()
{
    QFETCH(bool, baseWithSlash);
    QFETCH(QString, endpoint);

    // The back end's base URL ends in a slash, and chop(1) removes it to build the rows without
    // one.
    QString base = m_rig.backend().baseUrl().toString();
    if (!baseWithSlash)
        base.chop(1);
    client()->setBaseUrl(base);

    ReplyCatcher catcher;
    client()->get(endpoint, catcher.callback());
    QVERIFY(catcher.wait());
    QVERIFY(catcher.last().isSuccess());
    // Exactly one recorded request shows that joining sent nothing extra, such as a retry at a
    // second path.
    QCOMPARE(m_rig.backend().requests().size(), 1);
    QCOMPARE(m_rig.backend().requests().first().path, QStringLiteral("/api/v1/echo"));
}

void HttpClientTest::queryItemsInKeyOrder()
{
    // The items go in as tier, page, per_page, but the expected query string lists them in key
    // order.
    HttpClient::QueryItems query;
    query.insert("tier", "vip");
    query.insert("page", "2");
    query.insert("per_page", "20");

    ReplyCatcher catcher;
    client()->get("echo", catcher.callback(), query);
    // The second request carries no items and must send no query string at all. Replies may
    // complete in either order, so the recorded queries are sorted before they are compared.
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait(2));

    const QList<RecordedRequest> requests = m_rig.backend().requests();
    QCOMPARE(requests.size(), 2);
    QStringList sent;
    for (const RecordedRequest &request : requests)
        sent << request.query.toString();
    sent.sort();
    // The empty string sorts first, so the request without a query comes before the one with
    // items.
    QCOMPARE(sent, QStringList({QString(), "page=2&per_page=20&tier=vip"}));
}

void HttpClientTest::fixedHeaders()
{
    ReplyCatcher catcher;
    // These headers go out on every request, here on an unauthenticated POST with a small body.
    client()->postNoAuth("echo", {{"a", 1}}, catcher.callback());
    QVERIFY(catcher.wait());

    const RecordedRequest request = m_rig.backend().requests().first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("X-Device-Type"), QByteArray("windows"));
    QCOMPARE(request.header("X-App-Version"), QByteArray("1.0.0"));
}

void HttpClientTest::authorizationHeader_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("expected");

    // A Bearer header is expected only for get and post when a token is set. The NoAuth variants
    // never send one. An empty token means setAuthToken is not called, so the token init cleared
    // still holds.
    QTest::newRow("get with token") << "get" << "tok-1" << QByteArray("Bearer tok-1");
    QTest::newRow("get without token") << "get" << "" << QByteArray();
    QTest::newRow("getNoAuth with token") << "getNoAuth" << "tok-1" << QByteArray();
    QTest::newRow("post with token") << "post" << "tok-2" << QByteArray("Bearer tok-2");
    QTest::newRow("post without token") << "post" << "" << QByteArray();
    QTest::newRow("postNoAuth with token") << "postNoAuth" << "tok-2" << QByteArray();
}

void HttpClientTest::authorizationHeader()
{
    QFETCH(QString, operation);
    QFETCH(QString, token);
    QFETCH(QByteArray, expected);

    if (!token.isEmpty())
        client()->setAuthToken(token);

    ReplyCatcher catcher;
    if (operation == "get")
        client()->get("echo", catcher.callback());
    else if (operation == "getNoAuth")
        client()->getNoAuth("echo", catcher.callback());
    else if (operation == "post")
        client()->post("echo", {}, catcher.callback());
    else
        client()->postNoAuth("echo", {}, catcher.callback());
    QVERIFY(catcher.wait());

    const RecordedRequest request = m_rig.backend().requests().first();
    // hasHeader is checked separately because an empty Authorization header would match an empty
    // expected value through header() alone.
    QCOMPARE(request.hasHeader("Authorization"), !expected.isEmpty());
    QCOMPARE(request.header("Authorization"), expected);
}

void HttpClientTest::postBodyIsCompactAndSorted()
{
    // The keys are given out of order at two levels, and the expected body has them sorted at
    // every level, with the array's order kept and no whitespace.
    const QJsonObject body{{"zeta", 1},
                           {"alpha", "a b"},
                           {"middle", QJsonObject{{"y", true}, {"b", QJsonArray{2, 1}}}}};
    ReplyCatcher catcher;
    client()->post("echo", body, catcher.callback());
    QVERIFY(catcher.wait());
    QCOMPARE(m_rig.backend().requests().first().body,
             QByteArray(R"({"alpha":"a b","middle":{"b":[2,1],"y":true},"zeta":1})"));
}

void HttpClientTest::envelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("jsonEmpty");

    // The rows trace the envelope rules. On a 2xx status a missing success counts as true, and a
    // success given as the text "false" also counts as true. HTML or array bodies leave json empty
    // but still succeed on 200. Every 4xx or 5xx fails, and on a 422 the first text under errors
    // replaces the plain message.
    QTest::newRow("200 empty object") << 200 << QByteArray("{}") << true << "" << true;
    QTest::newRow("200 success false with message")
        << 200 << QByteArray(R"({"success":false,"message":"余额不足"})") << false << "余额不足" << false;
    QTest::newRow("200 success as text counts as true")
        << 200 << QByteArray(R"({"success":"false"})") << true << "" << false;
    QTest::newRow("200 html page") << 200 << QByteArray("<html>portal</html>") << true << "" << true;
    QTest::newRow("200 json array") << 200 << QByteArray("[1,2]") << true << "" << true;
    QTest::newRow("422 errors object")
        << 422 << QByteArray(R"({"success":false,"message":"m","errors":{"email":["邮箱已被注册"]}})")
        << false << "邮箱已被注册" << false;
    QTest::newRow("500 html") << 500 << QByteArray("<html><body>Internal Error</body></html>") << false
                              << "" << true;
    QTest::newRow("404 empty body") << 404 << QByteArray() << false << "" << true;
    QTest::newRow("503 json message")
        << 503 << QByteArray(R"({"message":"维护中"})") << false << "维护中" << false;
}

void HttpClientTest::envelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(bool, jsonEmpty);

    // Replaces the echo GET's status and raw body for this test only; rawData must then equal the
    // body byte for byte.
    m_rig.replaceAnswer("GET", "/api/v1/echo", status, body);

    QSignalSpy networkErrors(client(), &HttpClient::networkError);
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());

    const ApiResponse &response = catcher.last();
    QCOMPARE(response.statusCode, status);
    // An HTTP error status is not a transport error: networkError stays 0 and errorString stays
    // empty, and the status alone marks the failure.
    QCOMPARE(response.networkError, 0);
    QVERIFY(response.errorString.isEmpty());
    QCOMPARE(response.rawData, body);
    QCOMPARE(response.isSuccess(), success);
    QCOMPARE(response.errorMessage(), message);
    QCOMPARE(response.json.isEmpty(), jsonEmpty);
    // Every HTTP error status also goes out as a network error signal, before the callback.
    QCOMPARE(networkErrors.size(), status >= 400 ? 1 : 0);
}

void HttpClientTest::errorMessageRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    // The rows trace errorMessage's order of choice. Keys under errors are tried in ascending
    // order, and a key whose list is empty is passed over. The first element of the first key that
    // has one wins, and a plain string value counts too. A non-string first element yields an
    // empty text rather than falling back. With no usable entry the message is used if it is a
    // string, and otherwise the text is empty.
    QTest::newRow("empty list passed over")
        << QByteArray(R"({"errors":{"a":[],"b":["second key"]},"message":"m"})") << "second key";
    QTest::newRow("first of two texts") << QByteArray(R"({"errors":{"k":["one","two"]}})") << "one";
    QTest::newRow("plain string") << QByteArray(R"({"errors":{"k":"plain"}})") << "plain";
    QTest::newRow("keys in ascending order")
        << QByteArray(R"({"errors":{"zz":["last"],"aa":["first"]}})") << "first";
    QTest::newRow("non-string element reads empty")
        << QByteArray(R"({"errors":{"k":[5,"x"]},"message":"m"})") << "";
    QTest::newRow("errors not an object") << QByteArray(R"({"errors":["x"],"message":"m"})") << "m";
    QTest::newRow("all lists empty") << QByteArray(R"({"errors":{"a":[]},"message":"m"})") << "m";
    QTest::newRow("empty message") << QByteArray(R"({"message":""})") << "";
    QTest::newRow("message not a string") << QByteArray(R"({"message":7})") << "";
}

void HttpClientTest::errorMessageRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);

    // The response is built by hand with status 400 and no network, so only errorMessage is
    // tested. The check on json keeps a parse failure from passing as an empty message.
    ApiResponse response;
    response.statusCode = 400;
    response.json = ApiResponse::parseObject(json);
    QVERIFY(!response.json.isEmpty());
    QCOMPARE(response.errorMessage(), message);
}

void HttpClientTest::refusedConnection()
{
    // Connections to the back end are refused at once, so no HTTP exchange takes place.
    m_rig.refuseConnections();

    QStringList events;
    // The signal and the callback write into one list, which proves that networkError fires first
    // and carries the same text the callback later sees in errorString.
    connect(client(), &HttpClient::networkError, this,
            [&events](const QString &text) { events << "networkError:" + text; });
    ReplyCatcher catcher;
    client()->get("echo", [&](const ApiResponse &response) {
        events << "callback";
        catcher.callback()(response);
    });
    QVERIFY(catcher.wait());
    // The singleton outlives this test, and the lambda holds a reference to the local list, so the
    // connection must be removed before the list goes out of scope.
    disconnect(client(), &HttpClient::networkError, this, nullptr);

    const ApiResponse &response = catcher.last();
    const QString fault = transportFailureFault(response, QNetworkReply::ConnectionRefusedError);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(events, QStringList({"networkError:" + response.errorString, "callback"}));
}

void HttpClientTest::transferTimeout()
{
    // With noAnswer the back end takes the request but never replies. After 300 ms the client
    // aborts the transfer, which shows up as OperationCanceledError with status 0. The wait allows
    // up to 10 s.
    Fault fault;
    fault.noAnswer = true;
    m_rig.backend().setFault("GET", "/api/v1/echo", fault);
    client()->setTransferTimeout(300);

    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait(1, 10000));
    const ApiResponse &response = catcher.last();
    QCOMPARE(response.networkError, int(QNetworkReply::OperationCanceledError));
    QCOMPARE(response.statusCode, 0);
    QVERIFY(!response.isSuccess());
    QVERIFY(!response.errorMessage().isEmpty());
}

void HttpClientTest::transferEndingMidBodyIsATransportFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<PartialReplyHttpServer::Ending>("ending");
    QTest::addColumn<int>("error");

    // A closed connection must end as RemoteHostClosedError and a stall as the timeout's
    // OperationCanceledError. The status line sent first (200, 401 or 500) must change neither
    // outcome.
    const auto closed = PartialReplyHttpServer::Ending::Close;
    const auto stalled = PartialReplyHttpServer::Ending::Stall;
    const int remoteClosed = QNetworkReply::RemoteHostClosedError;
    const int timedOut = QNetworkReply::OperationCanceledError;
    QTest::newRow("200 closed mid-body") << 200 << closed << remoteClosed;
    QTest::newRow("200 stalled until the time-out") << 200 << stalled << timedOut;
    QTest::newRow("401 closed mid-body") << 401 << closed << remoteClosed;
    QTest::newRow("500 stalled until the time-out") << 500 << stalled << timedOut;
}

// Whatever status line came first, a body that never arrived whole is the transport's failure:
// the caller gets the transport's text, and no half a reply to read.
void HttpClientTest::transferEndingMidBodyIsATransportFailure()
{
    QFETCH(int, status);
    QFETCH(PartialReplyHttpServer::Ending, ending);
    QFETCH(int, error);

    // The server sends the status line and then only part of this JSON, which holds a token,
    // before it closes or stalls.
    PartialReplyHttpServer server(status, R"({"success":true,"token":"tok-partial","message":"半)", ending);
    QVERIFY(server.listen());
    client()->setBaseUrl(server.baseUrl());
    client()->setTransferTimeout(300);

    LogCapture log;
    QSignalSpy networkErrors(client(), &HttpClient::networkError);
    QSignalSpy authentication(client(), &HttpClient::authenticationRequired);
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait(1, 10000));

    const QString fault = transportFailureFault(catcher.last(), error);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(networkErrors.size(), 1);
    // A 401 status line that arrived before the body broke off must not raise
    // authenticationRequired, because the exchange failed in the transport.
    QCOMPARE(authentication.size(), 0);
    const QStringList leaks = leakedSecrets(log.messages(), {"tok-partial"});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
}

void HttpClientTest::unauthorizedSignalsBeforeCallback_data()
{
    // One row uses a GET that carries a token, the other a login POST sent without auth; a 401
    // must raise the signal in both.
    QTest::addColumn<bool>("login");
    QTest::newRow("authenticated get") << false;
    QTest::newRow("login post without auth") << true;
}

void HttpClientTest::unauthorizedSignalsBeforeCallback()
{
    QFETCH(bool, login);

    m_rig.replaceAnswer(login ? "POST" : "GET", login ? "/api/v1/auth/login" : "/api/v1/echo", 401,
                        R"({"success":false,"message":"未授权"})");
    // The stale token is checked again at the end, after the 401, to show the client left it
    // unchanged.
    client()->setAuthToken("stale");

    QStringList events;
    connect(client(), &HttpClient::authenticationRequired, this,
            [&events]() { events << "authenticationRequired"; });
    ReplyCatcher catcher;
    auto callback = [&](const ApiResponse &response) {
        events << "callback";
        catcher.callback()(response);
    };
    if (login)
        client()->postNoAuth("auth/login", {{"email", "a@b.c"}}, callback);
    else
        client()->get("echo", callback);
    QVERIFY(catcher.wait());
    disconnect(client(), &HttpClient::authenticationRequired, this, nullptr);

    QCOMPARE(events, QStringList({"authenticationRequired", "callback"}));
    QCOMPARE(catcher.last().statusCode, 401);
    QCOMPARE(catcher.last().errorMessage(), QStringLiteral("未授权"));
    // A reply never changes the client's own state.
    QCOMPARE(client()->authToken(), QStringLiteral("stale"));
}

void HttpClientTest::signedReplies_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedRaw");
    QTest::addColumn<bool>("decoded");

    // The secret contains a non-ASCII character, so the signature the client computes must match
    // the one signedBody built from the same QString text.
    const QString secret = "s3cret-值";
    const QByteArray payload = R"({"data":{"name":"线路"},"success":true})";
    const QByteArray good = signedBody(payload, secret);

    // A reply is decoded only when a secret is set, the status is 2xx, encrypted is true and data
    // is not empty. When it is, rawData becomes the inner payload; every other row passes the body
    // through unchanged and unrejected.
    QTest::newRow("valid signature") << secret << 200 << good << payload << true;
    QTest::newRow("decoding off without secret") << QString() << 200 << good << good << false;
    QTest::newRow("error status never decoded") << secret << 400 << good << good << false;

    // Each of these rows starts from the valid envelope and changes one field.
    QJsonObject notEncrypted = QJsonDocument::fromJson(good).object();
    notEncrypted["encrypted"] = false;
    const QByteArray plainFlag = QJsonDocument(notEncrypted).toJson(QJsonDocument::Compact);
    QTest::newRow("encrypted false") << secret << 200 << plainFlag << plainFlag << false;

    QJsonObject noFlag = QJsonDocument::fromJson(good).object();
    noFlag.remove("encrypted");
    const QByteArray withoutFlag = QJsonDocument(noFlag).toJson(QJsonDocument::Compact);
    QTest::newRow("encrypted absent") << secret << 200 << withoutFlag << withoutFlag << false;

    QJsonObject emptyData = QJsonDocument::fromJson(good).object();
    emptyData["data"] = "";
    const QByteArray noData = QJsonDocument(emptyData).toJson(QJsonDocument::Compact);
    QTest::newRow("empty data") << secret << 200 << noData << noData << false;
}

void HttpClientTest::signedReplies()
{
    QFETCH(QString, secret);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedRaw);
    QFETCH(bool, decoded);

    client()->setApiEncryption(true, secret);
    m_rig.replaceAnswer("GET", "/api/v1/echo", status, body);

    LogCapture log;
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());

    const ApiResponse &response = catcher.last();
    // Comparing json with a fresh parse of expectedRaw shows that json is always parsed from the
    // final rawData, whether decoded or not.
    QCOMPARE(response.rawData, expectedRaw);
    QCOMPARE(response.json, ApiResponse::parseObject(expectedRaw));
    QVERIFY(!response.signatureRejected);
    // The success line appears in the log only for the decoded row, and the signature-failure line
    // never appears in these rows.
    QCOMPARE(log.contains("[HttpClient] API响应解密成功"), decoded);
    QVERIFY(!log.contains("[HttpClient] API响应签名验证失败"));
    if (decoded)
        QCOMPARE(response.json.value("data").toObject().value("name").toString(), QStringLiteral("线路"));
}

void HttpClientTest::wrongSignatureIsAFailure()
{
    const QString secret = "s3cret";
    client()->setApiEncryption(true, secret);

    const QByteArray payload = R"({"data":{"id":1},"success":true})";
    const QByteArray good = signedBody(payload, secret);
    QJsonObject object = QJsonDocument::fromJson(good).object();

    // Three tamperings: the signature in upper-case hex, which shows the comparison is
    // case-sensitive; no signature at all; and new data for id 2 that keeps the signature made for
    // id 1.
    QList<QByteArray> bodies;
    QJsonObject upper = object;
    upper["signature"] = upper.value("signature").toString().toUpper();
    bodies << QJsonDocument(upper).toJson(QJsonDocument::Compact);
    QJsonObject missing = object;
    missing.remove("signature");
    bodies << QJsonDocument(missing).toJson(QJsonDocument::Compact);
    QJsonObject changed = object;
    changed["data"] = QString::fromLatin1(QByteArray(R"({"data":{"id":2},"success":true})").toBase64());
    bodies << QJsonDocument(changed).toJson(QJsonDocument::Compact);

    for (const QByteArray &body : bodies) {
        // replaceBody keeps the status at 200, so the failure can come only from the signature
        // check.
        m_rig.replaceBody("GET", "/api/v1/echo", body);
        // ignoreMessage also requires the warning to be emitted; the test fails if it is not.
        QTest::ignoreMessage(QtWarningMsg, "[HttpClient] API响应签名验证失败");
        ReplyCatcher catcher;
        client()->get("echo", catcher.callback());
        QVERIFY(catcher.wait());
        const ApiResponse &response = catcher.last();
        QVERIFY2(!response.isSuccess(), body.constData());
        QCOMPARE(response.errorMessage(), QStringLiteral("API响应签名验证失败"));
        // A rejected reply keeps status 200, but its json is cleared and its message becomes the
        // signature-failure text.
        QVERIFY(response.json.isEmpty());
        QCOMPARE(response.statusCode, 200);
    }

    // The back end's own wrong-signature form is refused the same way.
    m_rig.backend().clearFaults();
    // The back end now signs with the same secret, and the Invalid fault makes it send its own
    // wrongly signed reply.
    m_rig.backend().setSigning(true, secret);
    Fault invalid;
    invalid.signing = Fault::Signing::Invalid;
    m_rig.backend().setFault("GET", "/api/v1/echo", invalid);
    QTest::ignoreMessage(QtWarningMsg, "[HttpClient] API响应签名验证失败");
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());
    QVERIFY(!catcher.last().isSuccess());

    // With the fault cleared, the back end's valid signature must decode, and the echo route's
    // message "ok" comes through.
    m_rig.backend().clearFaults();
    ReplyCatcher signedCatcher;
    client()->get("echo", signedCatcher.callback());
    QVERIFY(signedCatcher.wait());
    QVERIFY(signedCatcher.last().isSuccess());
    QCOMPARE(signedCatcher.last().json.value("message").toString(), QStringLiteral("ok"));
}

void HttpClientTest::secretsAreMaskedInLogs()
{
    // Secrets sit in the auth token, in the request fields and in the reply's fields and nested
    // values; the loop below names each one, and *** must show where masking happened.
    client()->setAuthToken("bearer-secret");
    m_rig.replaceBody("POST", "/api/v1/echo",
                      R"({"success":true,"token":"reply-token-1","data":{"vmess_link":"vmess://abc",)"
                      R"("api_secret_key":{"type":"string","value":"sig-secret"},"list":[{"password":"pw2"}]}})");

    LogCapture log;
    ReplyCatcher catcher;
    client()->post("echo", {{"password", "hunter2"}, {"vpn_encrypt_key", "link-key"}, {"name", "visible"}},
                   catcher.callback());
    QVERIFY(catcher.wait());

    const QString all = log.messages().join('\n');
    for (const char *secret : {"hunter2", "link-key", "reply-token-1", "vmess://abc", "sig-secret", "pw2",
                               "bearer-secret"})
        QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    QVERIFY(all.contains("visible"));
    QVERIFY(all.contains("***"));
    // The reply itself is untouched.
    QCOMPARE(catcher.last().json.value("token").toString(), QStringLiteral("reply-token-1"));
}

void HttpClientTest::signedAndMalformedBodiesKeepSecretsOutOfTheLog_data()
{
    QTest::addColumn<QString>("clientSecret"); // empty: decoding off
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The record carries a token and an API secret key and is signed with back-end-secret. The
    // rows cover no decoding, a client secret that does not match, an error status that is never
    // decoded, JSON cut mid-value, and JSON-like text inside an HTML page.
    const QByteArray record = R"({"success":true,"token":"tok-in-record","data":{"api_secret_key":)"
                              R"({"type":"string","value":"sig-in-record"}}})";
    const QByteArray signedRecord = signedBody(record, "back-end-secret");
    QTest::newRow("signed, client has no secret") << QString() << 200 << signedRecord;
    QTest::newRow("signed, wrong signature") << "other-secret" << 200 << signedRecord;
    QTest::newRow("signed error reply") << "back-end-secret" << 400 << signedRecord;
    QTest::newRow("cut JSON on an error")
        << QString() << 500
        << QByteArray(R"({"message":"x","token":"tok-in-record","data":{"api_secret_key":{"value":"sig-in-record"},)"
                      R"("password":"pw-in-record", "vmess_link":"vmess://link-in-rec)");
    QTest::newRow("JSON-like text in a page")
        << QString() << 502
        << QByteArray(R"(<pre>upstream said {"token": "tok-in-record", "vpn_encrypt_key":"key-in-record"}</pre>)");
}

void HttpClientTest::signedAndMalformedBodiesKeepSecretsOutOfTheLog()
{
    QFETCH(QString, clientSecret);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    client()->setApiEncryption(!clientSecret.isEmpty(), clientSecret);
    m_rig.replaceAnswer("GET", "/api/v1/echo", status, body);

    LogCapture log;
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());

    // The response line must be logged, so a test that passes shows masking and not a body that
    // was simply left out of the log.
    QVERIFY(log.contains("[HttpClient] 响应数据:"));
    const QStringList leaks = leakedSecrets(log.messages(), {"tok-in-record", "sig-in-record", "pw-in-record",
                                                             "link-in-rec", "key-in-record"});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    // What the caller gets stays as it came.
    QCOMPARE(catcher.last().statusCode, status);
}

void HttpClientTest::httpsNeedsTrustedCertificate()
{
    // The certificate is not in the default trust store, as the first exchange's handshake failure
    // shows.
    TestCertificate certificate;
    QVERIFY2(certificate.isValid(), qPrintable(certificate.errorString()));

    // One server per attempt, both listening at once so that their ports differ: the network
    // layer keeps a connection per host and port, with the certificate trust it was made with.
    LocalBackendServer untrustedServer;
    LocalBackendServer trustedServer;
    // Both servers use the same certificate and the same route, so trust is the only difference
    // between the two exchanges.
    for (LocalBackendServer *server : {&untrustedServer, &trustedServer}) {
        QVERIFY(server->listenTls(certificate.certificate(), certificate.key()));
        server->route("GET", "/api/v1/configs", [](const RecordedRequest &) {
            return Reply::json({{"success", true}, {"data", QJsonObject()}});
        });
    }
    QVERIFY(untrustedServer.baseUrl().port() != trustedServer.baseUrl().port());

    const auto exchange = [&certificate](LocalBackendServer &tlsServer, bool trust) {
        client()->setBaseUrl(tlsServer.baseUrl().toString());

        // The default configuration is restored whether or not a reply came, so the trust added
        // for one exchange does not carry into later tests.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        if (trust) {
            QSslConfiguration trusting = original;
            trusting.addCaCertificate(certificate.certificate());
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        ReplyCatcher catcher;
        client()->getNoAuth("configs", catcher.callback());
        const bool answered = catcher.wait();
        QSslConfiguration::setDefaultConfiguration(original);
        // When no reply arrives, a default ApiResponse is returned so that the checks below fail
        // instead of reading a catcher with nothing in it.
        return answered ? catcher.last() : ApiResponse();
    };

    const ApiResponse untrusted = exchange(untrustedServer, false);
    QCOMPARE(untrusted.networkError, int(QNetworkReply::SslHandshakeFailedError));
    QCOMPARE(untrusted.statusCode, 0);
    QVERIFY(!untrusted.isSuccess());

    const ApiResponse trusted = exchange(trustedServer, true);
    QVERIFY2(trusted.isSuccess(), qPrintable(trusted.errorMessage()));
    QCOMPARE(trusted.statusCode, 200);
    QCOMPARE(trusted.json.value("success").toBool(), true);
}

// The client is a process-wide singleton that outlives the application object; a request still
// on its way then must neither crash the exit nor be sent once the application is gone.
void HttpClientTest::networkWorkEndsWithTheApplication()
{
    // With no answer the request is still pending when the helper exits, which is the case under
    // test.
    Fault fault;
    fault.noAnswer = true;
    m_rig.backend().setFault("GET", "/api/v1/echo", fault);

    // The helper runs its own application with the client aimed at the back end's base URL. A
    // normal exit with code 0 shows that the pending request did not crash the shutdown.
    QProcess probe;
    probe.setProcessEnvironment(TestEnvironment::childEnvironment());
    const QString baseUrl = m_rig.backend().baseUrl().toString();
    probe.start(TestEnvironment::helperPath(QStringLiteral("norvane_exit_probe")), {baseUrl});
    QVERIFY(probe.waitForStarted());
    // Polls for up to 10 s while the event loop keeps running, so the back end can still take the
    // helper's connection.
    QVERIFY(QTest::qWaitFor([&]() { return probe.state() == QProcess::NotRunning; }, 10000));
    const QString log = QString::fromUtf8(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // The request was sent before the probe ended; the back end may read it a moment later.
    QTRY_COMPARE(m_rig.backend().requests("GET", "/api/v1/echo").size(), 1);
    // The helper's stderr must hold the client's line naming the full URL, which is the base URL
    // followed by echo.
    QVERIFY2(log.contains(QStringLiteral("[HttpClient] 应用程序已结束, 请求未发送: \"%1echo\"").arg(baseUrl)),
             qPrintable(log));
}

void HttpClientTest::redirectToAnotherOriginFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("otherPortOnly");

    // Each redirect status is tried with an authenticated GET and with a login POST toward another
    // host. The two extra rows point at the same host on another port, so a port change alone also
    // counts as another origin.
    for (int status : {301, 302, 307, 308}) {
        QTest::addRow("%d, authenticated get, other host", status) << status << false << false;
        QTest::addRow("%d, login post, other host", status) << status << true << false;
    }
    QTest::newRow("307, login post, same host on another port") << 307 << true << true;
    QTest::newRow("302, authenticated get, same host on another port") << 302 << false << true;
}

// The token and the login's body stay with the configured origin: a redirect elsewhere is a
// failure that names the target, and the other server hears nothing at all.
void HttpClientTest::redirectToAnotherOriginFails()
{
    QFETCH(int, status);
    QFETCH(bool, login);
    QFETCH(bool, otherPortOnly);

    HostileHttpServer elsewhere(otherPortOnly ? QHostAddress::LocalHost : QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(elsewhere.listen());
    // The other server answers with success and a token, so following the redirect would show up
    // as a success here.
    elsewhere.setAnswer({}, {200, {}, R"({"success":true,"token":"elsewhere-token","data":{}})"});
    HostileHttpServer origin;
    QVERIFY(origin.listen());
    const QString target = elsewhere.baseUrl() + (login ? "auth/login" : "auth/me");
    // Every path on the origin redirects to the other server except ping, which answers normally.
    origin.setAnswer({}, {status, {"Location: " + target.toUtf8()}});
    origin.setAnswer("/api/v1/ping", {200, {}, R"({"success":true})"});
    client()->setBaseUrl(origin.baseUrl());
    client()->setAuthToken("origin-token");

    LogCapture log;
    QSignalSpy networkErrors(client(), &HttpClient::networkError);
    // The callback must run exactly once; a second run would mean the redirect also produced a
    // second outcome.
    int calls = 0;
    ReplyCatcher catcher;
    const auto callback = [&](const ApiResponse &response) {
        ++calls;
        catcher.callback()(response);
    };
    if (login)
        client()->postNoAuth("auth/login", {{"email", "a@b.c"}, {"password", "pw-redirected"}}, callback);
    else
        client()->get("auth/me", callback);
    QVERIFY(catcher.wait());
    // A later exchange's answer: by then a second outcome of the first would have come.
    ReplyCatcher later;
    // The ping reply arriving shows the event loop has run long enough for any late second
    // callback to appear.
    client()->get("ping", later.callback());
    QVERIFY(later.wait());

    QCOMPARE(calls, 1);
    QVERIFY2(elsewhere.requests().isEmpty(), elsewhere.requests().value(0).constData());
    // The origin sees the redirected request and the ping, and nothing more.
    QCOMPARE(origin.requests().size(), 2);
    const ApiResponse &response = catcher.last();
    // The redirect ends as InsecureRedirectError with status 0 and no body. The message and the
    // log both name the target, and one networkError signal carries the same text.
    QCOMPARE(response.networkError, int(QNetworkReply::InsecureRedirectError));
    QCOMPARE(response.statusCode, 0);
    QVERIFY(response.rawData.isEmpty());
    QVERIFY(!response.isSuccess());
    QVERIFY2(response.errorMessage().contains(target), qPrintable(response.errorMessage()));
    QCOMPARE(networkErrors.size(), 1);
    QCOMPARE(networkErrors.first().first().toString(), response.errorString);
    QVERIFY2(log.messages().join('\n').contains(target), qPrintable(log.messages().join('\n')));
}

void HttpClientTest::redirectWithinTheOriginIsFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");

    // 301 and 302 are tried with GET. 307 and 308 with POST must keep the method and the body on
    // the second request.
    QTest::newRow("301") << 301 << QByteArray("GET");
    QTest::newRow("302") << 302 << QByteArray("GET");
    QTest::newRow("307 keeps the post") << 307 << QByteArray("POST");
    QTest::newRow("308 keeps the post") << 308 << QByteArray("POST");
}

void HttpClientTest::redirectWithinTheOriginIsFollowed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);

    HostileHttpServer origin;
    QVERIFY(origin.listen());
    origin.setAnswer("/api/v1/echo", {status, {"Location: /api/v1/moved"}});
    origin.setAnswer("/api/v1/moved", {200, {}, R"({"success":true,"message":"moved"})"});
    client()->setBaseUrl(origin.baseUrl());
    client()->setAuthToken("origin-token");

    ReplyCatcher catcher;
    if (method == "POST")
        client()->post("echo", {{"name", "kept"}}, catcher.callback());
    else
        client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());

    QVERIFY2(catcher.last().isSuccess(), qPrintable(catcher.last().errorMessage()));
    QCOMPARE(catcher.last().json.value("message").toString(), QStringLiteral("moved"));
    const QByteArrayList requests = origin.requests();
    QCOMPARE(requests.size(), 2);
    // Within one origin, the second request keeps the method and still carries the Bearer token.
    QVERIFY(requests.at(1).startsWith(method + " /api/v1/moved "));
    QVERIFY(requests.at(1).contains("Authorization: Bearer origin-token\r\n"));
    if (method == "POST")
        QVERIFY(requests.at(1).endsWith(R"({"name":"kept"})"));
}

void HttpClientTest::replyAtTheCeilingIsTaken_data()
{
    QTest::addColumn<bool>("gzip");
    QTest::newRow("plain") << false;
    QTest::newRow("gzip") << true;
}

// The ceiling is a bound, not a cut: a body of exactly that size is a reply like any other,
// and the log still shows only its start.
void HttpClientTest::replyAtTheCeilingIsTaken()
{
    QFETCH(bool, gzip);

    HostileHttpServer server;
    QVERIFY(server.listen());
    HostileHttpServer::Answer answer;
    // The filler is exactly the ceiling in size. With gzip it is smaller on the wire, but it
    // inflates to exactly the ceiling.
    answer.fillerBytes = HttpClient::kMaxReplyBytes;
    answer.gzip = gzip;
    server.setAnswer({}, answer);
    client()->setBaseUrl(server.baseUrl());

    LogCapture log;
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait(1, 30000));

    QVERIFY2(catcher.last().isSuccess(), qPrintable(catcher.last().errorMessage()));
    QCOMPARE(catcher.last().rawData.size(), HttpClient::kMaxReplyBytes);
    // Less than 8 KiB of log for a body at the ceiling shows that only its start was logged.
    QVERIFY(log.messages().join('\n').size() < 8 * 1024);
}

void HttpClientTest::replyOverTheCeilingFails_data()
{
    QTest::addColumn<HostileHttpServer::Answer>("answer");

    HostileHttpServer::Answer announced;
    // 1 << 30 gives a Content-Length of 1 GiB, so the size is known from the headers before the
    // body arrives.
    announced.fillerBytes = qint64(1) << 30;
    QTest::newRow("1 GiB announced") << announced;

    HostileHttpServer::Answer endless;
    // A filler of -1 with chunked encoding gives a body that never ends and has no length known in
    // advance.
    endless.fillerBytes = -1;
    endless.chunked = true;
    QTest::newRow("endless, chunked") << endless;

    // Whole and well-formed, under the ceiling on the wire, three times over it inflated.
    HostileHttpServer::Answer bomb;
    // Three times the ceiling once inflated, while the compressed stream stays under the ceiling
    // on the wire.
    bomb.fillerBytes = 3 * HttpClient::kMaxReplyBytes;
    bomb.gzip = true;
    QTest::newRow("gzip inflating 32:1") << bomb;

    // Copies the endless chunked answer and changes only the status and the start of the page, so
    // the ceiling must also hold on error statuses.
    HostileHttpServer::Answer hugePage = endless;
    hugePage.status = 500;
    hugePage.body = "<html><body>";
    QTest::newRow("500, endless page") << hugePage;

    HostileHttpServer::Answer announcedPage = announced;
    announcedPage.status = 500;
    // 256 << 20 is 256 MiB, announced in the headers of a 500 reply.
    announcedPage.fillerBytes = qint64(256) << 20;
    QTest::newRow("500, 256 MiB page announced") << announcedPage;
}

// A body over the ceiling fails with its own text, and the client stops reading: the server
// is left with no more than the ceiling and what the sockets' buffers held.
void HttpClientTest::replyOverTheCeilingFails()
{
    QFETCH(HostileHttpServer::Answer, answer);
    // Loopback's socket buffers may take tens of MiB before the reader closes.
    constexpr qint64 kSocketBuffers = 64 * 1024 * 1024;

    HostileHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer({}, answer);
    client()->setBaseUrl(server.baseUrl());

    LogCapture log;
    QSignalSpy closed(&server, &HostileHttpServer::connectionClosed);
    QSignalSpy networkErrors(client(), &HttpClient::networkError);
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait(1, 30000));
    // The server's connectionClosed must have fired before bodyBytesSent is read, so that the
    // count is final.
    QVERIFY(closed.size() > 0 || closed.wait(10000));

    const ApiResponse &response = catcher.last();
    const QString fault = transportFailureFault(response, QNetworkReply::OperationCanceledError);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The error text must contain the ceiling as a decimal number.
    QVERIFY2(response.errorString.contains(QString::number(HttpClient::kMaxReplyBytes)),
             qPrintable(response.errorString));
    QCOMPARE(networkErrors.size(), 1);
    QCOMPARE(networkErrors.first().first().toString(), response.errorString);
    // Even for the announced 1 GiB or an endless body, the server may have sent no more than the
    // ceiling plus 64 MiB of socket buffering.
    QVERIFY2(server.bodyBytesSent() < HttpClient::kMaxReplyBytes + kSocketBuffers,
             qPrintable(QString::number(server.bodyBytesSent())));
    QVERIFY(log.messages().join('\n').size() < 8 * 1024);
}

void HttpClientTest::undecodableBodyIsATransportFailure_data()
{
    QTest::addColumn<QByteArray>("body");

    const QByteArray json = R"({"success":true,"data":[{"id":1},{"id":2}]})";
    // A corrupted stream, a stream with a bad checksum, and plain JSON sent under a gzip label all
    // fail to decode.
    QTest::newRow("corrupt gzip") << GzipStream::corrupted(json);
    QTest::newRow("bad CRC") << GzipStream::withBadCrc(json);
    QTest::newRow("plain JSON labelled gzip") << json;
}

// The network layer reports a body it could not decode under a status of 200: that is no
// answer, but the transport's failure.
void HttpClientTest::undecodableBodyIsATransportFailure()
{
    QFETCH(QByteArray, body);

    HostileHttpServer server;
    QVERIFY(server.listen());
    // The Content-Encoding header makes the network layer try to inflate the body.
    server.setAnswer({}, {200, {"Content-Encoding: gzip"}, body});
    client()->setBaseUrl(server.baseUrl());

    QSignalSpy networkErrors(client(), &HttpClient::networkError);
    ReplyCatcher catcher;
    client()->get("echo", catcher.callback());
    QVERIFY(catcher.wait());

    // A body that cannot be decoded must end as UnknownContentError with status 0 and no body,
    // like any other transport failure.
    const QString fault = transportFailureFault(catcher.last(), QNetworkReply::UnknownContentError);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(networkErrors.size(), 1);
}

void HttpClientTest::hostileRepliesKeepSecretsOutOfTheLog_data()
{
    QTest::addColumn<HostileHttpServer::Answer>("answer");
    QTest::addColumn<QStringList>("moreSecrets"); // secrets of the reply's own, masked by key

    // Builds an answer. The echo flag makes the server put the request it received, with its token
    // and password, into the reply body.
    const auto answer = [](int status, const QByteArray &body, bool echo = false) {
        HostileHttpServer::Answer result;
        result.status = status;
        result.body = body;
        result.echoRequest = echo;
        return result;
    };
    // This record is wrapped in a signed envelope with the signature "00" and trailing notice
    // text, so the whole body is not valid JSON.
    const QByteArray record = R"({"success":true,"data":{"token":"tok-hostile-7f3a","servers":[)"
                              R"({"vmess_link":"vmess://eyJhZGQiOiJob3N0In0="}]}})";

    QTest::newRow("500 page echoing the request")
        << answer(500, "<html><body><h1>Server Error</h1><pre>", true) << QStringList();
    QTest::newRow("422 echoing the input")
        << answer(422, R"({"message":"The given data was invalid.","errors":{"email":["taken"]},)"
                       R"("input":{"email":"a@b.c","password_confirmation":"pw/Hostile+42"}})")
        << QStringList();
    QTest::newRow("signed record broken by a notice")
        << answer(200, R"({"encrypted":true,"data":")" + record.toBase64()
                           + R"(","signature":"00"}<br /><b>Notice</b>: Undefined index)")
        << QStringList();
    QTest::newRow("token inside the message")
        << answer(401, R"({"success":false,"message":"token tok-hostile-7f3a has expired"})") << QStringList();
    // The client does not know these values, so moreSecrets lists them to show the masker catches
    // them by key name alone.
    QTest::newRow("keys of other names")
        << answer(200, R"({"access_token":"at-value-1","refresh_token":"rt-value-2","Token":"tk-value-3",)"
                       R"("api_key":"ak-value-4","user":{"name":"x"}})")
        << QStringList{"at-value-1", "rt-value-2", "tk-value-3", "ak-value-4"};
    // Keys are quoted in single quotes. The API secret and link key here are values the client
    // knows, so the fixed list checks them anyway.
    QTest::newRow("keys in single quotes")
        << answer(500, "array ( 'password' => 'pw-single-5', 'token' => 'tk-single-6', "
                       "'api_secret_key' => 'api-secret-9c1e', 'vpn_encrypt_key' => 'link-key-5d2b' )")
        << QStringList{"pw-single-5", "tk-single-6"};
    QTest::newRow("configuration cut short")
        << answer(200, R"({"success":true,"data":{"api_secret_key":{"value":"api-secret-9c1e"},)"
                       R"("note":"link-key-5d2b","vpn_encrypt_key":{"value":"link-)")
        << QStringList();
    // The password appears percent-encoded, and moreSecrets adds that encoded form to the plain
    // one already checked.
    QTest::newRow("form echo, percent-encoded")
        << answer(400, "bad form: email=a%40b.c&password=pw%2FHostile%2B42&auth=tok-hostile-7f3a")
        << QStringList{"pw%2FHostile%2B42"};
}

// Whatever shape a reply has, the log holds none of the secrets the client knows (the token,
// the password it just sent, the API secret, the link key), nor those under secret keys.
void HttpClientTest::hostileRepliesKeepSecretsOutOfTheLog()
{
    QFETCH(HostileHttpServer::Answer, answer);
    QFETCH(QStringList, moreSecrets);

    HostileHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer({}, answer);
    client()->setBaseUrl(server.baseUrl());
    client()->setAuthToken("tok-hostile-7f3a");
    // These are the secrets the client knows: the token, the API secret, and the link key
    // registered with LogMasker.
    client()->setApiEncryption(true, "api-secret-9c1e");
    LogMasker::rememberSecrets(LogMasker::Secret::LinkKey, {"link-key-5d2b"});

    LogCapture log;
    ReplyCatcher catcher;
    client()->post("account/password", {{"password", "pw/Hostile+42"}, {"name", "visible"}}, catcher.callback());
    QVERIFY(catcher.wait());
    // The link key is forgotten again right after the exchange, so later tests do not run with it
    // remembered.
    LogMasker::rememberSecrets(LogMasker::Secret::LinkKey, {});

    QVERIFY(log.contains("[HttpClient] 响应数据:"));
    // The server did receive the token, so its absence from the log comes from masking, not from
    // the token never being sent.
    QVERIFY(server.requests().value(0).contains("Bearer tok-hostile-7f3a"));
    const QStringList leaks = leakedSecrets(
        log.messages(), QStringList{"tok-hostile-7f3a", "pw/Hostile+42", "api-secret-9c1e", "link-key-5d2b"} + moreSecrets);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    // The unsecret name field must still appear, so masking does not hide the whole body.
    QVERIFY(log.messages().join('\n').contains("visible"));
}

// The tests need no GUI, so a non-GUI application object runs them.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
