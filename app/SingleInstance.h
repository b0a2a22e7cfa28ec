#pragma once

#include "app/ShowRequestServer.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QWindow;

namespace Norvane::App {

// One running client per user. The running client holds a lock file in the user's data folder
// and listens on a local socket in a folder of the user's own; a later start that reaches it
// there asks it to show its window and ends before it repairs, writes or starts anything, or,
// when the client is closing, waits for it to end and then starts. Only a live holder keeps
// the lock: one whose holder cannot be shown to be a live client of this machine (its process
// gone, an unreadable lock, another machine's, another program's, this start's own process id)
// is taken over, as whatever stands in its place.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The lock of the user's client lies in the user's data folder of the program's own name,
    // whatever the program file is called: the settings follow the file's name, the one client
    // per user does not.
    static QString lockFilePathForThisUser();

    explicit SingleInstance(const QString &lockFilePath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the user's running client from now on. False when another one
    // runs; it has then been asked to show its window, or could not be reached.
    bool claim();
    // Whether start-up may put right what a crashed client left: not while another client
    // process of the user runs, whatever the lock says (a client may run without it).
    bool mayRepair() const { return m_mayRepair; }
    // What the user must be told in the window: empty, or why this client runs without the
    // lock although no other client holds it.
    QString notice() const { return m_notice; }
    // The window that a later start's request shows, raises and activates.
    void setWindow(QWindow *window);

    // The socket's file; empty when the user has no folder of its own for it.
    QString socketPath() const { return m_socketPath; }
    ShowRequestServer &server() { return m_server; }

public slots:
    // The client begins to close (its window closes, the session ends it): a later start no
    // longer has a window shown, it waits for this client to end.
    void beginClosing();

private:
    struct Holder;
    enum class TakeOver {
        Removed,
        // The lock changed meanwhile, or another start is taking it over: look again.
        Changed,
        // A living process still holds it.
        Held,
        // The folder lets no lock be made, or what stands in the lock's place be removed.
        Impossible,
    };

    static QString socketName(const QString &lockFilePath);
    Holder readHolder() const;
    ShowRequestServer::Answer handOver(int replyWaitMs, QString *error) const;
    TakeOver takeOver(const Holder &holder);
    // Removes what stands at the lock's path once its holder is known to be gone.
    bool clearLockPath() const;
    void tellUnremovable();
    void logTakeOver(const Holder &holder) const;
    // Starts as the user's client, with the lock or without it.
    void goOn(bool afterClosingClient, const QDeadlineTimer &deadline);
    void serve();
    void waitForClosingClient(const QDeadlineTimer &deadline) const;
    void showWindow();

    QLockFile m_lock;
    QString m_socketPath;
    ShowRequestServer m_server;
    QPointer<QWindow> m_window;
    bool m_mayRepair = true;
    QString m_notice;
};

} // namespace Norvane::App
