/*
 * Builds an Announcement from one JSON object. The id goes through NumberField, so a fractional,
 * non-numeric or out-of-int-range id keeps the default. Text fields become empty when absent or
 * not strings, and the two dates are parsed as ISO 8601 or left invalid.
 */
#include "api/models/Announcement.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

namespace {

// Null, absent, non-text and unparsable values all mean "no date".
QDateTime dateTimeFrom(const QJsonValue &value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
}

} // namespace

Announcement Announcement::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "Announcement");
    Announcement announcement;
    announcement.id = numbers.whole(QStringLiteral("id"), announcement.id);
    announcement.title = json.value(QStringLiteral("title")).toString();
    announcement.content = json.value(QStringLiteral("content")).toString();
    announcement.type = json.value(QStringLiteral("type")).toString();
    announcement.publishedAt = dateTimeFrom(json.value(QStringLiteral("published_at")));
    announcement.createdAt = dateTimeFrom(json.value(QStringLiteral("created_at")));
    return announcement;
}

} // namespace Norvane::Api::Models
