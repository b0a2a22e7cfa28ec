/*
 * Implements the range-checked readers that NumberField declares. Each reader looks the key up in
 * its stored copy of the object. When the value is not a JSON number, it returns the fallback, or
 * 0 for count64. Only out-of-range values and NaN are logged, not fractions.
 */
#include "api/models/NumberField.h"

#include <QDebug>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Norvane::Api::Models {

namespace {

// 2^63: the first double beyond qint64.
constexpr double kInt64End = 9223372036854775808.0;

} // namespace

NumberField::NumberField(const QJsonObject &object, const char *record) : m_object(object), m_record(record)
{
}

int NumberField::whole(const QString &key, int fallback, int low, int high) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // A fraction such as 2.5, or an infinity, keeps the fallback without a log line.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return fallback;
    // low and high convert exactly to double, so 2147483648.0 lies above the int maximum and is
    // refused with a log line.
    if (number < low || number > high) {
        logOutOfRange(key, number, fallback);
        return fallback;
    }
    return int(number);
}

int NumberField::count(const QString &key, int fallback) const
{
    return whole(key, fallback, 0);
}

qint64 NumberField::count64(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The test is written so that NaN also fails it. 2^63 itself is excluded because it does not
    // fit in qint64.
    if (!(number >= 0 && number < kInt64End)) {
        logOutOfRange(key, number, 0);
        return 0;
    }
    return value.toVariant().toLongLong();
}

double NumberField::clamped(const QString &key, double fallback, double low, double high) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (std::isnan(number)) {
        logOutOfRange(key, number, fallback);
        return fallback;
    }
    // For example, 1e9 with a high of 100 returns 100 and logs both the received and the used
    // value.
    const double used = std::clamp(number, low, high);
    if (used != number)
        logOutOfRange(key, number, used);
    return used;
}

void NumberField::logOutOfRange(const QString &key, double value, double used) const
{
    qWarning().noquote() << QStringLiteral("[%1] 数值超出范围:").arg(QLatin1String(m_record)) << key << value
                         << "改用" << used;
}

} // namespace Norvane::Api::Models
