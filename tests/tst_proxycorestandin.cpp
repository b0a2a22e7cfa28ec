/*
 * Checks a proxy core program that translates the client's proxy document into a v2ray
 * configuration, starts v2ray, and itself listens on the document's ports in front of it. The
 * first group of slots calls V2RayConfigTranslator::translate on documents built by clientDocument
 * or edited from it, and compares compact JSON text with the expected literals. The second group
 * writes the document to m_work, starts the core binary as a tied child with TMPDIR pointed at
 * m_tmp, and drives its mixed port through SOCKS 5, SOCKS 4a, HTTP GET and CONNECT clients and its
 * DNS port over TCP and UDP. It reads /proc to count the core's sockets, threads and children and
 * to inspect what the children hold. Slots that start the core first require the fixed ports 10315
 * and 16450 to be free, since every document the core runs uses them.
 */
#include "platform/process/TiedChildProcess.h"
#include "proxycore/V2RayConfigTranslator.h"
#include "support/FixedReplyHttpServer.h"
#include "support/HttpProxyClient.h"
#include "support/LocalPort.h"
#include "support/ProxyCoreProcesses.h"
#include "support/Socks4aHttpClient.h"
#include "support/Socks5HttpClient.h"
#include "support/TestCertificate.h"
#include "support/TestEnvironment.h"
#include "support/VmessTestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using Norvane::Platform::FrontedPort;
using Norvane::Platform::V2RayConfigTranslator;
using Norvane::Platform::V2RayTranslation;

namespace {

// Listen port of the mixed inbound in every document the core runs. VERIFY_CORE_PORTS_FREE's
// message and the expected failure lines in takenPortFailsAtOnce_data spell out 10315, so a change
// here must be made there too.
constexpr quint16 kMixedPort = 10315;
// Listen port of the "dns-in" inbound. Like kMixedPort, its number also appears literally in
// VERIFY_CORE_PORTS_FREE's message and in takenPortFailsAtOnce_data.
constexpr quint16 kDnsPort = 16450;
// Handed to VmessTestServer::start and requested through the mixed port. sendsLoopbackDirect
// expects a request for it to fail when no vmess server runs, because by name it matches no direct
// rule and goes to "proxy".
const QString kTunnelOnlyName = QStringLiteral("tunnel-only.test");
// The fixed body every FixedReplyHttpServer returns. It is 21 bytes long, and answers are checked
// to end with it.
const QByteArray kBody = "answered on 127.0.0.1";

// Added as one "domain_suffix" rule to "direct" only when globalRouting is false. kSmartRules
// expects the same entries in the same order, each prefixed with "domain:".
const QStringList kDomesticSuffixes = {"cn", "com.cn", "baidu.com", "qq.com", "taobao.com", "tmall.com",
                                       "jd.com", "sina.com.cn", "sohu.com", "163.com", "bilibili.com",
                                       "douyin.com", "aliyun.com", "360.cn"};
// Added as one "ip_cidr" rule to "direct" after the suffix rule when globalRouting is false.
// kSmartRules expects these ranges unchanged, in this order.
const QStringList kDomesticRanges = {"1.0.1.0/24", "1.0.2.0/23", "1.0.8.0/21", "1.0.32.0/19",
                                     "1.1.0.0/24", "1.1.2.0/23", "1.1.4.0/22", "1.1.8.0/21",
                                     "223.5.5.5/32", "223.6.6.6/32", "114.114.114.114/32"};

// The fields of a vmess link that the client's document uses.
struct LinkServer
{
    QString address = QStringLiteral("vpn.example.com");
    int port = 443;
    QString security = QStringLiteral("auto");
    // Copied into "alter_id". translatesVmessStream sets it to 4 to show that it reaches the vmess
    // user entry.
    int alterId = 0;
    QString network = QStringLiteral("tcp");
    // Used only when network is "ws". An empty path becomes "/" in the transport.
    QString path;
    // Used only for "ws". When empty, the transport carries no "headers" member at all.
    QString host;
    // Only the value "tls" adds a "tls" object. Any other value leaves it out, and the translation
    // then reads "security": "none".
    QString tls = QStringLiteral("none");
    // When empty, the TLS "server_name" falls back to address. With the defaults it becomes
    // vpn.example.com, as the "TLS over tcp without sni" row expects.
    QString sni;
    // When false, clientDocument appends the domestic suffix and range rules after the three base
    // rules.
    bool globalRouting = true;
};

// The proxy core's document as the client writes it for a server.
QJsonObject clientDocument(const LinkServer &server)
{
    // The uuid is always VmessTestServer::userId(), so any running VmessTestServer accepts the
    // outbound.
    QJsonObject vmess{{"type", "vmess"}, {"tag", "proxy"}, {"server", server.address},
                      {"server_port", server.port}, {"uuid", VmessTestServer::userId()},
                      {"security", server.security}, {"alter_id", server.alterId}};
    // Only "ws" adds a transport. Every other network, "tcp" included, leaves the member out, and
    // the translation then gives "network": "tcp".
    if (server.network == QLatin1String("ws")) {
        QJsonObject transport{{"type", "ws"}, {"path", server.path.isEmpty() ? "/" : server.path}};
        if (!server.host.isEmpty())
            transport.insert("headers", QJsonObject{{"Host", server.host}});
        vmess.insert("transport", transport);
    }
    if (server.tls == QLatin1String("tls"))
        vmess.insert("tls", QJsonObject{{"enabled", true},
                                        {"server_name", server.sni.isEmpty() ? server.address : server.sni},
                                        {"insecure", false}});

    QJsonArray rules{
        QJsonObject{{"inbound", "dns-in"}, {"outbound", "dns-out"}},
        QJsonObject{{"port", 53}, {"outbound", "dns-out"}},
        QJsonObject{{"ip_cidr", QJsonArray{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"}},
                    {"outbound", "direct"}}};
    // These rules are appended after the base rules. In the translation they therefore sit before
    // the final catch-all proxy rule, as in kSmartRules.
    if (!server.globalRouting) {
        rules.append(QJsonObject{{"domain_suffix", QJsonArray::fromStringList(kDomesticSuffixes)}, {"outbound", "direct"}});
        rules.append(QJsonObject{{"ip_cidr", QJsonArray::fromStringList(kDomesticRanges)}, {"outbound", "direct"}});
    }

    // Indexes 0 and 1 are edited by the refusal rows. "dns-block" has an rcode address that the
    // translator drops with a note while no other member names it. Naming it as "final" turns the
    // drop into a refusal.
    const QJsonArray dnsServers{
        QJsonObject{{"tag", "dns-remote"}, {"address", "https://1.1.1.1/dns-query"}, {"address_resolver", "dns-direct"}},
        QJsonObject{{"tag", "dns-direct"}, {"address", "223.5.5.5"}, {"address_resolver", "dns-local"}, {"detour", "direct"}},
        QJsonObject{{"tag", "dns-local"}, {"address", "223.5.5.5"}, {"detour", "direct"}},
        QJsonObject{{"tag", "dns-block"}, {"address", "rcode://success"}}};
    // Positions matter to the edited rows: inbounds 0 is "mixed-in" and 1 is "dns-in"; outbounds 0
    // is vmess, 1 "dns-out", 2 "direct", 3 "block". The DNS rule for the server's own name becomes
    // kDns's "full:" domain on 223.5.5.5.
    return {
        {"log", QJsonObject{{"level", "warning"}}},
        {"dns", QJsonObject{{"servers", dnsServers},
                            {"rules", QJsonArray{QJsonObject{{"domain", server.address}, {"server", "dns-direct"}}}},
                            {"final", "dns-remote"},
                            {"independent_cache", true}}},
        {"inbounds", QJsonArray{QJsonObject{{"type", "mixed"}, {"tag", "mixed-in"}, {"listen", "127.0.0.1"},
                                            {"listen_port", kMixedPort}, {"sniff", true},
                                            {"sniff_override_destination", true}, {"set_system_proxy", false}},
                                QJsonObject{{"type", "direct"}, {"tag", "dns-in"}, {"listen", "127.0.0.1"},
                                            {"listen_port", kDnsPort}}}},
        {"outbounds", QJsonArray{vmess, QJsonObject{{"type", "dns"}, {"tag", "dns-out"}},
                                 QJsonObject{{"type", "direct"}, {"tag", "direct"}},
                                 QJsonObject{{"type", "block"}, {"tag", "block"}}}},
        {"route", QJsonObject{{"rules", rules}, {"final", "proxy"}, {"auto_detect_interface", true}}}};
}

// Indented UTF-8 JSON. The same text goes both to translate and into the file the core reads, so
// both paths parse identical bytes.
QByteArray documentText(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Parses an expected literal as an object or an array. qFatal stops the whole run, because a
// malformed expectation is an error in these tests and not in the translator.
QJsonValue json(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull())
        qFatal("bad expectation in the test: %s", qPrintable(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Compact text makes comparisons ignore whitespace. QJsonObject keeps its keys sorted, so member
// order in an expected literal does not matter, while array order still does.
QString compact(const QJsonValue &value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The value at `path` (keys, or indexes of arrays) replaced; an undefined value removes it.
QJsonValue edited(const QJsonValue &node, QStringList path, const QJsonValue &value)
{
    // The recursion ends here: the rest of the path is used up, so the value replaces the node
    // whole.
    if (path.isEmpty())
        return value;
    // path is taken by value, so consuming it here leaves the caller's list untouched.
    const QString step = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = step.toInt();
        // A removal happens only at the last step, with an undefined value. For example,
        // {"outbounds", "0", "server_port"} with Undefined descends into the outbounds array at
        // index 0, then removes "server_port" from that object.
        if (path.isEmpty() && value.isUndefined())
            array.removeAt(index);
        else
            array[index] = edited(array.at(index), path, value);
        return array;
    }
    // Any non-array node is treated as an object. A missing key yields undefined, whose toObject()
    // is empty, so a path can also add a new member, such as "flow" on the vmess outbound.
    QJsonObject object = node.toObject();
    if (path.isEmpty() && value.isUndefined())
        object.remove(step);
    else
        object.insert(step, edited(object.value(step), path, value));
    return object;
}

// Always starts from the default LinkServer's document, so each refusal row differs from a valid
// document by exactly one edit.
QByteArray editedDocument(const QStringList &path, const QJsonValue &value)
{
    return documentText(edited(clientDocument({}), path, value).toObject());
}

// Loopback ports for v2ray's inbounds, handed out in order from 40001, so a translation is fixed.
std::function<quint16()> numberedPorts()
{
    // Shared so that every copy of the returned function advances one counter. The first three
    // calls give 40001, 40002 and 40003, the ports in kInbounds. Each numberedPorts() call starts
    // again from 40000.
    auto last = std::make_shared<quint16>(40000);
    return [last] { return ++*last; };
}

QJsonObject translated(const LinkServer &server)
{
    // The error is only warned about, and the config is returned anyway. On refusal it is empty,
    // so the caller's comparison fails and shows the difference.
    const V2RayTranslation translation = V2RayConfigTranslator::translate(documentText(clientDocument(server)), numberedPorts());
    if (!translation.error.isEmpty())
        qWarning().noquote() << "translation refused:" << translation.error;
    return translation.config;
}

// The document's ports are the stand-in's; v2ray listens behind them on ports of its own.
const char kInbounds[] = R"([
    {"tag": "mixed-in", "protocol": "socks", "listen": "127.0.0.1", "port": 40001,
     "settings": {"auth": "noauth", "udp": true, "ip": "127.0.0.1"},
     "sniffing": {"enabled": true, "destOverride": ["http", "tls"]}},
    {"tag": "mixed-in-http", "protocol": "http", "listen": "127.0.0.1", "port": 40002, "settings": {},
     "sniffing": {"enabled": true, "destOverride": ["http", "tls"]}},
    {"tag": "dns-in", "protocol": "dokodemo-door", "listen": "127.0.0.1", "port": 40003,
     "settings": {"address": "1.1.1.1", "port": 53, "network": "tcp,udp"}}
])";

// The final server first; the server's own name goes to the direct resolver. ("\/" is JSON's
// slash: moc takes a double slash for a comment even in a raw string.)
const char kDns[] = R"({
    "tag": "dns-internal",
    "servers": [{"address": "https:\/\/1.1.1.1\/dns-query"},
                {"address": "223.5.5.5", "port": 53, "domains": ["full:vpn.example.com"]}]
})";

// The document's "warning" level passes through under v2ray's "loglevel" key.
const char kLog[] = R"({"loglevel": "warning"})";

// The outbounds after the vmess one, with their tags kept: "dns" maps to "dns", "direct" to
// "freedom" with UseIP, "block" to "blackhole".
const char kOtherOutbounds[] = R"([
    {"tag": "dns-out", "protocol": "dns"},
    {"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIP"}},
    {"tag": "block", "protocol": "blackhole"}
])";

// %1 the user id, %2 the stream settings.
const char kVmessOutbound[] = R"({
    "tag": "proxy", "protocol": "vmess",
    "settings": {"vnext": [{"address": "vpn.example.com", "port": 443,
                            "users": [{"id": "%1", "alterId": 4, "security": "chacha20-poly1305"}]}]},
    "streamSettings": %2
})";

const char kGlobalRules[] = R"([
    {"type": "field", "inboundTag": ["dns-internal"], "ip": ["1.1.1.1"], "outboundTag": "proxy"},
    {"type": "field", "inboundTag": ["dns-internal"], "ip": ["223.5.5.5"], "outboundTag": "direct"},
    {"type": "field", "inboundTag": ["dns-in"], "outboundTag": "dns-out"},
    {"type": "field", "port": "53", "outboundTag": "dns-out"},
    {"type": "field", "ip": ["10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"], "outboundTag": "direct"},
    {"type": "field", "network": "tcp,udp", "outboundTag": "proxy"}
])";

// The global list plus the two smart rules, placed before the catch-all so that domestic names and
// ranges win over "proxy".
const char kSmartRules[] = R"([
    {"type": "field", "inboundTag": ["dns-internal"], "ip": ["1.1.1.1"], "outboundTag": "proxy"},
    {"type": "field", "inboundTag": ["dns-internal"], "ip": ["223.5.5.5"], "outboundTag": "direct"},
    {"type": "field", "inboundTag": ["dns-in"], "outboundTag": "dns-out"},
    {"type": "field", "port": "53", "outboundTag": "dns-out"},
    {"type": "field", "ip": ["10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"], "outboundTag": "direct"},
    {"type": "field", "outboundTag": "direct", "domain": ["domain:cn", "domain:com.cn", "domain:baidu.com",
        "domain:qq.com", "domain:taobao.com", "domain:tmall.com", "domain:jd.com", "domain:sina.com.cn",
        "domain:sohu.com", "domain:163.com", "domain:bilibili.com", "domain:douyin.com", "domain:aliyun.com",
        "domain:360.cn"]},
    {"type": "field", "outboundTag": "direct", "ip": ["1.0.1.0/24", "1.0.2.0/23", "1.0.8.0/21", "1.0.32.0/19",
        "1.1.0.0/24", "1.1.2.0/23", "1.1.4.0/22", "1.1.8.0/21", "223.5.5.5/32", "223.6.6.6/32",
        "114.114.114.114/32"]},
    {"type": "field", "network": "tcp,udp", "outboundTag": "proxy"}
])";

QStringList commandLine(qint64 pid)
{
    // /proc/<pid>/cmdline separates arguments with NUL bytes. An unreadable file, such as that of
    // an ended process, gives an empty list.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList parts = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    // Removes the empty piece after the trailing NUL. It would also remove any empty argument in
    // the middle.
    parts.removeAll(QString());
    return parts;
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // Every directory entry is tried. Entries without a readable stat file are skipped by the open
    // check below.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children.append(entry.toLongLong());
    }
    return children;
}

// Checked before each start, so a port held by another program fails with this message instead of
// as an unexplained start failure of the core.
#define VERIFY_CORE_PORTS_FREE()                                                                      \
    QVERIFY2(LocalPort::isFree(kMixedPort) && LocalPort::isFree(kDnsPort),                            \
             "ports 10315 and 16450 of 127.0.0.1 are taken by another program")

// A core ended with the test function, however the function leaves.
class CoreProcess : public QProcess
{
public:
    ~CoreProcess() override
    {
        // kill sends SIGKILL, and the wait of up to 5 s lets the process be reaped before the next
        // test function checks the ports.
        kill();
        waitForFinished(5000);
    }
};

// Waits for `text` on the process's standard output, where v2ray writes its access log.
bool waitForOutput(QProcess &process, QByteArray *seen, const QByteArray &text)
{
    // Polls, appending everything read to *seen, so that a failed wait can print all output seen
    // so far. It gives false after 5000 ms.
    return QTest::qWaitFor([&] {
        *seen += process.readAllStandardOutput();
        return seen->contains(text);
    }, 5000);
}

// The ways a program asks the mixed port for a web page.
enum class Way { Socks5, Socks4a, HttpGet, HttpConnect };

// Every way asks the core's mixed port. The request goes out as a name or an address exactly as
// given, and the proxy resolves any name.
HttpAnswer getThrough(Way way, const QString &host, quint16 port)
{
    switch (way) {
    case Way::Socks5:
        return Socks5HttpClient::get(kMixedPort, host, port);
    case Way::Socks4a:
        return Socks4aHttpClient::get(kMixedPort, host, port);
    case Way::HttpGet:
        return HttpProxyClient::get(kMixedPort, host, port);
    case Way::HttpConnect:
        return HttpProxyClient::getThroughConnect(kMixedPort, host, port);
    }
    // Reached only for a value outside the four enumerators, giving a default HttpAnswer.
    return {};
}

// v2ray's access-log entry for a request to host:port that came in the given way.
QByteArray accessLogEntry(Way way, const QString &host, quint16 port, const char *outbound)
{
    const QByteArray authority = host.toUtf8() + ':' + QByteArray::number(port);
    const QByteArray destination = way == Way::Socks5 || way == Way::Socks4a ? "tcp:" + authority
                                   : way == Way::HttpGet ? "http://" + authority + '/'
                                                         : "//" + authority;
    return "accepted " + destination + " [" + outbound + ']';
}

bool isFreeForDatagrams(quint16 port)
{
    QUdpSocket socket;
    // DontShareAddress makes the bind fail if anything already holds the UDP port. The socket is
    // closed on return, so the port is free again for the caller.
    return socket.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress);
}

// A connection to the mixed port that the test keeps open; `closedByPeer` tells when the core
// has closed it.
class HeldConnection
{
public:
    explicit HeldConnection(const QByteArray &opening = {})
    {
        m_socket.connectToHost(QHostAddress::LocalHost, kMixedPort);
        // The opening is written only when the connection succeeded within 5 s. An empty opening
        // leaves the connection silent.
        if (m_socket.waitForConnected(5000) && !opening.isEmpty())
            m_socket.write(opening);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Asked of the socket itself: the core's close has arrived by the time it returns.
    bool isOpenAtPeer() const
    {
        char byte;
        // The peek reads nothing, and MSG_DONTWAIT returns at once. Only EAGAIN, meaning no data
        // and no end of stream, counts as open; a 0 return (peer closed) or pending data gives
        // false.
        return isConnected() && ::recv(int(m_socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0
            && errno == EAGAIN;
    }
    bool waitUntilClosedByPeer(int timeoutMs)
    {
        // Reading discards whatever the core sent and lets the socket notice the close. It is true
        // once the state is unconnected within the timeout.
        return QTest::qWaitFor([this] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// A SOCKS 5 UDP association through the mixed port, answered and then held open, as a client
// does for as long as it sends datagrams.
class UdpAssociation : public HeldConnection
{
public:
    UdpAssociation()
        : HeldConnection(QByteArray("\x05\x01\x00", 3))
    {
        // Waits for the two-byte method reply. Anything but version 5 with method 0 returns early,
        // leaving m_answered false.
        if (!QTest::qWaitFor([this] { return socket().bytesAvailable() >= 2; }, 5000)
            || socket().read(2) != QByteArray("\x05\x00", 2))
            return;
        // The 10-byte UDP-associate request, sent only after the greeting was answered.
        socket().write(QByteArray("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        // Counted as answered only when at least 10 bytes arrive and begin with version 5 and
        // success. The bound address in the reply is not examined.
        m_answered = QTest::qWaitFor([this] { return socket().bytesAvailable() >= 10; }, 5000)
            && socket().read(10).startsWith(QByteArray("\x05\x00", 2));
    }
    bool isAnswered() const { return m_answered; }

private:
    bool m_answered = false;
};

// The core's open sockets, its listening ones included.
int socketCount(qint64 pid)
{
    // Entries in fd are links to targets such as "socket:[n]" that do not exist as files.
    // QDir::System is what lists such broken links.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    int count = 0;
    for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot))
        count += QFileInfo(descriptors.filePath(entry)).symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
    return count;
}

// Gives -1 when the status file cannot be read or has no "Threads:" line. mid(8) skips the 8
// characters of "Threads:".
int threadCount(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The core's three listening sockets: 10315, and 16450 for TCP and UDP.
constexpr int kListeningSockets = 3;

// Reads one answer with a Content-Length from a connection kept open.
QByteArray readAnswer(QTcpSocket &socket)
{
    // With "Content-Length: 21", the wait ends once 21 bytes follow the blank line. Offset 15
    // skips "content-length:". An answer without that header waits the full 5 s, and the caller
    // judges whatever arrived.
    QByteArray answer;
    (void)QTest::qWaitFor([&] {
        answer += socket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = answer.left(headEnd).toLower();
        const qsizetype length = head.indexOf("content-length:");
        return length >= 0 && answer.size() - headEnd - 4 >= head.mid(length + 15).split('\r').value(0).trimmed().toLongLong();
    }, 5000);
    return answer;
}

// A fresh SOCKS 5 request and a fresh HTTP proxy GET, each to the end of its answer; the
// first failure, or nothing.
QString failedFreshRequest(quint16 httpPort, const QByteArray &body)
{
    // Stops at the first failing way. It returns that way's transport error, or, when the
    // transport worked but the body differs, the body received.
    for (Way way : {Way::Socks5, Way::HttpGet}) {
        const HttpAnswer answer = getThrough(way, QStringLiteral("127.0.0.1"), httpPort);
        if (!answer.error.isEmpty() || answer.body != body)
            return answer.error.isEmpty() ? QStringLiteral("another body: ") + QString::fromUtf8(answer.body) : answer.error;
    }
    return {};
}

// Expected on the core's standard error. 65536 bytes is the 64 KiB head bound that
// closesEndlessRequestHeads and passesRequestsWithinTheBound exercise from both sides.
const QByteArray kLongHeadNote =
    "note: closed a connection to 127.0.0.1:10315: its request head passed 65536 bytes without its end";

} // namespace

class ProxyCoreStandinTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void translatesInboundsDnsAndLog();
    void translatesRouting_data();
    void translatesRouting();
    void translatesVmessStream_data();
    void translatesVmessStream();
    void v2rayAcceptsTranslation_data();
    void v2rayAcceptsTranslation();
    void refusesMalformedDocument_data();
    void refusesMalformedDocument();
    void refusesWithoutLoopbackPort();
    void routesBothInboundsOfMixedPort();

    void answersVersion();
    void tunnelsNameThroughVmess_data();
    void tunnelsNameThroughVmess();
    void sendsLoopbackDirect();
    void passesDnsOn_data();
    void passesDnsOn();
    void closesSilentAndGarbledConnections_data();
    void closesSilentAndGarbledConnections();
    void servesBesideHeldConnections();
    void makesRoomAtTheDescriptorLimit();
    void closesEndlessRequestHeads_data();
    void closesEndlessRequestHeads();
    void passesRequestsWithinTheBound_data();
    void passesRequestsWithinTheBound();
    void servesPortsBeforeV2RayAndLeavesNothingBehind();
    void takenPortFailsAtOnce_data();
    void takenPortFailsAtOnce();
    void failsClearly_data();
    void failsClearly();

private:
    // The core binary under test. Its presence and execute permission are checked once in
    // initTestCase.
    static QString corePath() { return TestEnvironment::helperPath(QStringLiteral("resources/vpn/x32/xray.exe")); }
    QString writeDocument(const QByteArray &text);
    QProcessEnvironment coreEnvironment() const;
    bool startCore(QProcess &core, const QJsonObject &document, const QProcessEnvironment &environment);
    bool startDirectCore(QProcess &core, const QProcessEnvironment &environment);
    bool startPatientDirectCore(QProcess &core);
    // Hidden entries count too, so any file the core leaves in its temporary folder fails the
    // check.
    bool tmpIsEmpty() const { return QDir(m_tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    // Holds norvane_config.json, which each writeDocument call overwrites, and v2ray.json.
    QTemporaryDir m_work;
    QTemporaryDir m_tmp; // the core's temporary folder: what it leaves there shows
    // Created once in initTestCase. It serves both the TLS vmess server and the core's
    // SSL_CERT_FILE for trusted rows.
    std::unique_ptr<TestCertificate> m_certificate;
};

void ProxyCoreStandinTest::initTestCase()
{
    // Runs before anything else, so every later child environment comes from the isolated one.
    TestEnvironment::isolate();
    QVERIFY(m_work.isValid() && m_tmp.isValid());
    QVERIFY2(QFileInfo(corePath()).isExecutable(), qPrintable(corePath()));
    // The translation is checked against a real v2ray, and the core runs that binary by default.
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/v2ray")).isExecutable(), "install the v2ray package");
    m_certificate = std::make_unique<TestCertificate>();
    QVERIFY2(m_certificate->isValid(), qPrintable(m_certificate->errorString()));
}

QString ProxyCoreStandinTest::writeDocument(const QByteArray &text)
{
    // Every call reuses one path, and Truncate ensures a shorter document leaves no tail of the
    // previous one. A failed write stops the run, since no core could then read its document.
    QFile file(m_work.filePath(QStringLiteral("norvane_config.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write the document");
    return file.fileName();
}

QProcessEnvironment ProxyCoreStandinTest::coreEnvironment() const
{
    QProcessEnvironment environment = TestEnvironment::childEnvironment();
    // Points the core's temporary files at m_tmp, where tmpIsEmpty can see what it leaves.
    environment.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    // Removed so that only failsClearly, which sets it per row, changes which v2ray the core runs.
    // The other slots expect /usr/bin/v2ray.
    environment.remove(QStringLiteral("NORVANE_V2RAY"));
    return environment;
}

bool ProxyCoreStandinTest::startCore(QProcess &core, const QJsonObject &document,
                                     const QProcessEnvironment &environment)
{
    core.setProcessEnvironment(environment);
    Norvane::Platform::startTiedChild(core, corePath(),
                                      {"run", "-c", writeDocument(documentText(document)), "--disable-color"});
    // Counts as started only once the mixed port accepts connections within 5 s. Otherwise both
    // output streams are printed to show why.
    if (core.waitForStarted(5000) && LocalPort::waitUntilServed(kMixedPort, 5000))
        return true;
    qWarning().noquote() << "the core does not serve:" << core.readAllStandardError() << core.readAllStandardOutput();
    return false;
}

// A core whose server does not exist: only what goes direct (loopback) arrives.
bool ProxyCoreStandinTest::startDirectCore(QProcess &core, const QProcessEnvironment &environment)
{
    LinkServer server;
    server.address = QStringLiteral("127.0.0.1");
    // A port picked as free, where nothing listens, so anything routed to "proxy" fails to
    // connect.
    server.port = LocalPort::pickFree();
    return startCore(core, clientDocument(server), environment);
}

// A direct core that waits long for handshakes, so that silent connections stay open while a
// test looks at them.
bool ProxyCoreStandinTest::startPatientDirectCore(QProcess &core)
{
    QProcessEnvironment environment = coreEnvironment();
    // 120000 ms, two minutes, outlasts every wait in the slots that hold connections, so only the
    // descriptor limit or the test itself closes them.
    environment.insert(QStringLiteral("NORVANE_CORE_HANDSHAKE_WAIT_MS"), QStringLiteral("120000"));
    return startDirectCore(core, environment);
}

void ProxyCoreStandinTest::translatesInboundsDnsAndLog()
{
    const V2RayTranslation translation = V2RayConfigTranslator::translate(documentText(clientDocument({})), numberedPorts());
    QVERIFY2(translation.error.isEmpty(), qPrintable(translation.error));
    const QJsonObject config = translation.config;

    // QJsonObject::keys() is sorted, so this order holds whatever order the translator inserts its
    // members in.
    QCOMPARE(config.keys(), QStringList({"dns", "inbounds", "log", "outbounds", "routing"}));
    QCOMPARE(compact(config.value("inbounds")), compact(json(kInbounds)));
    // The ports the core itself serves in front of v2ray. The mixed port maps to SOCKS 40001 and
    // HTTP 40002, and the DNS port forwards to 40003, numbered in the order translate asked for
    // ports.
    QCOMPARE(translation.fronted.size(), 2);
    const FrontedPort mixed = translation.fronted[0];
    QCOMPARE(QStringList({mixed.tag, mixed.listen}), QStringList({"mixed-in", "127.0.0.1"}));
    QCOMPARE(QList<int>({mixed.port, mixed.socksPort, mixed.httpPort, mixed.forwardPort}),
             QList<int>({kMixedPort, 40001, 40002, 0}));
    const FrontedPort dns = translation.fronted[1];
    QCOMPARE(QStringList({dns.tag, dns.listen}), QStringList({"dns-in", "127.0.0.1"}));
    QCOMPARE(QList<int>({dns.port, dns.socksPort, dns.httpPort, dns.forwardPort}), QList<int>({kDnsPort, 0, 0, 40003}));
    QCOMPARE(compact(config.value("dns")), compact(json(kDns)));
    QCOMPARE(compact(config.value("log")), compact(json(kLog)));
    QJsonArray outbounds = config.value("outbounds").toArray();
    // Only the vmess outbound is removed here. Its content depends on the link's fields and is
    // checked row by row in translatesVmessStream.
    outbounds.removeFirst(); // the vmess outbound: see translatesVmessStream
    QCOMPARE(compact(outbounds), compact(json(kOtherOutbounds)));
    // With the default document, dropping "dns-block" is the only note.
    QCOMPARE(translation.notes,
             QStringList{"dropped DNS server \"dns-block\" (rcode://success): v2ray has no equivalent"});
}

void ProxyCoreStandinTest::translatesRouting_data()
{
    QTest::addColumn<bool>("globalRouting");
    QTest::addColumn<QString>("rules");

    QTest::newRow("global") << true << QString(kGlobalRules);
    QTest::newRow("smart") << false << QString(kSmartRules);
}

void ProxyCoreStandinTest::translatesRouting()
{
    QFETCH(bool, globalRouting);
    QFETCH(QString, rules);
    LinkServer server;
    server.globalRouting = globalRouting;

    const QJsonObject routing = translated(server).value("routing").toObject();
    // The document does not set a domain strategy, yet "AsIs" is expected in both routing modes.
    QCOMPARE(routing.value("domainStrategy").toString(), QStringLiteral("AsIs"));
    QCOMPARE(compact(routing.value("rules")), compact(json(rules)));
}

void ProxyCoreStandinTest::translatesVmessStream_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("sni");
    QTest::addColumn<QString>("streamSettings");

    QTest::newRow("tcp") << "tcp" << "" << "" << "none" << ""
                         << R"({"network": "tcp", "security": "none"})";
    QTest::newRow("ws with host over TLS with sni")
        << "ws" << "/ws" << "cdn.example.com" << "tls" << "sni.example.com"
        << R"({"network": "ws", "security": "tls",
               "tlsSettings": {"serverName": "sni.example.com", "allowInsecure": false},
               "wsSettings": {"path": "/ws", "headers": {"Host": "cdn.example.com"}}})";
    // An empty path becomes "/", and an empty host yields no headers object.
    QTest::newRow("ws without path or host") << "ws" << "" << "" << "none" << ""
                                             << R"({"network": "ws", "security": "none", "wsSettings": {"path": "/"}})";
    // With no sni, serverName falls back to the server address from the default LinkServer.
    QTest::newRow("TLS over tcp without sni")
        << "tcp" << "" << "" << "tls" << ""
        << R"({"network": "tcp", "security": "tls",
               "tlsSettings": {"serverName": "vpn.example.com", "allowInsecure": false}})";
}

void ProxyCoreStandinTest::translatesVmessStream()
{
    QFETCH(QString, network);
    QFETCH(QString, path);
    QFETCH(QString, host);
    QFETCH(QString, tls);
    QFETCH(QString, sni);
    QFETCH(QString, streamSettings);
    LinkServer server;
    server.network = network;
    server.path = path;
    server.host = host;
    server.tls = tls;
    server.sni = sni;
    // Non-default values, so the expected chacha20-poly1305 and alterId 4 in kVmessOutbound can
    // only come from the link.
    server.security = QStringLiteral("chacha20-poly1305");
    server.alterId = 4;

    // %1 takes the user id and %2 the row's streamSettings text, which json() then parses as part
    // of the whole outbound.
    const QJsonValue expected = json(QString::fromLatin1(kVmessOutbound).arg(VmessTestServer::userId(), streamSettings));
    QCOMPARE(compact(translated(server).value("outbounds").toArray().first()), compact(expected));
}

void ProxyCoreStandinTest::v2rayAcceptsTranslation_data()
{
    QTest::addColumn<bool>("globalRouting");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("tls");

    QTest::newRow("global, tcp") << true << "tcp" << "none";
    QTest::newRow("smart, ws over TLS") << false << "ws" << "tls";
}

// v2ray reads the translation as it is meant: it rejects wrong types and unknown protocols,
// though it says nothing of members it does not know (the comparisons above cover those).
void ProxyCoreStandinTest::v2rayAcceptsTranslation()
{
    QFETCH(bool, globalRouting);
    QFETCH(QString, network);
    QFETCH(QString, tls);
    LinkServer server;
    server.globalRouting = globalRouting;
    server.network = network;
    server.tls = tls;
    server.host = QStringLiteral("cdn.example.com");

    QFile file(m_work.filePath(QStringLiteral("v2ray.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(translated(server)).toJson());
    file.close();
    QProcess v2ray;
    // "-test" only checks the configuration and exits. Both streams are gathered below because the
    // success line and any error may come on either.
    Norvane::Platform::startTiedChild(v2ray, QStringLiteral("/usr/bin/v2ray"), {"-test", "-config", file.fileName()});
    QVERIFY(v2ray.waitForFinished(10000));
    const QByteArray output = v2ray.readAllStandardOutput() + v2ray.readAllStandardError();
    QVERIFY2(v2ray.exitCode() == 0 && output.contains("Configuration OK."), output.constData());
}

void ProxyCoreStandinTest::refusesMalformedDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");

    // Each row is the default document with one edit at the path, paired with the exact error text
    // translate must give.
    const auto row = [](const char *name, const QStringList &path, const QJsonValue &value, const char *error) {
        QTest::newRow(name) << editedDocument(path, value) << QString::fromUtf8(error);
    };
    // The text is 14 bytes, and the parser reports the unterminated array at its end, offset 14.
    QTest::newRow("not JSON") << QByteArray("{\"inbounds\": [") << "the document is not valid JSON: unterminated array at offset 14";
    QTest::newRow("not an object") << QByteArray("[]") << "the document is not a JSON object";
    // "routing" is v2ray's member name. The client document uses "route", so this name is unknown
    // there.
    row("unknown top-level member", {"routing"}, QJsonObject{}, R"(the document: unknown member "routing")");
    row("no inbounds", {"inbounds"}, QJsonValue::Undefined, "the document has no inbounds");
    row("no outbounds", {"outbounds"}, QJsonArray{}, "the document has no outbounds");
    row("log level unknown", {"log", "level"}, "loud",
        R"(log: level "loud" is not one of debug, error, fatal, info, panic, trace, warn, warning)");
    row("inbound type unknown", {"inbounds", "0", "type"}, "tun", R"(inbounds[0]: inbound type "tun" cannot be mapped to v2ray)");
    // The text "10315" is refused although it reads as a number; only a JSON integer is accepted.
    row("inbound port as text", {"inbounds", "0", "listen_port"}, "10315",
        R"(inbounds[0]: "listen_port" must be an integer from 1 to 65535)");
    row("inbound port out of range", {"inbounds", "1", "listen_port"}, 70000,
        R"(inbounds[1]: "listen_port" must be an integer from 1 to 65535)");
    row("inbound listen not an address", {"inbounds", "0", "listen"}, "localhost",
        R"(inbounds[0]: "listen" is not an IP address: localhost)");
    row("inbound sets the system proxy", {"inbounds", "0", "set_system_proxy"}, true,
        R"(inbounds[0]: "set_system_proxy" cannot be done by the core; the client sets the system proxy)");
    // "mixed-in-http" is the tag the translator gives the mixed port's HTTP inbound, so a document
    // inbound with that tag collides with it.
    row("inbound tag taken by the mixed port's HTTP side", {"inbounds", "1", "tag"}, "mixed-in-http",
        R"(inbounds[1]: the tag "mixed-in-http" is used twice)");
    // Replaces the whole "dns-in" element with a string.
    row("inbound element not an object", {"inbounds", "1"}, "dns-in", "inbounds[1]: must be an object");
    row("outbound type unknown", {"outbounds", "2", "type"}, "shadowsocks",
        R"(outbounds[2]: outbound type "shadowsocks" cannot be mapped to v2ray)");
    row("outbound tag twice", {"outbounds", "3", "tag"}, "direct", R"(outbounds[3]: the tag "direct" is used twice)");
    row("vmess member unknown", {"outbounds", "0", "flow"}, "xtls", R"(outbounds[0]: unknown member "flow")");
    row("vmess uuid not a UUID", {"outbounds", "0", "uuid"}, "not-a-uuid", R"(outbounds[0]: "uuid" is not a UUID: not-a-uuid)");
    row("vmess without server", {"outbounds", "0", "server"}, "", R"(outbounds[0]: "server" must not be empty)");
    row("vmess port missing", {"outbounds", "0", "server_port"}, QJsonValue::Undefined, R"(outbounds[0]: "server_port" is missing)");
    row("vmess security unknown", {"outbounds", "0", "security"}, "rc4",
        R"(outbounds[0]: vmess security "rc4" is not one of auto, none, zero, aes-128-gcm, chacha20-poly1305)");
    row("vmess transport not ws", {"outbounds", "0", "transport"}, QJsonObject{{"type", "grpc"}},
        R"(outbounds[0].transport: transport type "grpc" cannot be mapped to v2ray)");
    row("vmess tls not an object", {"outbounds", "0", "tls"}, true, R"(outbounds[0]: "tls" must be an object)");
    row("route rule member unknown", {"route", "rules", "2", "domain_keyword"}, QJsonArray{"example"},
        R"(route.rules[2]: unknown member "domain_keyword")");
    // Removing "ip_cidr" from rule 2 leaves it with only an outbound.
    row("route rule without condition", {"route", "rules", "2", "ip_cidr"}, QJsonValue::Undefined,
        "route.rules[2]: the rule has no condition");
    row("route rule to unknown outbound", {"route", "rules", "0", "outbound"}, "nowhere",
        R"(route.rules[0]: outbound "nowhere" is not an outbound tag)");
    row("route rule from unknown inbound", {"route", "rules", "0", "inbound"}, "nowhere-in",
        R"(route.rules[0]: inbound "nowhere-in" is not an inbound tag)");
    // The path reaches into the first element of rule 2's "ip_cidr" array. A prefix length of 33
    // exceeds the 32 bits of IPv4.
    row("route rule range malformed", {"route", "rules", "2", "ip_cidr", "0"}, "10.0.0.0/33",
        R"(route.rules[2]: "10.0.0.0/33" is not an IP address or range)");
    row("route rule port as text", {"route", "rules", "1", "port"}, "53",
        R"(route.rules[1]: "port" must be a port or a list of ports from 1 to 65535)");
    row("route final unknown", {"route", "final"}, "nowhere", R"(route: final "nowhere" is not an outbound tag)");
    row("dns final unknown", {"dns", "final"}, "dns-nowhere", R"(dns: final "dns-nowhere" is not a DNS server tag)");
    // As an unused server, "dns-block" is only dropped with a note. Once "final" names it, it
    // would answer queries, so the document is refused.
    row("dns final without equivalent", {"dns", "final"}, "dns-block",
        "dns: server \"dns-block\" (rcode://success) answers queries, and v2ray has no equivalent");
    row("dns rule to unknown server", {"dns", "rules", "0", "server"}, "dns-nowhere",
        R"(dns.rules[0]: server "dns-nowhere" is not a DNS server tag)");
    row("dns server address without equivalent", {"dns", "servers", "0", "address"}, "tls://1.1.1.1",
        "dns.servers[0]: DNS server address \"tls://1.1.1.1\" has no equivalent in v2ray 4.34");
    row("dns server detour unknown", {"dns", "servers", "1", "detour"}, "nowhere",
        R"(dns.servers[1]: detour "nowhere" is not an outbound tag)");
    row("dns resolver unknown", {"dns", "servers", "0", "address_resolver"}, "dns-nowhere",
        R"(dns: address_resolver "dns-nowhere" is not a DNS server tag)");
}

void ProxyCoreStandinTest::refusesMalformedDocument()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);

    // Refusal leaves the config empty, so nothing half-translated can reach v2ray.
    const V2RayTranslation translation = V2RayConfigTranslator::translate(document, numberedPorts());
    QCOMPARE(translation.error, error);
    QVERIFY(translation.config.isEmpty());
}

void ProxyCoreStandinTest::refusesWithoutLoopbackPort()
{
    const V2RayTranslation translation =
        V2RayConfigTranslator::translate(documentText(clientDocument({})), [] { return quint16(0); });
    QCOMPARE(translation.error, QStringLiteral("inbounds[0]: no free loopback port for v2ray's inbound"));
    QVERIFY(translation.config.isEmpty());
    QVERIFY(translation.fronted.isEmpty());
}

// A rule that names the mixed port's inbound holds for both of v2ray's inbounds behind it.
void ProxyCoreStandinTest::routesBothInboundsOfMixedPort()
{
    // QJsonObject members come out by value, so the added rule must be written back level by
    // level: rules into route, route into the document.
    QJsonObject document = clientDocument({});
    QJsonObject route = document.value("route").toObject();
    QJsonArray rules = route.value("rules").toArray();
    rules.append(QJsonObject{{"inbound", "mixed-in"}, {"outbound", "block"}});
    route.insert("rules", rules);
    document.insert("route", route);
    const V2RayTranslation translation = V2RayConfigTranslator::translate(documentText(document), numberedPorts());
    QVERIFY2(translation.error.isEmpty(), qPrintable(translation.error));
    const QJsonArray translatedRules = translation.config.value("routing").toObject().value("rules").toArray();
    // The added rule is last in the document. In the translation the catch-all proxy rule follows
    // it, so it is second to last.
    QCOMPARE(compact(translatedRules.at(translatedRules.size() - 2)),
             compact(json(R"({"type": "field", "inboundTag": ["mixed-in", "mixed-in-http"], "outboundTag": "block"})")));
}

void ProxyCoreStandinTest::answersVersion()
{
    QProcess core;
    Norvane::Platform::startTiedChild(core, corePath(), {"version"});
    QVERIFY(core.waitForFinished(5000));
    QCOMPARE(core.exitStatus(), QProcess::NormalExit);
    QCOMPARE(core.exitCode(), 0);
    // Only the start of the output is compared, so text after the version line is not checked.
    QVERIFY(core.readAllStandardOutput().startsWith("Norvane proxy core 1.0.0"));
}

void ProxyCoreStandinTest::tunnelsNameThroughVmess_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<Way>("way");

    const QList<std::pair<const char *, Way>> ways{
        {"SOCKS5", Way::Socks5}, {"SOCKS4a", Way::Socks4a}, {"HTTP GET", Way::HttpGet},
        {"HTTP CONNECT", Way::HttpConnect}};
    // Four server variants for each of four ways make 16 rows.
    for (const auto &[name, way] : ways) {
        QTest::addRow("tcp, %s", name) << "tcp" << "" << false << true << way;
        QTest::addRow("ws with host, %s", name) << "ws" << "tunnel.example" << false << true << way;
        QTest::addRow("ws over TLS, %s", name) << "ws" << "" << true << true << way;
        QTest::addRow("ws over TLS, certificate not trusted, %s", name) << "ws" << "" << true << false << way;
    }
}

// The name resolves only in the vmess server's DNS: an answer proves the tunnel carried it.
void ProxyCoreStandinTest::tunnelsNameThroughVmess()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(QString, network);
    QFETCH(QString, host);
    QFETCH(bool, tls);
    QFETCH(bool, trusted);
    QFETCH(Way, way);

    VmessTestServer vmessServer;
    // The certificate is passed only for TLS rows, and the tunnel-only name is given to the server
    // alone.
    QVERIFY2(vmessServer.start(network, QStringLiteral("/tunnel"), tls ? m_certificate.get() : nullptr, kTunnelOnlyName),
             qPrintable(vmessServer.errorString()));
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    LinkServer server;
    server.address = QStringLiteral("127.0.0.1");
    server.port = vmessServer.port();
    server.network = network;
    server.path = QStringLiteral("/tunnel");
    server.host = host;
    server.tls = tls ? QStringLiteral("tls") : QStringLiteral("none");
    // An untrusted row points SSL_CERT_FILE at a file that does not exist, so the core cannot
    // verify the TLS server.
    QProcessEnvironment environment = coreEnvironment();
    if (trusted)
        environment.insert(QStringLiteral("SSL_CERT_FILE"), m_certificate->certificatePath());
    else
        environment.insert(QStringLiteral("SSL_CERT_FILE"), QStringLiteral("/nonexistent/ca.pem"));
    CoreProcess core;
    QVERIFY(startCore(core, clientDocument(server), environment));

    const HttpAnswer result = getThrough(way, kTunnelOnlyName, http.port());
    QByteArray coreOutput;
    // Checked before the trusted branch: both outcomes expect the core to log the request as
    // routed to "proxy". Only what happens after that differs.
    QVERIFY2(waitForOutput(core, &coreOutput, accessLogEntry(way, kTunnelOnlyName, http.port(), "proxy")),
             coreOutput.constData());
    if (!trusted) {
        // The failed TLS check must surface as an error, with the HTTP server never reached.
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(http.requestCount(), 0);
        return;
    }
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error + QStringLiteral("\nserver: ") + vmessServer.output()
                                                + QStringLiteral("\ncore: ") + QString::fromUtf8(coreOutput)));
    QCOMPARE(result.body, kBody);
    QCOMPARE(http.requestCount(), 1);
    // The vmess server's own log must show the name, not an address, as the destination it
    // resolved.
    const QString destination = QStringLiteral("accepted tcp:%1:%2").arg(kTunnelOnlyName).arg(http.port());
    QVERIFY2(vmessServer.output().contains(destination), qPrintable(vmessServer.output()));
}

void ProxyCoreStandinTest::sendsLoopbackDirect()
{
    VERIFY_CORE_PORTS_FREE();
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    LinkServer server;
    server.address = QStringLiteral("127.0.0.1");
    server.port = LocalPort::pickFree(); // no vmess server: only what goes direct can arrive
    CoreProcess core;
    QVERIFY(startCore(core, clientDocument(server), coreEnvironment()));

    const Socks5HttpClient::Result direct = Socks5HttpClient::get(kMixedPort, QStringLiteral("127.0.0.1"), http.port());
    QVERIFY2(direct.error.isEmpty(), qPrintable(direct.error));
    QCOMPARE(direct.body, kBody);
    QByteArray coreOutput;
    QVERIFY2(waitForOutput(core, &coreOutput, "accepted tcp:127.0.0.1:" + QByteArray::number(http.port()) + " [direct]"),
             coreOutput.constData());

    // The same server asked for by name goes to "proxy", whose port has no listener. The request
    // fails, and the count stays at the direct request's 1.
    const Socks5HttpClient::Result proxied = Socks5HttpClient::get(kMixedPort, kTunnelOnlyName, http.port());
    QVERIFY(!proxied.error.isEmpty());
    QCOMPARE(http.requestCount(), 1);
}

void ProxyCoreStandinTest::passesDnsOn_data()
{
    QTest::addColumn<bool>("datagrams");

    QTest::newRow("TCP") << false;
    QTest::newRow("UDP") << true;
}

// The DNS port's queries reach v2ray's DNS inbound, which hands them to the DNS outbound.
void ProxyCoreStandinTest::passesDnsOn()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(bool, datagrams);
    CoreProcess core;
    QVERIFY(startDirectCore(core, coreEnvironment()));
    // startDirectCore waits only for the mixed port, so the DNS port is awaited separately.
    QVERIFY(LocalPort::waitUntilServed(kDnsPort, 5000));

    // A query for example.com, type A.
    const QByteArray query = QByteArray::fromHex("123401000001000000000000076578616d706c6503636f6d0000010001");
    QUdpSocket udp;
    QTcpSocket tcp;
    if (datagrams) {
        QCOMPARE(udp.writeDatagram(query, QHostAddress::LocalHost, kDnsPort), query.size());
    } else {
        tcp.connectToHost(QHostAddress::LocalHost, kDnsPort);
        QVERIFY(tcp.waitForConnected(5000));
        // DNS over TCP prefixes the query with a two-byte big-endian length. The high byte is 0,
        // and the low byte holds the size, which fits because the query is shorter than 256 bytes.
        tcp.write(QByteArray(1, char(0)) + char(query.size()) + query);
        QVERIFY(tcp.waitForBytesWritten(5000));
    }
    QByteArray coreOutput;
    const QByteArray entry = QByteArray("accepted ") + (datagrams ? "udp" : "tcp") + ":1.1.1.1:53 [dns-out]";
    QVERIFY2(waitForOutput(core, &coreOutput, entry), coreOutput.constData());
}

void ProxyCoreStandinTest::closesSilentAndGarbledConnections_data()
{
    QTest::addColumn<QByteArray>("opening");

    QTest::newRow("silent") << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01garbage\r\n\r\n");
    QTest::newRow("not SOCKS after its version") << QByteArray("\x05\xff\xfe\xfd", 4);
    QTest::newRow("SOCKS greeting, then silent") << QByteArray("\x05\x01\x00", 3);
    QTest::newRow("SOCKS greeting without no-authentication") << QByteArray("\x05\x01\x02", 3);
    QTest::newRow("half an HTTP request") << QByteArray("GET http://127.0.0.1/ HTTP/1.1\r\nHost:");
}

// Such connections are closed: v2ray closes what it cannot read, and the core's handshake wait
// bounds the rest. While they are open, requests of every way go through.
void ProxyCoreStandinTest::closesSilentAndGarbledConnections()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(QByteArray, opening);
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    QProcessEnvironment environment = coreEnvironment();
    // A 2000 ms handshake wait, so connections that stay silent or half-finished close well within
    // waitUntilClosedByPeer's 10 s.
    environment.insert(QStringLiteral("NORVANE_CORE_HANDSHAKE_WAIT_MS"), QStringLiteral("2000"));
    CoreProcess core;
    QVERIFY(startDirectCore(core, environment));

    std::vector<std::unique_ptr<HeldConnection>> held;
    // Twenty connections with the row's opening are held while the requests below are made.
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<HeldConnection>(opening));
        QVERIFY(held.back()->isConnected());
    }
    for (Way way : {Way::Socks5, Way::Socks4a, Way::HttpGet, Way::HttpConnect}) {
        const HttpAnswer answer = getThrough(way, QStringLiteral("127.0.0.1"), http.port());
        QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
        QCOMPARE(answer.body, kBody);
    }
    for (const auto &connection : held)
        QVERIFY(connection->waitUntilClosedByPeer(10000));
    // One request per way. The openings reach no server; the "half an HTTP request" row names port
    // 80, not this server.
    QCOMPARE(http.requestCount(), 4);
    const HttpAnswer after = Socks5HttpClient::get(kMixedPort, QStringLiteral("127.0.0.1"), http.port());
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
}

// However many connections other programs hold open, silent or past their handshake (a UDP
// association lasts until its client closes it), a new one is served, all on the core's one
// thread; once they have closed, the core holds its listening sockets alone again.
void ProxyCoreStandinTest::servesBesideHeldConnections()
{
    VERIFY_CORE_PORTS_FREE();
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    CoreProcess core;
    QVERIFY(startPatientDirectCore(core));
    const qint64 pid = core.processId();
    // Waits for the baseline of three listening sockets before any connection is opened, so the
    // final comparison has a known target.
    QTRY_COMPARE(socketCount(pid), kListeningSockets);

    std::vector<std::unique_ptr<HeldConnection>> silent;
    std::vector<std::unique_ptr<UdpAssociation>> associations;
    // 300 silent connections and 300 answered associations, alternating, before any fresh request.
    for (int i = 0; i < 300; ++i) {
        silent.push_back(std::make_unique<HeldConnection>());
        QVERIFY(silent.back()->isConnected());
        associations.push_back(std::make_unique<UdpAssociation>());
        QVERIFY2(associations.back()->isAnswered(), qPrintable(QStringLiteral("association %1").arg(i)));
    }
    const QString failure = failedFreshRequest(http.port(), kBody);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // After the fresh requests, every held connection must still be open at the core: none was
    // closed to serve them.
    for (size_t i = 0; i < silent.size(); ++i) {
        QVERIFY(silent[i]->isOpenAtPeer());
        QVERIFY(associations[i]->isOpenAtPeer());
    }
    QCOMPARE(threadCount(pid), 1);

    // Destroying the objects closes every held socket.
    silent.clear();
    associations.clear();
    QTRY_COMPARE_WITH_TIMEOUT(socketCount(pid), kListeningSockets, 10000);
    const HttpAnswer after = Socks5HttpClient::get(kMixedPort, QStringLiteral("127.0.0.1"), http.port());
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
}

// With descriptors short (the limit set from outside, as a tight system would), the connection
// longest in its handshake makes room for a new one; those past their handshake are kept.
void ProxyCoreStandinTest::makesRoomAtTheDescriptorLimit()
{
    VERIFY_CORE_PORTS_FREE();
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    CoreProcess core;
    QVERIFY(startPatientDirectCore(core));
    // Soft and hard limits of 64 descriptors, set on the running core from outside. The 10
    // associations and 100 silent connections below need more than that.
    const rlimit tight{64, 64};
    QCOMPARE(::prlimit(pid_t(core.processId()), RLIMIT_NOFILE, &tight, nullptr), 0);

    std::vector<std::unique_ptr<UdpAssociation>> associations;
    for (int i = 0; i < 10; ++i) {
        associations.push_back(std::make_unique<UdpAssociation>());
        QVERIFY(associations.back()->isAnswered());
    }
    std::vector<std::unique_ptr<HeldConnection>> silent;
    // These connections are not asserted connected: at the limit the core closes some of them to
    // make room.
    for (int i = 0; i < 100; ++i)
        silent.push_back(std::make_unique<HeldConnection>());
    const QString failure = failedFreshRequest(http.port(), kBody);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (const auto &association : associations)
        QVERIFY(association->isOpenAtPeer());
    QByteArray errors;
    // The note may arrive after the fresh requests, so standard error is accumulated until it
    // appears.
    QTRY_VERIFY2((errors += core.readAllStandardError())
                     .contains("note: out of descriptors: closed the connection longest in its handshake to serve a new one"),
                 errors.constData());
}

void ProxyCoreStandinTest::closesEndlessRequestHeads_data()
{
    QTest::addColumn<bool>("servedFirst");

    QTest::newRow("first head") << false;
    QTest::newRow("second head of a kept connection") << true;
}

// A request head that passes 64 KiB without its end is closed, and v2ray, which would keep all
// of it, gets no more; the next request is served.
void ProxyCoreStandinTest::closesEndlessRequestHeads()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(bool, servedFirst);
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    CoreProcess core;
    QVERIFY(startDirectCore(core, coreEnvironment()));
    // An absolute URI, the form a request through an HTTP proxy carries.
    const QByteArray target = "http://127.0.0.1:" + QByteArray::number(http.port()) + '/';

    HeldConnection connection;
    QVERIFY(connection.isConnected());
    if (servedFirst) {
        // keep-alive keeps the same connection open for the endless second head that follows.
        connection.socket().write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Connection: keep-alive\r\n\r\n");
        const QByteArray answer = readAnswer(connection.socket());
        QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith(kBody), answer.constData());
        QVERIFY(connection.isOpenAtPeer());
    }
    // One mebibyte in a single header with no blank line to end the head, far past the 65536-byte
    // bound.
    connection.socket().write("GET " + target + " HTTP/1.1\r\nX-Pad: " + QByteArray(1024 * 1024, 'a'));
    QVERIFY(connection.waitUntilClosedByPeer(10000));
    // Only the first row's completed request reaches the server. The endless head never does.
    QCOMPARE(http.requestCount(), servedFirst ? 1 : 0);
    QByteArray errors;
    QTRY_VERIFY2((errors += core.readAllStandardError()).contains(kLongHeadNote), errors.constData());

    // A new connection, showing that closing one connection leaves the port serving.
    const HttpAnswer next = HttpProxyClient::get(kMixedPort, QStringLiteral("127.0.0.1"), http.port());
    QVERIFY2(next.error.isEmpty(), qPrintable(next.error));
    QCOMPARE(next.body, kBody);
}

void ProxyCoreStandinTest::passesRequestsWithinTheBound_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("body");

    // 61440 pad bytes plus the other lines stay under 65536, so the head passes whole.
    QTest::newRow("head of 60 KiB") << "X-Pad: " + QByteArray(60 * 1024, 'p') + "\r\n" << QByteArray();
    const QByteArray body(200 * 1024, 'b');
    // The body is 204800 bytes with its Content-Length, larger than the head bound, which must not
    // apply to it.
    QTest::newRow("body of 200 KiB") << "Content-Length: " + QByteArray::number(body.size()) + "\r\n" << body;
}

// The bound is a head's: a long head within it and a body past it reach the server whole.
void ProxyCoreStandinTest::passesRequestsWithinTheBound()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, body);
    FixedReplyHttpServer http(kBody);
    QVERIFY(http.listen());
    CoreProcess core;
    QVERIFY(startDirectCore(core, coreEnvironment()));

    HeldConnection connection;
    QVERIFY(connection.isConnected());
    // POST when the row has a body and GET otherwise. The head ends at the blank line before the
    // body.
    connection.socket().write((body.isEmpty() ? "GET" : "POST") + QByteArray(" http://127.0.0.1:")
                              + QByteArray::number(http.port()) + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields
                              + "\r\n" + body);
    const QByteArray answer = readAnswer(connection.socket());
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith(kBody), answer.left(200).constData());
    QCOMPARE(http.requestCount(), 1);
    // The server must receive every body byte, none cut off at the head bound.
    QCOMPARE(http.lastBodySize(), qint64(body.size()));
    // Neither row may cause the core to close the connection.
    QVERIFY(!core.readAllStandardError().contains("note: closed a connection"));
}

void ProxyCoreStandinTest::servesPortsBeforeV2RayAndLeavesNothingBehind()
{
    VERIFY_CORE_PORTS_FREE();
    LinkServer server;
    server.address = QStringLiteral("127.0.0.1");
    server.port = LocalPort::pickFree();
    CoreProcess core;
    QVERIFY(startCore(core, clientDocument(server), coreEnvironment()));
    QVERIFY(LocalPort::waitUntilServed(kDnsPort, 5000));
    // The core must also hold the DNS port for UDP.
    QVERIFY(!isFreeForDatagrams(kDnsPort));
    const qint64 pid = core.processId();
    // The process is still the core's own binary, so v2ray runs as a child rather than by
    // replacing the core.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
             QFileInfo(corePath()).canonicalFilePath());

    // Its two children: v2ray, named after itself, and the watcher.
    const QList<qint64> children = childrenOf(pid);
    // Exactly two children. /proc lists them in no order this code relies on, so the watcher is
    // found by its first argument.
    QCOMPARE(children.size(), 2);
    const bool watcherFirst = commandLine(children[0]).value(0) == QLatin1String("norvane-core-watch");
    const qint64 watcher = children[watcherFirst ? 0 : 1];
    const qint64 v2ray = children[watcherFirst ? 1 : 0];
    QCOMPARE(commandLine(watcher).value(0), QStringLiteral("norvane-core-watch"));
    const QStringList arguments = commandLine(v2ray);
    // Exactly three arguments: the configuration reaches v2ray as a path under /proc/self/fd, so
    // no file of it needs to exist on disk.
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments[0], QStringLiteral("/usr/bin/v2ray"));
    QCOMPARE(arguments[1], QStringLiteral("-config"));
    QVERIFY(arguments[2].startsWith(QLatin1String("/proc/self/fd/")));
    // Checked while the core runs: the translation left no file in the temporary folder.
    QVERIFY(tmpIsEmpty());

    // v2ray's file capability makes its process undumpable: only root may look into it.
    if (::geteuid() == 0) {
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(v2ray)).canonicalFilePath(),
                 QFileInfo(QStringLiteral("/usr/bin/v2ray")).canonicalFilePath());
        // The translation exists only behind that descriptor: unlinked, readable by its user alone.
        const QString descriptor = QStringLiteral("/proc/%1/fd/%2").arg(v2ray).arg(arguments[2].section('/', -1));
        const QString target = QFileInfo(descriptor).symLinkTarget();
        // The kernel appends " (deleted)" to the link of an unlinked file. The prefix shows the
        // file was made in the core's TMPDIR.
        QVERIFY2(target.startsWith(m_tmp.path() + QStringLiteral("/norvane-v2ray-")) && target.endsWith(QLatin1String(" (deleted)")),
                 qPrintable(target));
        struct stat status {};
        QCOMPARE(::stat(descriptor.toLocal8Bit().constData(), &status), 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so any of
        // them set also fails.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }
    // The watcher holds nothing of the core's but process descriptors of the client, the core
    // and v2ray: not the output pipes, not the configuration, not the ports.
    QStringList held;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(watcher));
    // Each entry is listed with its link target, sorted by descriptor number, so a failure shows
    // the whole set.
    for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        held << QStringLiteral("%1 %2").arg(entry, QFileInfo(descriptors.filePath(entry)).symLinkTarget());
    // Six descriptors: three standard ones on /dev/null and three process descriptors.
    QCOMPARE(held.size(), 6);
    for (const QString &standard : {QStringLiteral("0 /dev/null"), QStringLiteral("1 /dev/null"),
                                    QStringLiteral("2 /dev/null")})
        QVERIFY2(held.contains(standard), qPrintable(held.join(QLatin1String(", "))));
    QCOMPARE(held.filter(QStringLiteral("anon_inode:[pidfd]")).size(), 3);

    // The ports are the core's own: free the moment it has ended, however it ends.
    core.kill();
    QVERIFY(core.waitForFinished(5000));
    QVERIFY(LocalPort::isFree(kMixedPort));
    QVERIFY(LocalPort::isFree(kDnsPort));
    QVERIFY(isFreeForDatagrams(kDnsPort));
    QTRY_VERIFY(!isProcessAlive(v2ray));
    QTRY_VERIFY(!isProcessAlive(watcher));
    // Even after a kill, no file is left in the temporary folder.
    QVERIFY(tmpIsEmpty());
}

void ProxyCoreStandinTest::takenPortFailsAtOnce_data()
{
    QTest::addColumn<quint16>("port");
    QTest::addColumn<bool>("datagrams");
    QTest::addColumn<QString>("line");

    QTest::newRow("mixed port") << kMixedPort << false
                                << "Failed to start: failed to listen TCP on 127.0.0.1:10315 > bind: address already in use";
    QTest::newRow("DNS port, TCP") << kDnsPort << false
                                   << "Failed to start: failed to listen TCP on 127.0.0.1:16450 > bind: address already in use";
    QTest::newRow("DNS port, UDP") << kDnsPort << true
                                   << "Failed to start: failed to listen UDP on 127.0.0.1:16450 > bind: address already in use";
}

// As when v2ray held the ports itself: its words on standard output, exit code 255, and
// nothing left running or listening.
void ProxyCoreStandinTest::takenPortFailsAtOnce()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(quint16, port);
    QFETCH(bool, datagrams);
    QFETCH(QString, line);
    QTcpServer stream;
    QUdpSocket datagram;
    // Holds the row's port, as a TCP listener or as a UDP socket that refuses sharing, before the
    // core starts.
    QVERIFY(datagrams ? datagram.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress)
                      : stream.listen(QHostAddress::LocalHost, port));
    LinkServer server;
    server.address = QStringLiteral("127.0.0.1");
    server.port = LocalPort::pickFree();

    // A plain QProcess rather than CoreProcess, since the core is expected to exit by itself.
    QProcess core;
    core.setProcessEnvironment(coreEnvironment());
    Norvane::Platform::startTiedChild(core, corePath(),
                                      {"run", "-c", writeDocument(documentText(clientDocument(server))), "--disable-color"});
    QVERIFY(core.waitForStarted(5000));
    // Taken before the process ends, so its former children can still be looked for afterwards.
    const qint64 pid = core.processId();
    QVERIFY(core.waitForFinished(5000));
    QCOMPARE(core.exitStatus(), QProcess::NormalExit);
    QCOMPARE(core.exitCode(), 255);
    const QString output = QString::fromLocal8Bit(core.readAllStandardOutput());
    // The failure line is looked for on standard output, not on standard error.
    QVERIFY2(output.contains(line), qPrintable(output));
    QCOMPARE(childrenOf(pid), QList<qint64>());
    // Only the port the test holds may show as taken. For the UDP row, datagrams is true, so the
    // alternative is false and both ports must test free.
    QVERIFY(LocalPort::isFree(kMixedPort) || (!datagrams && port == kMixedPort));
    QVERIFY(LocalPort::isFree(kDnsPort) || (!datagrams && port == kDnsPort));
    QVERIFY(tmpIsEmpty());
}

void ProxyCoreStandinTest::failsClearly_data()
{
    QTest::addColumn<QStringList>("arguments"); // "DOCUMENT" stands for the written document's path
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("v2ray");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QByteArray good = documentText(clientDocument({}));
    const QStringList run{"run", "-c", "DOCUMENT", "--disable-color"};
    // An empty v2ray column leaves NORVANE_V2RAY unset. Exit code 1 marks failures at run time,
    // and 2 marks wrong arguments.
    QTest::newRow("v2ray missing") << run << good << "/nonexistent/v2ray" << 1
                                   << "ERROR: v2ray not found or not executable at /nonexistent/v2ray";
    // "DOCUMENT" in the v2ray column points it at the written document, a file that exists but is
    // not executable.
    QTest::newRow("v2ray not executable") << run << good << "DOCUMENT" << 1 << "ERROR: v2ray not found or not executable at";
    // The message is matched as a substring, so only its tail after the prefix is given.
    QTest::newRow("document refused") << run << QByteArray("[]") << "" << 1 << ": the document is not a JSON object";
    // The configuration path names a file that does not exist. The empty document written below
    // lies elsewhere.
    QTest::newRow("document missing") << QStringList{"run", "-c", "/nonexistent/config.json"} << QByteArray() << "" << 1
                                      << "ERROR: cannot read the configuration /nonexistent/config.json";
    QTest::newRow("no arguments") << QStringList() << QByteArray() << "" << 2 << "ERROR: unexpected arguments";
    QTest::newRow("no configuration path") << QStringList{"run", "-c"} << QByteArray() << "" << 2
                                           << "ERROR: unexpected arguments: run -c";
    QTest::newRow("unknown option") << QStringList{"run", "-c", "DOCUMENT", "--color"} << good << "" << 2
                                    << "ERROR: unexpected arguments";
}

void ProxyCoreStandinTest::failsClearly()
{
    VERIFY_CORE_PORTS_FREE();
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, document);
    QFETCH(QString, v2ray);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString documentPath = writeDocument(document);
    // Replaces the placeholder inside each argument with the real path of the written document.
    arguments.replaceInStrings(QStringLiteral("DOCUMENT"), documentPath);
    QProcessEnvironment environment = coreEnvironment();
    if (!v2ray.isEmpty())
        environment.insert(QStringLiteral("NORVANE_V2RAY"), v2ray == QLatin1String("DOCUMENT") ? documentPath : v2ray);
    QProcess core;
    core.setProcessEnvironment(environment);
    Norvane::Platform::startTiedChild(core, corePath(), arguments);
    QVERIFY(core.waitForFinished(5000));

    const QString error = QString::fromLocal8Bit(core.readAllStandardError());
    QCOMPARE(core.exitStatus(), QProcess::NormalExit);
    QCOMPARE(core.exitCode(), exitCode);
    QVERIFY2(error.contains(message), qPrintable(error));
    // Even a failed start must leave nothing in the temporary folder, and must not hold the mixed
    // port.
    QVERIFY(tmpIsEmpty());
    QVERIFY(LocalPort::isFree(kMixedPort));
}

QTEST_GUILESS_MAIN(ProxyCoreStandinTest)
#include "tst_proxycorestandin.moc"
