#pragma once

#include <QJsonObject>
#include <QString>

#include <limits>

namespace Norvane::Api::Models {

// Reads the numbers of one record from outside (a reply, the stored user record) and checks
// each against its range before it becomes an integer, so that a back end's 1e9 or a negative
// count is clamped or refused with a logged error instead of overflowing.
class NumberField
{
public:
    // The record's name tags the log line ("User" logs "[User] ...").
    NumberField(const QJsonObject &object, const char *record);

    // A whole number within [low, high]. A value that is not a whole number keeps the
    // fallback, as a record's int member does; one outside the range keeps it too, logged.
    int whole(const QString &key, int fallback, int low = std::numeric_limits<int>::min(),
              int high = std::numeric_limits<int>::max()) const;
    // A count: a whole number from 0 up.
    int count(const QString &key, int fallback) const;
    // A 64-bit count through the value's generic conversion; outside [0, 2^63) it is 0, logged.
    qint64 count64(const QString &key) const;
    // Any number, clamped into [low, high] with a logged error; a non-number keeps the fallback.
    double clamped(const QString &key, double fallback, double low, double high) const;

private:
    void logOutOfRange(const QString &key, double value, double used) const;

    QJsonObject m_object;
    const char *m_record;
};

} // namespace Norvane::Api::Models
