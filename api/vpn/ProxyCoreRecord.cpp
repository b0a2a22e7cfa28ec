/*
 * Keeps the proxy core's process id and start time under two keys in local storage, calling sync
 * after every change so the record survives a crash.
 */
#include "api/vpn/ProxyCoreRecord.h"

#include "api/storage/LocalStorage.h"

namespace Norvane::Api::Vpn {

namespace {

const QString kProcessIdKey = QStringLiteral("proxy_core_pid");
const QString kStartTimeKey = QStringLiteral("proxy_core_started");

Storage::LocalStorage *storage()
{
    return Storage::LocalStorage::instance();
}

} // namespace

qint64 ProxyCoreRecord::processId()
{
    bool ok = false;
    const qint64 id = storage()->getString(kProcessIdKey).toLongLong(&ok);
    // A stored id that is missing, unparsable, zero or negative reads as 0, meaning no core is
    // recorded.
    return ok && id > 0 ? id : 0;
}

QString ProxyCoreRecord::startTime()
{
    return storage()->getString(kStartTimeKey);
}

void ProxyCoreRecord::remember(qint64 processId, const QString &startTime)
{
    storage()->setString(kProcessIdKey, QString::number(processId));
    storage()->setString(kStartTimeKey, startTime);
    storage()->sync();
}

void ProxyCoreRecord::forget()
{
    // When both keys already read empty, it skips the removals and the sync.
    if (storage()->getString(kProcessIdKey).isEmpty() && storage()->getString(kStartTimeKey).isEmpty())
        return;
    storage()->remove(kProcessIdKey);
    storage()->remove(kStartTimeKey);
    storage()->sync();
}

} // namespace Norvane::Api::Vpn
