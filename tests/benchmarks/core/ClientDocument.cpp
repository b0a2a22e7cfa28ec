#include "ClientDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Norvane::CoreBenchmark {

QByteArray ClientDocument::text(std::uint16_t vmessPort)
{
    // vmessPort is the only value the caller supplies; every other field is fixed.
    const QJsonObject vmess{{"type", "vmess"}, {"tag", "proxy"}, {"server", "127.0.0.1"},
                            {"server_port", vmessPort}, {"uuid", "6a1c2f3e-8d4b-4c5a-9e7f-0b1d2c3e4f50"},
                            {"security", "auto"}, {"alter_id", 0}};
    const QJsonArray rules{
        QJsonObject{{"inbound", "dns-in"}, {"outbound", "dns-out"}},
        QJsonObject{{"port", 53}, {"outbound", "dns-out"}},
        QJsonObject{{"ip_cidr", QJsonArray{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"}},
                    {"outbound", "direct"}}};
    // The client's resolvers, moved onto loopback: the benchmark's traffic names IP addresses, so
    // none is asked, and nothing could reach beyond the machine if one were.
    const QJsonArray dnsServers{
        QJsonObject{{"tag", "dns-remote"}, {"address", "https://127.0.0.1/dns-query"}, {"address_resolver", "dns-direct"}},
        QJsonObject{{"tag", "dns-direct"}, {"address", "127.0.0.1"}, {"address_resolver", "dns-local"}, {"detour", "direct"}},
        QJsonObject{{"tag", "dns-local"}, {"address", "127.0.0.1"}, {"detour", "direct"}},
        QJsonObject{{"tag", "dns-block"}, {"address", "rcode://success"}}};
    const QJsonObject document{
        {"log", QJsonObject{{"level", "warning"}}},
        {"dns", QJsonObject{{"servers", dnsServers},
                            {"rules", QJsonArray{QJsonObject{{"domain", "127.0.0.1"}, {"server", "dns-direct"}}}},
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
    // Indented formatting keeps the written file readable when it is inspected.
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace Norvane::CoreBenchmark
