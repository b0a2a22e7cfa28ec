/*
 * Tests the shared order-list service against a local recording backend. Each test seeds JSON
 * pages in m_pages, and the GET /api/v1/orders route serves them by the "page" query value. fetch
 * drives getOrders, waits for the completion, then waits briefly so a signal emitted after the
 * callback is also caught. m_events interleaves "callback" entries from Outcome with ordersUpdated
 * records, so tests can check that the callback comes before the signal. init wipes the rig,
 * token, pages, cache and events before every test, because the service is one instance shared by
 * all tests.
 */
#include "api/network/HttpClient.h"
#include "api/services/OrderService.h"
#include "support/BackendTestRig.h"
#include "support/GzipStream.h"
#include "support/HostileHttpServer.h"
#include "support/LogCapture.h"
#include "support/Outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Norvane::Api::Models::Order;
using Norvane::Api::Models::OrderListResponse;
using Norvane::Api::Models::PaginationMeta;
using Norvane::Api::Network::HttpClient;
using Norvane::Api::Services::OrderService;
using Norvane::LocalBackend::RecordedRequest;
using Norvane::LocalBackend::Reply;

namespace {

// Always the same instance, so cached orders and pagination carry over between tests unless init
// clears them.
OrderService *service()
{
    return OrderService::instance();
}

// Keeps order and duplicates, so comparisons also check append order and repeated pages.
QList<int> idsOf(const QList<Order> &orders)
{
    QList<int> ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

// Flattens pagination into a fixed order (currentPage, from, lastPage, perPage, to, total) so one
// list comparison checks all six figures.
QList<int> figures(const PaginationMeta &meta)
{
    return {meta.currentPage, meta.from, meta.lastPage, meta.perPage, meta.to, meta.total};
}

// Figures the service shows after clearCache or after a reply without "meta": page 1, from 0, last
// page 1, 20 per page, to 0, total 0.
const QList<int> kDefaultFigures{1, 0, 1, 20, 0, 0};

// A page of orders with the given ids; "meta" says it is page `page` of 3.
QJsonObject pageReply(int page, const QList<int> &ids)
{
    // Each id becomes an order whose order_number is "NO" plus the id, so 7 gives "NO7"; the null
    // paid_at leaves paidAt invalid.
    QJsonArray data;
    for (int id : ids)
        data << QJsonObject{{"id", id}, {"order_number", QStringLiteral("NO%1").arg(id)}, {"paid_at", QJsonValue::Null}};
    // Only current_page follows the argument, so a stored page 2 reads back as figures {2, 1, 3,
    // 20, 20, 55} whatever its ids.
    const QJsonObject meta{{"current_page", page}, {"from", 1}, {"last_page", 3},
                           {"per_page", 20},       {"to", 20},  {"total", 55}};
    const QJsonObject links{{"first", "f"}, {"last", "l"}, {"prev", QJsonValue::Null}, {"next", "n"}};
    return {{"success", true}, {"data", data}, {"meta", meta}, {"links", links}};
}

} // namespace

class OrderServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requests_data();
    void requests();
    void allOrdersIsOneRequestForTheFirstHundred();
    void pagesAppendAndPageOneReplaces();
    void laterPageFirstAppendsToEmptyCache();
    void replyWithoutMetaResetsFigures();
    void failures_data();
    void failures();
    void successWithoutDataArray_data();
    void successWithoutDataArray();
    void clearCacheResetsAndLogs();
    void undecodableReplyLeavesTheCache_data();
    void undecodableReplyLeavesTheCache();

private:
    // Requests one page and returns its completion; perPage defaults to 20, which matches the
    // seeded meta.
    Outcome<OrderListResponse> fetch(int page, int perPage = 20);

    BackendTestRig m_rig;
    // Replies keyed by requested page number; a key may hold a reply whose meta claims another
    // page.
    QHash<int, QJsonObject> m_pages;
    // Shared log: Outcome callbacks add "callback", and the ordersUpdated handler adds
    // "ordersUpdated:" plus ids.
    QStringList m_events;
};

void OrderServiceTest::initTestCase()
{
    QVERIFY(m_rig.start());
    // Any page not seeded gets pageReply(0, {}): success with no orders and current_page 0.
    m_rig.backend().route("GET", "/api/v1/orders", [this](const RecordedRequest &request) {
        return Reply::json(m_pages.value(request.query.queryItemValue("page").toInt(), pageReply(0, {})));
    });

    // Records each signal as its comma-joined ids, so orders 1, 2, 3 become "ordersUpdated:1,2,3".
    connect(service(), &OrderService::ordersUpdated, this, [this](const QList<Order> &orders) {
        QStringList ids;
        for (int id : idsOf(orders))
            ids << QString::number(id);
        m_events << "ordersUpdated:" + ids.join(',');
    });
}

void OrderServiceTest::init()
{
    m_rig.reset();
    // The requests test sets a token, so it is cleared here or the logged-out row would still send
    // Authorization.
    HttpClient::instance()->clearAuthToken();
    m_pages.clear();
    service()->clearCache();
    m_events.clear();
}

Outcome<OrderListResponse> OrderServiceTest::fetch(int page, int perPage)
{
    Outcome<OrderListResponse> outcome;
    service()->getOrders(page, perPage, outcome.callback(&m_events));
    // Only warns on timeout, so the test itself decides through outcome.calls whether a missing
    // completion fails.
    if (!outcome.wait())
        qWarning() << "no completion for page" << page;
    // The pause lets an ordersUpdated signal emitted after the callback reach m_events before the
    // test compares it.
    QTest::qWait(20);
    return outcome;
}

void OrderServiceTest::requests_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("query");

    QTest::newRow("page 2 of 15, logged in") << 2 << 15 << "tok-o" << "page=2&per_page=15";
    QTest::newRow("logged out") << 1 << 20 << "" << "page=1&per_page=20";
    // Zero page and per-page values are still sent as they are.
    QTest::newRow("zero values still sent") << 0 << 0 << "tok-o" << "page=0&per_page=0";
}

void OrderServiceTest::requests()
{
    QFETCH(int, page);
    QFETCH(int, perPage);
    QFETCH(QString, token);
    QFETCH(QString, query);

    if (!token.isEmpty())
        HttpClient::instance()->setAuthToken(token);
    const Outcome<OrderListResponse> outcome = fetch(page, perPage);
    QCOMPARE(outcome.calls, 1);

    const QList<RecordedRequest> requests = m_rig.backend().requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, QStringLiteral("/api/v1/orders"));
    QCOMPARE(requests.first().query.toString(), query);
    QCOMPARE(requests.first().header("Authorization"), token.isEmpty() ? QByteArray() : "Bearer " + token.toUtf8());
    // Logged out means no Authorization header at all, not an empty one.
    QCOMPARE(requests.first().hasHeader("Authorization"), !token.isEmpty());
}

void OrderServiceTest::allOrdersIsOneRequestForTheFirstHundred()
{
    m_pages.insert(1, pageReply(1, {11, 12}));
    m_pages.insert(2, pageReply(2, {13}));

    Outcome<QList<Order>> outcome;
    // getAllOrders asks for page 1 with per_page=100 and stops there, even though the reply
    // reports three pages.
    service()->getAllOrders(outcome.callback(&m_events));
    QVERIFY(outcome.wait());
    QTest::qWait(50);

    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.success);
    QCOMPARE(outcome.message, QStringLiteral("获取成功"));
    QCOMPARE(idsOf(outcome.result), QList<int>({11, 12}));
    QCOMPARE(m_rig.backend().requests().size(), 1); // "last_page" 3 brings no second request
    QCOMPARE(m_rig.backend().requests().first().query.toString(), QStringLiteral("page=1&per_page=100"));
    // The callback comes before the signal, and the signal carries only page 1's orders.
    QCOMPARE(m_events, QStringList({"callback", "ordersUpdated:11,12"}));
}

void OrderServiceTest::pagesAppendAndPageOneReplaces()
{
    m_pages.insert(1, pageReply(1, {1, 2, 3}));
    m_pages.insert(2, pageReply(2, {4, 5}));

    Outcome<OrderListResponse> first = fetch(1);
    QVERIFY(first.success);
    QCOMPARE(idsOf(first.result.orders), QList<int>({1, 2, 3}));
    QVERIFY(first.result.success);
    QCOMPARE(first.result.links.next, QStringLiteral("n"));
    QVERIFY(!first.result.orders.first().paidAt.isValid());

    const Outcome<OrderListResponse> second = fetch(2);
    // The cache grows, but the completion result holds only the fetched page.
    QCOMPARE(idsOf(second.result.orders), QList<int>({4, 5})); // the completion sees only its page
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({1, 2, 3, 4, 5}));
    // Pagination takes the latest page's meta: current page 2, other figures from the fixed meta.
    QCOMPARE(figures(service()->pagination()), QList<int>({2, 1, 3, 20, 20, 55}));

    // The requested page decides: a page-1 request replaces even if the reply claims page 2.
    m_pages.insert(1, pageReply(2, {1, 2, 3}));
    // Page 1 is requested but the reply says page 2; the cache is still replaced, not appended.
    fetch(1);
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({1, 2, 3}));

    QCOMPARE(m_events, QStringList({"callback", "ordersUpdated:1,2,3", "callback", "ordersUpdated:1,2,3,4,5",
                                    "callback", "ordersUpdated:1,2,3"}));
}

void OrderServiceTest::laterPageFirstAppendsToEmptyCache()
{
    m_pages.insert(1, pageReply(1, {1}));
    m_pages.insert(3, pageReply(3, {7, 8}));
    fetch(1);
    // The cache is emptied so the next fetch starts a later page with nothing before it.
    service()->clearCache();
    m_events.clear();

    fetch(3);
    fetch(3); // nothing checks pages for duplicates
    // Two page-3 fetches give 7, 8, 7, 8, and each append emits the whole cache.
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({7, 8, 7, 8}));
    QCOMPARE(m_events, QStringList({"callback", "ordersUpdated:7,8", "callback", "ordersUpdated:7,8,7,8"}));
}

void OrderServiceTest::replyWithoutMetaResetsFigures()
{
    m_pages.insert(1, pageReply(1, {1}));
    fetch(1);
    QCOMPARE(figures(service()->pagination()), QList<int>({1, 1, 3, 20, 20, 55}));

    // A successful reply with data but no meta: the orders are still appended, but the figures
    // fall back to defaults.
    m_pages.insert(2, {{"success", true}, {"data", QJsonArray{QJsonObject{{"id", 2}}}}});
    const Outcome<OrderListResponse> outcome = fetch(2);
    QVERIFY(outcome.success);
    QCOMPARE(figures(outcome.result.meta), kDefaultFigures);
    QCOMPARE(figures(service()->pagination()), kDefaultFigures);
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({1, 2}));
}

void OrderServiceTest::failures_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // A success-false reply carries its message and a data array, yet the cache must stay
    // unchanged.
    QTest::newRow("success false") << false << 200
                                   << QByteArray(R"({"success":false,"message":"查询失败","data":[{"id":9}]})")
                                   << "查询失败";
    QTest::newRow("http 401") << false << 401 << QByteArray(R"({"message":"Unauthenticated."})")
                              << "Unauthenticated.";
    // The message comes from the first error text in the "errors" object when there is no
    // "message".
    QTest::newRow("http 422 errors") << false << 422 << QByteArray(R"({"errors":{"per_page":["每页数量无效"]}})")
                                     << "每页数量无效";
    QTest::newRow("http 500 html") << false << 500 << QByteArray("<html/>") << "";
    // A refused connection has a transport message whose text isn't fixed, so failures() only
    // checks it is not empty.
    QTest::newRow("transport error") << true << 0 << QByteArray() << "";
}

void OrderServiceTest::failures()
{
    QFETCH(bool, refused);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    m_pages.insert(1, pageReply(1, {1, 2}));
    fetch(1);
    m_events.clear();
    // Later requests on this route now fail with this status and body, or with a refused
    // connection.
    m_rig.fail("GET", "/api/v1/orders", refused, status, body);

    const Outcome<OrderListResponse> outcome = fetch(1);
    QCOMPARE(outcome.calls, 1);
    QVERIFY(!outcome.success);
    if (refused)
        QVERIFY(!outcome.message.isEmpty());
    else
        QCOMPARE(outcome.message, message);
    QVERIFY(!outcome.result.success);
    QVERIFY(outcome.result.orders.isEmpty());
    // A failed result keeps the default figures and no orders.
    QCOMPARE(figures(outcome.result.meta), kDefaultFigures);
    QCOMPARE(m_events, QStringList({"callback"}));
    // Neither the cache nor pagination changes on failure, and no ordersUpdated is emitted.
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({1, 2}));
    QCOMPARE(figures(service()->pagination()), QList<int>({1, 1, 3, 20, 20, 55}));
}

void OrderServiceTest::successWithoutDataArray_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("cache");

    // On page 1 a body with no data array still counts as success and clears the cache; on page 2
    // it appends nothing, so 1, 2 stay.
    QTest::newRow("page 1, data object") << 1 << QByteArray(R"({"success":true,"data":{"id":5}})") << QList<int>{};
    QTest::newRow("page 1, array body") << 1 << QByteArray("[1]") << QList<int>{};
    QTest::newRow("page 2, not json") << 2 << QByteArray("done") << QList<int>{1, 2};
}

void OrderServiceTest::successWithoutDataArray()
{
    QFETCH(int, page);
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, cache);

    m_pages.insert(1, pageReply(1, {1, 2}));
    fetch(1);
    m_events.clear();
    m_rig.replaceBody("GET", "/api/v1/orders", body);

    const Outcome<OrderListResponse> outcome = fetch(page);
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.success);
    QCOMPARE(outcome.message, QStringLiteral("获取成功"));
    QVERIFY(outcome.result.orders.isEmpty());
    QCOMPARE(idsOf(service()->cachedOrders()), cache);
    // Figures reset to defaults in every row, even where the cached orders remain.
    QCOMPARE(figures(service()->pagination()), kDefaultFigures);
    // The second event is the signal; only the count is checked because its ids differ by row.
    QCOMPARE(m_events.size(), 2);
    QCOMPARE(m_events.first(), QStringLiteral("callback"));
}

void OrderServiceTest::clearCacheResetsAndLogs()
{
    m_pages.insert(2, pageReply(2, {4}));
    fetch(2);
    QCOMPARE(figures(service()->pagination()), QList<int>({2, 1, 3, 20, 20, 55}));
    m_events.clear();

    // Captures log output while clearCache runs so its message can be checked.
    LogCapture log;
    service()->clearCache();
    QVERIFY(service()->cachedOrders().isEmpty());
    QCOMPARE(figures(service()->pagination()), kDefaultFigures);
    QVERIFY(log.contains("[OrderService] 订单缓存已清除"));
    // Clearing the cache emits no ordersUpdated.
    QVERIFY(m_events.isEmpty());
}

void OrderServiceTest::undecodableReplyLeavesTheCache_data()
{
    QTest::addColumn<QByteArray>("body");

    // The same page is sent three ways; each one should fail to decode.
    const QByteArray page = QJsonDocument(pageReply(1, {7, 8})).toJson(QJsonDocument::Compact);
    QTest::newRow("corrupt gzip") << GzipStream::corrupted(page);
    QTest::newRow("bad CRC") << GzipStream::withBadCrc(page);
    // Uncompressed JSON sent with a gzip Content-Encoding header.
    QTest::newRow("plain JSON labelled gzip") << page;
}

// A body the network layer could not decode is a failure, not an empty list of orders.
void OrderServiceTest::undecodableReplyLeavesTheCache()
{
    QFETCH(QByteArray, body);

    m_pages.insert(1, pageReply(1, {1, 2}));
    fetch(1);
    m_events.clear();
    HostileHttpServer broken;
    QVERIFY(broken.listen());
    // Every answer is status 200 with a gzip Content-Encoding header and the row's body.
    broken.setAnswer({}, {200, {"Content-Encoding: gzip"}, body});
    // Points the client at the broken server, so this fetch never reaches the recording backend.
    HttpClient::instance()->setBaseUrl(broken.baseUrl());

    const Outcome<OrderListResponse> outcome = fetch(1);
    QCOMPARE(broken.requests().size(), 1);
    QCOMPARE(outcome.calls, 1);
    QVERIFY(!outcome.success);
    QVERIFY(!outcome.message.isEmpty()); // the transport's own text
    QVERIFY(outcome.result.orders.isEmpty());
    QCOMPARE(m_events, QStringList({"callback"}));
    QCOMPARE(idsOf(service()->cachedOrders()), QList<int>({1, 2}));
    // Pagination stays at page 1's figures from before the broken fetch.
    QCOMPARE(figures(service()->pagination()), QList<int>({1, 1, 3, 20, 20, 55}));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(OrderServiceTest)
#include "tst_orderservice.moc"
