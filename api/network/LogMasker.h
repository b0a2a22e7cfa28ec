#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Norvane::Api::Network {

// Hides credentials and keys in bodies before they reach the debug log.
class LogMasker
{
public:
    // The secrets the client holds, masked by value wherever a body carries them.
    enum class Secret { Token, Password, ApiSecret, LinkKey };

    // Replaces the remembered values of one kind (an empty list forgets them). Called on the
    // GUI thread, like every masking.
    static void rememberSecrets(Secret kind, const QStringList &values);
    // Remembers, as the passwords, the values under secret keys of a request body about to be
    // sent, when it has any: a reply may echo them under any name.
    static void rememberSentSecrets(const QJsonObject &body);

    // A JSON body keeps its shape with the value of every secret-looking key masked at any
    // depth, and a signed reply's "data" (base64 of the whole record) shown only by its length.
    // Text that is not JSON (a cut or malformed body, a page) has the value after each quoted
    // secret key and after "Bearer" masked. Then, whatever the shape, every remembered secret
    // (plain, JSON-escaped or percent-encoded) and every base64 run that decodes to a secret
    // is masked.
    static QByteArray maskSecrets(const QByteArray &body);
};

} // namespace Norvane::Api::Network
