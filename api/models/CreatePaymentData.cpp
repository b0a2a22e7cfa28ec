/*
 * Parses the answer to a payment creation and serialises its request. CreatePaymentResponse reads
 * the envelope and parses data only when it is an object; otherwise the default payment data
 * stays. CreatePaymentData keeps the default amount when the value is not a number, and the
 * default planDays when the value is not a whole int.
 */
#include "api/models/CreatePaymentData.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

CreatePaymentData CreatePaymentData::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "CreatePaymentData");
    CreatePaymentData data;
    data.orderId = json.value(QStringLiteral("order_id")).toString();
    data.paymentUrl = json.value(QStringLiteral("payment_url")).toString();
    data.amount = json.value(QStringLiteral("amount")).toDouble(data.amount);
    data.planName = json.value(QStringLiteral("plan_name")).toString();
    data.planDays = numbers.whole(QStringLiteral("plan_days"), data.planDays);
    return data;
}

// Every request field is written, empty strings included, under snake_case keys.
QJsonObject CreatePaymentRequest::toJson() const
{
    return QJsonObject{{QStringLiteral("plan_id"), planId},
                       {QStringLiteral("payment_method"), paymentMethod},
                       {QStringLiteral("payment_provider"), paymentProvider},
                       {QStringLiteral("device_id"), deviceId},
                       {QStringLiteral("equipment"), equipment}};
}

CreatePaymentResponse CreatePaymentResponse::fromJson(const QJsonObject &json)
{
    CreatePaymentResponse response;
    // A missing or non-boolean success keeps the member's default.
    response.success = json.value(QStringLiteral("success")).toBool(response.success);
    response.message = json.value(QStringLiteral("message")).toString();
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (data.isObject())
        response.data = CreatePaymentData::fromJson(data.toObject());
    return response;
}

} // namespace Norvane::Api::Models
