/*
 * Reads a payment-status reply. The response parser keeps the success flag and builds
 * PaymentStatusData only when "data" is an object, copying it field by field. Text fields become
 * empty when absent or not strings, while amount, plan days and the flag keep the struct's initial
 * values.
 */
#include "api/models/PaymentStatusData.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

PaymentStatusData PaymentStatusData::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "PaymentStatusData");
    PaymentStatusData data;
    data.orderId = json.value(QStringLiteral("order_id")).toString();
    data.status = json.value(QStringLiteral("status")).toString();
    data.amount = json.value(QStringLiteral("amount")).toDouble(data.amount);
    data.planName = json.value(QStringLiteral("plan_name")).toString();
    data.planDays = numbers.whole(QStringLiteral("plan_days"), data.planDays);
    data.paymentMethod = json.value(QStringLiteral("payment_method")).toString();
    data.thirdPartyOrderId = json.value(QStringLiteral("third_party_order_id")).toString();
    data.createdAt = json.value(QStringLiteral("created_at")).toString();
    data.paidAt = json.value(QStringLiteral("paid_at")).toString();
    return data;
}

PaymentStatusResponse PaymentStatusResponse::fromJson(const QJsonObject &json)
{
    PaymentStatusResponse response;
    response.success = json.value(QStringLiteral("success")).toBool(response.success);
    const QJsonValue data = json.value(QStringLiteral("data"));
    // A null, array or missing "data" leaves response.data default-constructed.
    if (data.isObject())
        response.data = PaymentStatusData::fromJson(data.toObject());
    return response;
}

} // namespace Norvane::Api::Models
