/*
 * Holds configuration items as one JSON object keyed by item name; each item is an object with a
 * "type" and a "value". load checks every item and replaces the whole set only when all of them
 * pass. setValue changes the value of an existing item after checking it against that item's
 * stored type. The typed getters read through valueOf, which gives Undefined for an unknown key so
 * that they can fall back.
 */
#include "localbackend/ConfigItems.h"

#include <QDebug>

#include <limits>

namespace Norvane::LocalBackend {

namespace {

// Kept as doubles so the range test in intValue can add or subtract 0.5 without int overflow.
constexpr double kLowestInt = std::numeric_limits<int>::min();
constexpr double kHighestInt = std::numeric_limits<int>::max();

// Empty when the value suits the item type; otherwise what is wrong with it.
QString valueProblem(const QString &type, const QJsonValue &value)
{
    if (type == u"boolean")
        return value.isBool() ? QString() : QStringLiteral("value is not a boolean");
    if (type == u"number")
        return value.isDouble() ? QString() : QStringLiteral("value is not a number");
    if (type == u"string")
        return value.isString() ? QString() : QStringLiteral("value is not a string");
    // A "json" item takes only an object; an array is refused.
    if (type == u"json")
        return value.isObject() ? QString() : QStringLiteral("value is not a JSON object");
    return QStringLiteral("type \"%1\" is not boolean, number, string or json").arg(type);
}

QString itemProblem(const QJsonValue &item)
{
    if (!item.isObject())
        return QStringLiteral("is not an object");
    const QJsonObject object = item.toObject();
    // name and description may be left out, but when present they must be strings.
    for (const char *member : {"name", "description"}) {
        if (object.contains(QLatin1String(member)) && !object.value(QLatin1String(member)).isString())
            return QStringLiteral("has a \"%1\" that is not a string").arg(QLatin1String(member));
    }
    // A missing type reads as Undefined, not a string, so it gets the same message as a type that
    // is not text.
    if (!object.value("type").isString())
        return QStringLiteral("has no \"type\" text");
    if (!object.contains("value"))
        return QStringLiteral("has no \"value\"");
    // valueProblem also reports an unknown type name.
    return valueProblem(object.value("type").toString(), object.value("value"));
}

} // namespace

QString ConfigItems::load(const QJsonObject &section)
{
    for (auto it = section.constBegin(); it != section.constEnd(); ++it) {
        const QString problem = itemProblem(it.value());
        if (!problem.isEmpty())
            return QStringLiteral("configuration item \"%1\" %2").arg(it.key(), problem);
    }
    m_items = section;
    return {};
}

QString ConfigItems::setValue(const QString &key, const QJsonValue &value)
{
    // setValue cannot create an item: items come only from load.
    if (!m_items.contains(key))
        return QStringLiteral("no configuration item \"%1\"").arg(key);
    QJsonObject item = m_items.value(key).toObject();
    const QString problem = valueProblem(item.value("type").toString(), value);
    if (!problem.isEmpty())
        return QStringLiteral("configuration item \"%1\": %2").arg(key, problem);
    item.insert("value", value);
    m_items.insert(key, item);
    return {};
}

bool ConfigItems::boolValue(const QString &key, bool fallback) const
{
    const QJsonValue value = valueOf(key);
    // Goes through QVariant, so a number item reads as true when it is non-zero.
    return value.isUndefined() ? fallback : value.toVariant().toBool();
}

int ConfigItems::intValue(const QString &key, int fallback) const
{
    const QJsonValue value = valueOf(key);
    if (value.isUndefined())
        return fallback;
    // A number is rounded to the nearest int; one that would round beyond the int range (it
    // would wrap) gives the fallback instead.
    const double number = value.toDouble();
    // Only numbers are range-checked. Example: 2147483647.4 passes, 2147483647.5 fails the upper
    // test, and NaN fails both comparisons, so both of the latter give the fallback.
    if (value.isDouble() && !(number > kLowestInt - 0.5 && number < kHighestInt + 0.5)) {
        qWarning().noquote() << "[ApiRoutes] configuration item" << key << "is out of the int range:" << number;
        return fallback;
    }
    return value.toVariant().toInt();
}

QString ConfigItems::textValue(const QString &key) const
{
    return valueOf(key).toVariant().toString();
}

QJsonValue ConfigItems::valueOf(const QString &key) const
{
    if (!m_items.contains(key))
        return QJsonValue::Undefined;
    // load refuses items without a value, so Undefined here comes only from an unknown key.
    return m_items.value(key).toObject().value("value");
}

} // namespace Norvane::LocalBackend
