#include "api/network/LogMasker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

namespace Norvane::Api::Network {

namespace {

const QString kMask = QStringLiteral("***");

QHash<LogMasker::Secret, QStringList> &rememberedSecrets()
{
    static QHash<LogMasker::Secret, QStringList> secrets;
    return secrets;
}

// Back ends name the same secret many ways ("access_token", "Token", "password_confirmation",
// "api_key"), so a key is secret by what it contains, not by an exact name.
bool isSecretKey(const QString &key)
{
    static const QStringList parts{
        QStringLiteral("token"), QStringLiteral("password"), QStringLiteral("passwd"),
        QStringLiteral("secret"), QStringLiteral("vmess"), QStringLiteral("authorization"),
    };
    const QString lower = key.toLower();
    for (const QString &part : parts) {
        if (lower.contains(part))
            return true;
    }
    return lower.endsWith(QLatin1String("_key")) || lower == QLatin1String("apikey");
}

// The signed form carries the whole record, secrets included, as base64 in "data".
bool isSignedForm(const QJsonObject &object)
{
    return object.value(QStringLiteral("encrypted")) == QJsonValue(true)
        && object.value(QStringLiteral("data")).isString();
}

QJsonValue masked(const QJsonValue &value);

QJsonObject maskedObject(const QJsonObject &object)
{
    const bool isSigned = isSignedForm(object);
    QJsonObject result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (isSecretKey(it.key()))
            result.insert(it.key(), kMask);
        else if (isSigned && it.key() == QLatin1String("data"))
            result.insert(it.key(), QStringLiteral("<签名数据 %1 字节>").arg(it.value().toString().size()));
        else
            result.insert(it.key(), masked(it.value()));
    }
    return result;
}

QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject())
        return maskedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray result;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            result.append(masked(element));
        return result;
    }
    return value;
}

// The end of the JSON-like value starting at `from`: a string (in double or single quotes) up
// to its closing quote, an object or array up to its matching bracket, anything else up to the
// next separator; the end of the text when the value is cut off.
qsizetype valueEnd(const QString &text, qsizetype from)
{
    const qsizetype size = text.size();
    if (from >= size)
        return size;
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < size; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == u'\\') {
                ++i;
            } else if (c == quote) {
                quote = QChar();
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == u',' || c == u';' || c == u'<' || c.isSpace())) {
            return i;
        }
    }
    return size;
}

QString maskedByKey(const QString &text)
{
    // A key in double or single quotes and what joins it to its value (":", "=>" or "=").
    static const QRegularExpression quotedKey(QStringLiteral(R"re((["'])([\w\-]{1,64})\1\s*(?::|=>|=)\s*)re"));
    QString result;
    qsizetype position = 0;
    QRegularExpressionMatchIterator matches = quotedKey.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() < position || !isSecretKey(match.captured(2)))
            continue; // inside a value already masked, or no secret
        result += QStringView(text).mid(position, match.capturedEnd() - position);
        result += QLatin1Char('"') + kMask + QLatin1Char('"');
        position = valueEnd(text, match.capturedEnd());
    }
    result += QStringView(text).mid(position);
    return result;
}

QString maskedText(const QByteArray &body)
{
    // A header echoed into a page: "Authorization: Bearer <token>".
    static const QRegularExpression bearer(QStringLiteral(R"re(\b(Bearer\s+)[^\s"'<>,;]+)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = maskedByKey(QString::fromUtf8(body));
    text.replace(bearer, QStringLiteral("\\1") + kMask);
    return text;
}

// The ways a value may be written in a body: as it is, escaped in a JSON string (with "/"
// escaped too, as some servers do), and percent-encoded in a form or query.
QList<QByteArray> writtenForms(const QString &value)
{
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QByteArray escaped = json.mid(2, json.size() - 4);
    QByteArray slashEscaped = escaped;
    slashEscaped.replace("/", "\\/");
    QList<QByteArray> forms;
    for (const QByteArray &form : {value.toUtf8(), escaped, slashEscaped, QUrl::toPercentEncoding(value)}) {
        if (!forms.contains(form))
            forms << form;
    }
    return forms;
}

QList<QByteArray> rememberedForms()
{
    QList<QByteArray> forms;
    for (const QStringList &values : std::as_const(rememberedSecrets())) {
        for (const QString &value : values)
            forms += writtenForms(value);
    }
    return forms;
}

// A base64 decoding (either alphabet, any of the four starting offsets) that holds a secret:
// a remembered value, a vmess link or a quoted secret key, as in a signed record.
bool decodesToSecret(const QByteArray &run, const QList<QByteArray> &forms)
{
    static const QRegularExpression secretKeyInside(
        QStringLiteral(R"re(["'][\w\-]*(?:token|password|passwd|secret|vmess|_key)[\w\-]*["']\s*:)re"),
        QRegularExpression::CaseInsensitiveOption);
    for (int offset = 0; offset < 4 && offset < run.size(); ++offset) {
        for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
            const QByteArray decoded = QByteArray::fromBase64(run.mid(offset), alphabet);
            if (decoded.contains("vmess://")
                || secretKeyInside.match(QString::fromLatin1(decoded)).hasMatch())
                return true;
            for (const QByteArray &form : forms) {
                if (decoded.contains(form))
                    return true;
            }
        }
    }
    return false;
}

QByteArray maskedEverywhere(QString text)
{
    static const QRegularExpression base64Run(QStringLiteral("[A-Za-z0-9+/_\\-]{16,}={0,2}"));
    const QList<QByteArray> forms = rememberedForms();
    QString result;
    qsizetype position = 0;
    QRegularExpressionMatchIterator runs = base64Run.globalMatch(text);
    while (runs.hasNext()) {
        const QRegularExpressionMatch run = runs.next();
        if (!decodesToSecret(run.captured().toLatin1(), forms))
            continue;
        result += QStringView(text).mid(position, run.capturedStart() - position);
        result += QStringLiteral("<base64 %1 字节>").arg(run.capturedLength());
        position = run.capturedEnd();
    }
    result += QStringView(text).mid(position);

    QByteArray bytes = result.toUtf8();
    for (const QByteArray &form : forms)
        bytes.replace(form, kMask.toUtf8());
    return bytes;
}

} // namespace

void LogMasker::rememberSecrets(Secret kind, const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values) {
        if (!value.isEmpty() && !kept.contains(value))
            kept << value;
    }
    if (kept.isEmpty())
        rememberedSecrets().remove(kind);
    else
        rememberedSecrets().insert(kind, kept);
}

void LogMasker::rememberSentSecrets(const QJsonObject &body)
{
    QStringList values;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        if (isSecretKey(it.key()) && it.value().isString())
            values << it.value().toString();
    }
    if (!values.isEmpty())
        rememberSecrets(Secret::Password, values);
}

QByteArray LogMasker::maskSecrets(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return maskedEverywhere(maskedText(body));
    if (document.isObject())
        return maskedEverywhere(QString::fromUtf8(
            QJsonDocument(maskedObject(document.object())).toJson(QJsonDocument::Compact)));
    if (document.isArray())
        return maskedEverywhere(QString::fromUtf8(
            QJsonDocument(masked(document.array()).toArray()).toJson(QJsonDocument::Compact)));
    return maskedEverywhere(QString::fromUtf8(body));
}

} // namespace Norvane::Api::Network
