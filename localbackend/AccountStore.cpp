/*
 * Keeps the local backend's accounts and their bearer tokens in memory. load checks a seed array
 * entry by entry into a scratch store and takes it over only when every entry passes, so a bad
 * seed leaves the current accounts as they were. add numbers accounts from a counter, and
 * issueToken maps a random token to an account id. authenticated turns a request's Authorization
 * header back into that account through the map.
 */
#include "localbackend/AccountStore.h"

#include "localbackend/SeedEntry.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace Norvane::LocalBackend {

namespace {

const QByteArray kBearerPrefix = "Bearer ";

} // namespace

QString AccountStore::load(const QJsonArray &section, const QDateTime &now)
{
    AccountStore fresh;
    for (qsizetype i = 0; i < section.size(); ++i) {
        SeedEntry entry(section.at(i), QStringLiteral("accounts[%1]").arg(i));
        entry.allowOnly({"email", "password", "name", "status", "vip_days", "trial_hours"});
        Account account;
        // Stored lower-cased, so find, which trims and lowers its argument, matches any casing of
        // the address.
        account.email = entry.requiredText("email").toLower();
        account.password = entry.requiredText("password");
        account.name = entry.optionalText("name");
        account.status = entry.optionalText("status", account.status);
        const double vipDays = entry.optionalNumber("vip_days", 0);
        const int trialHours = entry.optionalInt("trial_hours", 0);
        // requiredText has already recorded an empty address as a problem, so the format and
        // duplicate checks run only on a real one.
        if (!account.email.isEmpty()) {
            entry.require(isValidEmail(account.email),
                          QStringLiteral("\"%1\" is not an e-mail address").arg(account.email));
            // Checked against the entries accepted so far, so the second of two equal addresses in
            // any casing is the one reported.
            entry.require(!fresh.find(account.email),
                          QStringLiteral("e-mail \"%1\" appears twice").arg(account.email));
        }
        entry.require(isKnownStatus(account.status),
                      QStringLiteral("status \"%1\" is not active, suspended or banned").arg(account.status));
        entry.require(vipDays >= 0, QStringLiteral("\"vip_days\" is below 0"));
        entry.require(vipDays <= SeedEntry::kMaxDays,
                      QStringLiteral("\"vip_days\" is above %1").arg(SeedEntry::kMaxDays));
        entry.require(trialHours >= 0, QStringLiteral("\"trial_hours\" is below 0"));
        entry.require(trialHours <= SeedEntry::kMaxDays * 24,
                      QStringLiteral("\"trial_hours\" is above %1").arg(SeedEntry::kMaxDays * 24));
        // The first bad entry ends the load with its problem; this store has not been touched yet.
        if (!entry.problem().isEmpty())
            return entry.problem();

        account.createdAt = now;
        // Fractional days are allowed: 1.5 gives qint64(1.5 * 86400) = 129600 seconds of VIP.
        if (vipDays > 0)
            account.grantVip(now, qint64(vipDays * 86400));
        // A seeded trial counts as the account's one free trial taken: trial_hours 48 expires at
        // now + 172800 seconds, with freeTrialCount 1.
        if (trialHours > 0) {
            account.trialUsed = true;
            account.trialHoursTotal = trialHours;
            account.trialExpiresAt = now.addSecs(qint64(trialHours) * 3600);
            account.freeTrialCount = 1;
        }
        fresh.add(account);
    }
    *this = fresh;
    return {};
}

Account *AccountStore::find(const QString &email)
{
    const QString wanted = email.trimmed().toLower();
    for (Account &account : m_accounts) {
        if (account.email == wanted)
            return &account;
    }
    return nullptr;
}

const Account *AccountStore::find(const QString &email) const
{
    // The const lookup reuses the non-const search, which only reads.
    return const_cast<AccountStore *>(this)->find(email);
}

Account *AccountStore::byId(int id)
{
    for (Account &account : m_accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

// The caller's id is overwritten from the counter. The returned reference points into the list and
// may not survive a later add.
Account &AccountStore::add(Account account)
{
    account.id = m_nextId++;
    m_accounts.append(account);
    return m_accounts.last();
}

QString AccountStore::issueToken(int accountId)
{
    QString token;
    // 24 random bytes, filled as six 32-bit words, give a 48-character hex token. The loop draws
    // again if the token is already in use, so each token names one account.
    do {
        QByteArray bytes(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        token = QString::fromLatin1(bytes.toHex());
    } while (m_accountOfToken.contains(token));
    m_accountOfToken.insert(token, accountId);
    return token;
}

void AccountStore::revokeToken(const QString &token)
{
    // Removing a token that was never issued does nothing.
    m_accountOfToken.remove(token);
}

Account *AccountStore::authenticated(const RecordedRequest &request)
{
    const QString token = bearerToken(request);
    // A token whose account id no longer matches an account still gives nullptr through byId.
    if (token.isEmpty() || !m_accountOfToken.contains(token))
        return nullptr;
    return byId(m_accountOfToken.value(token));
}

QString AccountStore::bearerToken(const RecordedRequest &request)
{
    const QByteArray header = request.header("Authorization");
    // The prefix match is case-sensitive and needs the space, so "bearer x" or a bare "Bearer"
    // gives no token.
    if (!header.startsWith(kBearerPrefix))
        return {};
    return QString::fromLatin1(header.mid(kBearerPrefix.size()).trimmed());
}

bool AccountStore::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 255 && pattern.match(email).hasMatch();
}

bool AccountStore::isKnownStatus(const QString &status)
{
    return status == u"active" || status == u"suspended" || status == u"banned";
}

} // namespace Norvane::LocalBackend
