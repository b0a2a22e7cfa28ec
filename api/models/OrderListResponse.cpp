/*
 * Turns a paged order-list reply into an OrderListResponse. The top-level parser reads the success
 * flag and hands a "data" array to Order::fromJsonArray. It passes "meta" and "links" objects to
 * the two pagination parsers in this file. A part whose JSON type differs is skipped, and that
 * member keeps its default.
 */
#include "api/models/OrderListResponse.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

PaginationMeta PaginationMeta::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "PaginationMeta");
    PaginationMeta meta;
    // Each counter is given the member's own initial value as its default, so the struct's
    // defaults decide what a missing key leaves behind.
    meta.currentPage = numbers.count(QStringLiteral("current_page"), meta.currentPage);
    meta.from = numbers.count(QStringLiteral("from"), meta.from);
    meta.lastPage = numbers.count(QStringLiteral("last_page"), meta.lastPage);
    meta.perPage = numbers.count(QStringLiteral("per_page"), meta.perPage);
    meta.to = numbers.count(QStringLiteral("to"), meta.to);
    meta.total = numbers.count(QStringLiteral("total"), meta.total);
    return meta;
}

PaginationLinks PaginationLinks::fromJson(const QJsonObject &json)
{
    PaginationLinks links;
    // toString gives an empty string for a link that is null, absent or not text.
    links.first = json.value(QStringLiteral("first")).toString();
    links.last = json.value(QStringLiteral("last")).toString();
    links.prev = json.value(QStringLiteral("prev")).toString();
    links.next = json.value(QStringLiteral("next")).toString();
    return links;
}

OrderListResponse OrderListResponse::fromJson(const QJsonObject &json)
{
    OrderListResponse response;
    // toBool keeps the initial value when "success" is absent or not a JSON boolean.
    response.success = json.value(QStringLiteral("success")).toBool(response.success);

    const QJsonValue data = json.value(QStringLiteral("data"));
    if (data.isArray())
        response.orders = Order::fromJsonArray(data.toArray());
    const QJsonValue meta = json.value(QStringLiteral("meta"));
    if (meta.isObject())
        response.meta = PaginationMeta::fromJson(meta.toObject());
    const QJsonValue links = json.value(QStringLiteral("links"));
    if (links.isObject())
        response.links = PaginationLinks::fromJson(links.toObject());
    return response;
}

} // namespace Norvane::Api::Models
