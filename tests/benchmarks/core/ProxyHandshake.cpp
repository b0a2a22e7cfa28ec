/*
 * Runs the client half of three proxy handshakes over a LoopbackSocket, with every send and read
 * bounded by the caller's deadline. Both SOCKS5 commands go through socksRequest: a greeting
 * offering only no authentication, then a request naming an IPv4 target, then the reply read to
 * its last byte so that relayed data starts at the next read. HTTP CONNECT sends the request line
 * and a Host header and wants status 200. On false, error holds the reason.
 */
#include "ProxyHandshake.h"

#include "HttpExchange.h"

namespace Norvane::CoreBenchmark {

namespace {

// SOCKS5 command codes, placed in the request's second byte.
constexpr char kConnect = 1;
constexpr char kUdpAssociate = 3;

} // namespace

bool ProxyHandshake::socksRequest(LoopbackSocket &socket, char command, std::uint16_t target,
                                  const Deadline &deadline, std::string *error)
{
    std::string reply;
    // Version 5, one method offered, method 0; the server must answer with version 5 and method 0.
    if (!socket.sendAll(std::string_view("\x05\x01\x00", 3), deadline, error)
        || !socket.receiveExactly(2, &reply, deadline, error))
        return false;
    if (reply != std::string("\x05\x00", 2)) {
        *error = "no SOCKS5 method accepted";
        return false;
    }
    // IPv4 127.0.0.1 for CONNECT; 0.0.0.0 (any address of the client) for UDP ASSOCIATE.
    const char address = command == kConnect ? 127 : 0;
    const char last = command == kConnect ? 1 : 0;
    // Version, command, reserved 0, address type 1, four address bytes, then the port high byte
    // first: 8080 goes as 31, 144.
    const char request[] = {5, command, 0, 1, address, 0, 0, last, char(target >> 8), char(target & 0xff)};
    if (!socket.sendAll(std::string_view(request, sizeof request), deadline, error)
        || !socket.receiveExactly(4, &reply, deadline, error))
        return false;
    // Byte 1 is the status, and any non-zero value is reported as its number.
    if (reply[0] != 5 || reply[1] != 0) {
        *error = "SOCKS5 reply " + std::to_string(int(static_cast<unsigned char>(reply[1])));
        return false;
    }
    // The bound address: IPv4, a name after its length, or IPv6; then the port.
    size_t rest = 0;
    if (reply[3] == 1) {
        rest = 4 + 2;
    } else if (reply[3] == 4) {
        rest = 16 + 2;
    } else if (reply[3] == 3) {
        if (!socket.receiveExactly(1, &reply, deadline, error))
            return false;
        // A name's length byte, then the name itself and two port bytes.
        rest = size_t(static_cast<unsigned char>(reply[0])) + 2;
    } else {
        *error = "SOCKS5 reply with an unknown address type";
        return false;
    }
    return socket.receiveExactly(rest, &reply, deadline, error);
}

bool ProxyHandshake::socksConnect(LoopbackSocket &socket, std::uint16_t target, const Deadline &deadline,
                                  std::string *error)
{
    return socksRequest(socket, kConnect, target, deadline, error);
}

bool ProxyHandshake::socksUdpAssociate(LoopbackSocket &socket, const Deadline &deadline, std::string *error)
{
    return socksRequest(socket, kUdpAssociate, 0, deadline, error);
}

bool ProxyHandshake::httpConnect(LoopbackSocket &socket, std::uint16_t target, const Deadline &deadline,
                                 std::string *error)
{
    const std::string authority = "127.0.0.1:" + std::to_string(target);
    std::string head;
    if (!socket.sendAll("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n", deadline, error)
        || !socket.receiveUntil("\r\n\r\n", &head, deadline, error))
        return false;
    if (HttpExchange::status(head) != 200) {
        *error = "CONNECT answered: " + head.substr(0, head.find('\r'));
        return false;
    }
    return true;
}

} // namespace Norvane::CoreBenchmark
