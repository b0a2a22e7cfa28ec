/*
 * Serves the local backend's payment endpoints: creating an order for a plan, polling an order's
 * status, listing the caller's orders a page at a time, and returning a payment-code picture. The
 * first three need a bearer token resolved by AccountStore and touch only that account's orders,
 * which live in OrderBook. A status poll moves an order on through OrderBook::advance and, once it
 * completes, extends the account's VIP by the plan's days. The payment URL handed out points back
 * at this server's own picture route.
 */
#include "localbackend/PaymentRoutes.h"

#include "localbackend/Envelope.h"
#include "localbackend/Pagination.h"
#include "localbackend/RequestFields.h"

#include <QFile>
#include <QJsonArray>

#include <limits>

namespace Norvane::LocalBackend {

namespace {

// Shared by the route and paymentUrl, so a handed-out URL always matches the route that serves it.
const QString kPaymentCodePath = QStringLiteral("/pay/");
const QStringList kPaymentMethods{"alipay", "wxpay"};
const QString kProvider = QStringLiteral("ciyun");

QByteArray paymentCodePicture()
{
    // Read from the resources once and cached. If the file cannot be opened, every later picture
    // reply has an empty body.
    static const QByteArray picture = [] {
        QFile file(QStringLiteral(":/localbackend/payment-code.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return picture;
}

} // namespace

PaymentRoutes::PaymentRoutes(LocalBackendServer &server, AccountStore &accounts, const PlanCatalogue &plans,
                             OrderBook &orders)
    : m_server(server), m_accounts(accounts), m_plans(plans), m_orders(orders)
{
    server.route("POST", "/api/v1/payments/create", [this](const RecordedRequest &r) { return create(r); });
    server.route("GET", "/api/v1/payments/status/{}", [this](const RecordedRequest &r) { return status(r); });
    server.route("GET", "/api/v1/orders", [this](const RecordedRequest &r) { return history(r); });
    server.route("GET", kPaymentCodePath + QStringLiteral("{}"),
                 [this](const RecordedRequest &r) { return paymentCode(r); });
}

Reply PaymentRoutes::create(const RecordedRequest &request)
{
    const Account *account = m_accounts.authenticated(request);
    if (!account)
        return Envelope::unauthorized();
    QJsonObject body;
    if (!Envelope::bodyOf(request, &body))
        return Envelope::badBody();

    QJsonObject errors;
    const std::optional<qint64> planId = RequestFields::wholeNumber(body, "plan_id");
    // An id beyond the int range names no plan (cut to an int it could name another).
    const bool planIdFits = planId && *planId > 0 && *planId <= std::numeric_limits<int>::max();
    const Plan *plan = planIdFits ? m_plans.find(int(*planId)) : nullptr;
    // A plan_id that is not a whole number gets the first message. One that is whole but out of
    // range, unknown or inactive gets the second: plan_id 0 fails planIdFits and leaves plan null.
    if (!planId)
        Envelope::addError(&errors, "plan_id", QStringLiteral("套餐ID无效"));
    else if (!plan || !plan->isActive)
        Envelope::addError(&errors, "plan_id", QStringLiteral("套餐不存在或已下架"));
    // A payment_method that is not a string reads as empty text and is refused like any unlisted
    // method.
    const QString method = body.value("payment_method").toString();
    if (!kPaymentMethods.contains(method))
        Envelope::addError(&errors, "payment_method", QStringLiteral("不支持的支付方式: %1").arg(method));
    if (body.value("payment_provider").toString() != kProvider)
        Envelope::addError(&errors, "payment_provider", QStringLiteral("不支持的支付渠道"));
    if (!RequestFields::text(body, "device_id"))
        Envelope::addError(&errors, "device_id", QStringLiteral("设备ID不能为空"));
    // All field errors are returned together. Past this point plan is non-null and active, which
    // the lines below rely on.
    if (!errors.isEmpty())
        return Envelope::invalid(errors);

    // The order takes its own copy of the plan's name, days, price and currency as they are at
    // creation.
    PaymentOrder order;
    order.accountId = account->id;
    order.planId = plan->id;
    order.planName = plan->name;
    order.planDays = plan->days;
    order.amount = plan->price;
    order.currency = plan->currency;
    order.paymentMethod = method;
    order.provider = kProvider;
    const PaymentOrder &created = m_orders.create(order, QDateTime::currentDateTimeUtc());
    return Envelope::ok(QStringLiteral("订单创建成功"),
                        QJsonObject{{"order_id", created.orderNumber},
                                    {"payment_url", paymentUrl(created.orderNumber).toString()},
                                    {"amount", created.amount},
                                    {"plan_name", created.planName},
                                    {"plan_days", created.planDays}});
}

Reply PaymentRoutes::status(const RecordedRequest &request)
{
    Account *account = m_accounts.authenticated(request);
    if (!account)
        return Envelope::unauthorized();
    // Another account's order is answered exactly like a missing one.
    PaymentOrder *order = m_orders.find(request.pathArgs.value(0));
    if (!order || order->accountId != account->id)
        return Envelope::notFound(QStringLiteral("订单不存在"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // VIP is granted only on a poll where advance returns true and the order is then completed;
    // the grant starts from now.
    if (m_orders.advance(*order, now) && order->status == u"completed")
        account->grantVip(now, qint64(order->planDays) * 86400);
    return Envelope::ok(QStringLiteral("查询成功"), order->statusJson());
}

Reply PaymentRoutes::history(const RecordedRequest &request)
{
    const Account *account = m_accounts.authenticated(request);
    if (!account)
        return Envelope::unauthorized();
    QJsonObject errors;
    // An absent page or per_page defaults to 1 or 20.
    const std::optional<qint64> page = RequestFields::queryNumber(request, "page", 1);
    const std::optional<qint64> perPage = RequestFields::queryNumber(request, "per_page", 20);
    // The upper bounds keep both values within int for the casts below.
    if (!page || *page < 1 || *page > 1000000)
        Envelope::addError(&errors, "page", QStringLiteral("页码必须是正整数"));
    if (!perPage || *perPage < 1 || *perPage > kMaxPerPage) {
        Envelope::addError(&errors, "per_page",
                           QStringLiteral("每页数量必须在 1 到 %1 之间").arg(kMaxPerPage));
    }
    if (!errors.isEmpty())
        return Envelope::invalid(errors);

    const QList<PaymentOrder> orders = m_orders.history(account->id);
    const Pagination pagination(int(*page), int(*perPage), int(orders.size()));
    QJsonArray data;
    // A page past the end gives an empty data array, since mid returns nothing beyond the list's
    // end.
    for (const PaymentOrder &order : orders.mid(pagination.offset(), pagination.perPage()))
        data.append(order.historyJson());
    return Reply::json({{"success", true},
                        {"message", "获取成功"},
                        {"data", data},
                        {"meta", pagination.meta()},
                        {"links", pagination.links(m_server.baseUrl().resolved(QUrl("orders")))}});
}

// Fetched by the client's picture view without the token, as a payment page would be.
Reply PaymentRoutes::paymentCode(const RecordedRequest &request)
{
    // The picture is the same for every order; only the order number's existence is checked.
    if (!m_orders.find(request.pathArgs.value(0)))
        return Envelope::notFound(QStringLiteral("订单不存在"));
    Reply reply;
    reply.body = paymentCodePicture();
    reply.contentType = "image/png";
    return reply;
}

QUrl PaymentRoutes::paymentUrl(const QString &orderNumber) const
{
    QUrl url = m_server.baseUrl();
    // setPath replaces the base's whole path and keeps its scheme, host and port.
    url.setPath(kPaymentCodePath + orderNumber);
    return url;
}

} // namespace Norvane::LocalBackend
