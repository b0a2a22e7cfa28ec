#include "api/network/ReplyGuard.h"

#include <QDebug>
#include <QUrl>

namespace Norvane::Api::Network {

namespace {

// What the network layer may hold for a reply beyond what has been read: it stops reading the
// socket once this much waits, so a fast sender cannot fill memory between two reads.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

} // namespace

ReplyGuard::ReplyGuard(QNetworkReply *reply, qint64 maxBodyBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_origin(reply->url())
    , m_maxBodyBytes(maxBodyBytes)
{
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::redirected, this, &ReplyGuard::onRedirected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyGuard::onReadyRead);
}

QByteArray ReplyGuard::takeBody()
{
    if (!refused())
        onReadyRead();
    return std::exchange(m_body, {});
}

void ReplyGuard::onRedirected(const QUrl &target)
{
    // The network layer has resolved a relative target, and already shows it as the reply's URL.
    if (!sameOrigin(m_origin, target)) {
        refuse(QNetworkReply::InsecureRedirectError,
               QStringLiteral("拒绝重定向到其他来源: %1").arg(target.toString()));
        return;
    }
    qDebug() << "[HttpClient] 重定向:" << target.toString();
    emit m_reply->redirectAllowed();
}

void ReplyGuard::onMetaDataChanged()
{
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > m_maxBodyBytes)
        refuseTooLarge();
}

void ReplyGuard::onReadyRead()
{
    if (refused())
        return;
    if (m_body.size() + m_reply->bytesAvailable() > m_maxBodyBytes) {
        refuseTooLarge();
        return;
    }
    m_body += m_reply->readAll();
}

void ReplyGuard::refuseTooLarge()
{
    refuse(QNetworkReply::OperationCanceledError,
           QStringLiteral("响应超过大小上限 %1 字节, 已中止").arg(m_maxBodyBytes));
}

void ReplyGuard::refuse(QNetworkReply::NetworkError code, const QString &reason)
{
    if (refused())
        return;
    m_refusal = reason;
    m_refusalCode = code;
    qWarning().noquote() << "[HttpClient]" << reason << "-" << m_origin.toString();
    // Aborting finishes the reply at once: the error and finished handlers run from here. A
    // reply already finished (its last bytes read only now) just keeps the refusal.
    if (!m_reply->isFinished())
        m_reply->abort();
}

} // namespace Norvane::Api::Network
