/*
 * Holds the plans the local backend sells, parsed from a seed array. load checks each entry
 * through SeedEntry and keeps the new list only if every entry passes. find gives a plan by id to
 * order creation, and activePlans lists the active plans in display order.
 */
#include "localbackend/PlanCatalogue.h"

#include "localbackend/SeedEntry.h"

#include <algorithm>

namespace Norvane::LocalBackend {

QJsonObject Plan::toJson() const
{
    // Plans have no separate update time: both timestamps are the load time.
    const QString created = createdAt.toString(Qt::ISODate);
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"description", description},
                       {"days", days},
                       {"days_text", daysText},
                       {"price", price},
                       {"currency", currency},
                       {"formatted_price", formattedPrice},
                       {"is_active", isActive},
                       {"sort_order", sortOrder},
                       {"created_at", created},
                       {"updated_at", created}};
}

QString PlanCatalogue::load(const QJsonArray &section, const QDateTime &now)
{
    QList<Plan> plans;
    for (qsizetype i = 0; i < section.size(); ++i) {
        SeedEntry entry(section.at(i), QStringLiteral("plans[%1]").arg(i));
        entry.allowOnly({"id", "name", "description", "days", "days_text", "price", "currency",
                         "formatted_price", "is_active", "sort_order"});
        Plan plan;
        plan.id = entry.requiredId("id");
        plan.name = entry.requiredText("name");
        plan.description = entry.optionalText("description");
        // requiredId makes days a whole number above 0, so a zero-day plan is refused; the cap
        // comes below.
        plan.days = entry.requiredId("days");
        plan.daysText = entry.optionalText("days_text");
        plan.price = entry.requiredNumber("price");
        plan.currency = entry.optionalText("currency", QStringLiteral("CNY"));
        plan.formattedPrice = entry.optionalText("formatted_price");
        plan.isActive = entry.optionalBool("is_active", true);
        plan.sortOrder = entry.optionalInt("sort_order", 0);
        entry.require(plan.price >= 0, QStringLiteral("\"price\" is below 0"));
        entry.require(plan.days <= SeedEntry::kMaxDays,
                      QStringLiteral("\"days\" is above %1").arg(SeedEntry::kMaxDays));
        // Compared with the plans accepted so far, so the second of two equal ids is the one
        // reported, with its index.
        const bool duplicate = std::any_of(plans.cbegin(), plans.cend(),
                                           [&](const Plan &other) { return other.id == plan.id; });
        entry.require(!duplicate, QStringLiteral("id %1 appears twice").arg(plan.id));
        if (!entry.problem().isEmpty())
            return entry.problem();
        plan.createdAt = now;
        plans.append(plan);
    }
    // The catalogue changes only here, after all entries passed.
    m_plans = plans;
    return {};
}

QJsonArray PlanCatalogue::activePlans() const
{
    QList<Plan> active;
    std::copy_if(m_plans.cbegin(), m_plans.cend(), std::back_inserter(active),
                 [](const Plan &plan) { return plan.isActive; });
    // Ordered by sort_order, then by id: sort_order 0 comes first, and within sort_order 1, id 5
    // comes before id 7.
    std::stable_sort(active.begin(), active.end(), [](const Plan &a, const Plan &b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    QJsonArray list;
    for (const Plan &plan : active)
        list.append(plan.toJson());
    return list;
}

const Plan *PlanCatalogue::find(int id) const
{
    // Inactive plans are found too; callers check isActive. The pointer lasts only until the next
    // load.
    for (const Plan &plan : m_plans) {
        if (plan.id == id)
            return &plan;
    }
    return nullptr;
}

} // namespace Norvane::LocalBackend
