#include "api/models/SubscriptionPlan.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

SubscriptionPlan SubscriptionPlan::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "SubscriptionPlan");
    SubscriptionPlan plan;
    // id, days and sortOrder all use the whole reader with their initial values as defaults.
    plan.id = numbers.whole(QStringLiteral("id"), plan.id);
    plan.name = json.value(QStringLiteral("name")).toString();
    plan.description = json.value(QStringLiteral("description")).toString();
    plan.days = numbers.whole(QStringLiteral("days"), plan.days);
    plan.daysText = json.value(QStringLiteral("days_text")).toString();
    // price stays numeric, while formattedPrice below is the server's own display text and is
    // never derived from it here.
    plan.price = json.value(QStringLiteral("price")).toDouble(plan.price);
    plan.currency = json.value(QStringLiteral("currency")).toString();
    plan.formattedPrice = json.value(QStringLiteral("formatted_price")).toString();
    plan.isActive = json.value(QStringLiteral("is_active")).toBool(plan.isActive);
    plan.sortOrder = numbers.whole(QStringLiteral("sort_order"), plan.sortOrder);
    // Timestamps are kept as raw text here, not parsed into dates.
    plan.createdAt = json.value(QStringLiteral("created_at")).toString();
    plan.updatedAt = json.value(QStringLiteral("updated_at")).toString();
    return plan;
}

} // namespace Norvane::Api::Models
