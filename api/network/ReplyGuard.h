#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Norvane::Api::Network {

// Watches one reply for what a hostile or broken back end may send: a redirect out of the
// request's origin (scheme, host and port), which would carry the token and the body elsewhere,
// and a body over the ceiling, announced or arriving (counted after decompression). Either
// aborts the reply. The body is read here as it arrives, so no buffer grows past the ceiling.
class ReplyGuard : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of the reply; the reply's request must ask for verified redirects.
    ReplyGuard(QNetworkReply *reply, qint64 maxBodyBytes);

    // The body read so far and, unless the guard aborted the reply, what is left of it; a rest
    // that passes the ceiling makes it a refusal too.
    QByteArray takeBody();
    bool refused() const { return !m_refusal.isEmpty(); }
    // Why the guard aborted the reply, for the caller and the log; empty when it did not.
    QString refusal() const { return m_refusal; }
    QNetworkReply::NetworkError refusalCode() const { return m_refusalCode; }

private:
    void onRedirected(const QUrl &target);
    void onMetaDataChanged();
    void onReadyRead();
    void refuseTooLarge();
    void refuse(QNetworkReply::NetworkError code, const QString &reason);

    QNetworkReply *m_reply;
    QUrl m_origin; // the URL first asked for
    qint64 m_maxBodyBytes;
    QByteArray m_body;
    QString m_refusal;
    QNetworkReply::NetworkError m_refusalCode = QNetworkReply::NoError;
};

} // namespace Norvane::Api::Network
