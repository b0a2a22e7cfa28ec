/*
 * Builds the two forms of a GET for the loopback origin and runs one request and reply through a
 * LoopbackSocket. The head is read up to its blank line, its status and Content-Length are
 * checked, then exactly that many body bytes are read, so a later reply on the same keep-alive
 * socket starts cleanly in its pending data.
 */
#include "HttpExchange.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Norvane::CoreBenchmark {

namespace {

std::string host(std::uint16_t origin)
{
    return "127.0.0.1:" + std::to_string(origin);
}

// The Content-Length of a head, or -1 when it has none.
long contentLength(std::string head)
{
    // Lowercased so the field matches in any case; the search needs a CRLF before it, which skips
    // the status line, e.g. "...\r\nContent-Length: 32\r\n" gives 32.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string field = "\r\ncontent-length:";
    const size_t at = head.find(field);
    return at == std::string::npos ? -1 : std::strtol(head.c_str() + at + field.size(), nullptr, 10);
}

} // namespace

std::string HttpExchange::originRequest(std::uint16_t origin)
{
    return "GET / HTTP/1.1\r\nHost: " + host(origin) + "\r\n\r\n";
}

std::string HttpExchange::proxyRequest(std::uint16_t origin)
{
    return "GET http://" + host(origin) + "/ HTTP/1.1\r\nHost: " + host(origin) + "\r\n\r\n";
}

int HttpExchange::status(const std::string &head)
{
    // The number after the first space, e.g. "HTTP/1.1 200 OK" gives 200.
    if (head.compare(0, 5, "HTTP/") != 0)
        return 0;
    const size_t space = head.find(' ');
    return space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
}

bool HttpExchange::exchange(LoopbackSocket &socket, const std::string &request, const Deadline &deadline,
                            std::string *error)
{
    std::string head;
    if (!socket.sendAll(request, deadline, error) || !socket.receiveUntil("\r\n\r\n", &head, deadline, error))
        return false;
    const long length = contentLength(head);
    // A reply without Content-Length cannot be read to its end here, so it fails like a non-200
    // one, with the status line as the reason.
    if (status(head) != 200 || length < 0) {
        *error = "answered: " + head.substr(0, head.find('\r'));
        return false;
    }
    std::string body;
    return socket.receiveExactly(size_t(length), &body, deadline, error);
}

} // namespace Norvane::CoreBenchmark
