/*
 * Converts order JSON into Order values. fromJson reads each field independently: whole numbers
 * through NumberField, text through toString, the amount as a double, and the three timestamps as
 * ISO 8601 or invalid. fromJsonArray applies fromJson to each element in order and skips, with a
 * logged warning, any element that is not an object.
 */
#include "api/models/Order.h"

#include "api/models/NumberField.h"

#include <QDebug>
#include <QJsonValue>

namespace Norvane::Api::Models {

namespace {

// Null, absent, non-text and unparsable values all mean "no date".
QDateTime dateTimeFrom(const QJsonValue &value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
}

} // namespace

Order Order::fromJson(const QJsonObject &json)
{
    // Each member keeps its default when the key is missing or holds another JSON type.
    const NumberField numbers(json, "Order");
    Order order;
    order.id = numbers.whole(QStringLiteral("id"), order.id);
    order.orderNumber = json.value(QStringLiteral("order_number")).toString();
    order.planName = json.value(QStringLiteral("plan_name")).toString();
    order.planDays = numbers.whole(QStringLiteral("plan_days"), order.planDays);
    order.amount = json.value(QStringLiteral("amount")).toDouble(order.amount);
    order.paymentCurrency = json.value(QStringLiteral("payment_currency")).toString();
    order.paymentMethod = json.value(QStringLiteral("payment_method")).toString();
    order.paymentMethodText = json.value(QStringLiteral("payment_method_text")).toString();
    order.providerCode = json.value(QStringLiteral("provider_code")).toString();
    order.providerName = json.value(QStringLiteral("provider_name")).toString();
    order.thirdPartyOrderId = json.value(QStringLiteral("third_party_order_id")).toString();
    order.paymentId = json.value(QStringLiteral("payment_id")).toString();
    order.status = json.value(QStringLiteral("status")).toString();
    order.statusText = json.value(QStringLiteral("status_text")).toString();
    order.createdAt = dateTimeFrom(json.value(QStringLiteral("created_at")));
    order.paidAt = dateTimeFrom(json.value(QStringLiteral("paid_at")));
    order.updatedAt = dateTimeFrom(json.value(QStringLiteral("updated_at")));
    return order;
}

QList<Order> Order::fromJsonArray(const QJsonArray &array)
{
    QList<Order> orders;
    // Skipped elements leave no gap, so the array [order, 5, order] gives two orders and one
    // warning for position 1. The logged position is the array index, which may differ from the
    // index in the resulting list.
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject()) {
            qWarning() << "[Order] 忽略不是对象的订单数据, 位置:" << index;
            continue;
        }
        orders.append(fromJson(element.toObject()));
    }
    return orders;
}

} // namespace Norvane::Api::Models
