#pragma once

#include <QList>
#include <QProcess>
#include <QString>

class UnprivilegedUser;

// The proxy core that ships beside the test programs, and the processes running it (its v2ray
// child and its watcher go by other names).
QString proxyCorePath();
// With a parent given, only that parent's children.
QList<qint64> proxyCoreProcessIds(qint64 parent = 0);
// Alive and not yet a zombie (a zombie has an empty command line).
bool isProcessAlive(qint64 pid);
// A process that the process list names as the core: /bin/sleep, started as "xray.exe" from
// `folder`, as `owner` when given. True once it runs under that name.
bool startListedAsCore(QProcess &process, const QString &folder, const UnprivilegedUser *owner = nullptr);
