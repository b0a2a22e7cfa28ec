/*
 * Finds and fakes proxy-core processes by reading /proc. A process counts as the core when its
 * argv[0] is the core's path beside the tests, or one of its copies in a live unprivileged user's
 * folder. startListedAsCore runs /bin/sleep under the core's name, so the search can be tested
 * without the core.
 */
#include "support/ProxyCoreProcesses.h"

#include "platform/process/TiedChildProcess.h"
#include "support/UnprivilegedUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray readProcFile(qint64 pid, const QString &name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    // Empty when the file cannot be read, as once the process is gone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fourth field of /proc/PID/stat; the second (the name in parentheses) may hold blanks.
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, QStringLiteral("stat"));
    // Cutting after the last ")" gets past names with blanks or parentheses: "123 (a b) S 45 …"
    // leaves "S 45 …", whose second field is the parent, 45. An unreadable file gives 0.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

} // namespace

QString proxyCorePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/vpn/x32/xray.exe");
}

QList<qint64> proxyCoreProcessIds(qint64 parent)
{
    QList<qint64> pids;
    const QStringList cores = QStringList{proxyCorePath()} + UnprivilegedUser::copiesOf(proxyCorePath());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Only numeric entries of /proc are processes.
        if (!isPid)
            continue;
        const QByteArray commandLine = readProcFile(pid, QStringLiteral("cmdline"));
        // The command line is NUL-separated, and its first field is argv[0].
        if (commandLine.isEmpty() || !cores.contains(QString::fromLocal8Bit(commandLine.split('\0').first())))
            continue;
        // A parent of 0 keeps matches of any parent.
        if (parent == 0 || parentOf(pid) == parent)
            pids << pid;
    }
    return pids;
}

bool isProcessAlive(qint64 pid)
{
    return pid > 0 && !readProcFile(pid, QStringLiteral("cmdline")).isEmpty();
}

bool startListedAsCore(QProcess &process, const QString &folder, const UnprivilegedUser *owner)
{
    const QString image = folder + QStringLiteral("/xray.exe");
    // An existing image is kept. Otherwise a symlink under the core's file name makes sleep run by
    // that name, and "60" keeps it alive for a minute.
    if (!QFile::exists(image) && !QFile::link(QStringLiteral("/bin/sleep"), image))
        return false;
    if (owner)
        owner->start(process, image, {QStringLiteral("60")});
    else
        Norvane::Platform::startTiedChild(process, image, {QStringLiteral("60")});
    if (!process.waitForStarted())
        return false;
    // Started through setpriv, the process becomes the image a moment later.
    const QByteArray argv0 = QFile::encodeName(image) + '\0';
    // Waits until argv[0] is exactly the image path, its NUL included, so a longer path with the
    // same start does not count.
    return QTest::qWaitFor([&]() { return readProcFile(process.processId(), QStringLiteral("cmdline")).startsWith(argv0); });
}
