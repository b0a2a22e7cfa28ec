#pragma once

#include <QString>
#include <QtGlobal>

namespace Norvane::Api::Vpn {

// The process id of the proxy core the client runs and the time that process started, kept in
// the settings file from the core's start to its end (and written at once), so that a start-up
// after a crash can tell the core of an earlier run from a later process that got its id.
class ProxyCoreRecord
{
public:
    // 0 when no core is recorded.
    static qint64 processId();
    // Empty when none was recorded with the id, as by the builds that recorded the id alone.
    static QString startTime();
    static void remember(qint64 processId, const QString &startTime);
    static void forget();
};

} // namespace Norvane::Api::Vpn
