/*
 * Serves a small HTTP/1.1 subset on a loopback port for updater tests. The constructor binds an
 * ephemeral port and starts an acceptor thread that gives each connection its own thread. Serve
 * reads the request head, records the path and user agent, and answers from stalled paths first,
 * then set routes, then files below the root folder. Routes, stalls and recorded requests share
 * one mutex. Every blocking wait polls in kPollMs steps, so the destructor's stopping flag is
 * noticed within about one step.
 */
#include "library/updater/tests/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updatertest {
namespace {

constexpr int kPollMs = 20;

// Port 0 lets the system choose a free port, which getsockname then reads back into port. Any
// failure closes the socket and throws.
int ListenOnLoopback(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns %XX escapes into bytes, so /a%20b becomes /a b. A % without two hex digits after it is
// kept as is.
std::string Decode(const std::string& target) {
    std::string path;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // i + 2 < size guarantees both digits exist, so a %2 at the very end stays literal.
        if (target[i] == '%' && i + 2 < target.size() && HexDigit(target[i + 1]) >= 0 &&
            HexDigit(target[i + 2]) >= 0) {
            path += static_cast<char>(HexDigit(target[i + 1]) * 16 + HexDigit(target[i + 2]));
            i += 2;
        } else {
            path += target[i];
        }
    }
    return path;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A short
        // send resumes from the bytes already sent.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;  // the client went away
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpTestServer::HttpTestServer(std::filesystem::path folder) : root(std::move(folder)) {
    listener = ListenOnLoopback(port);
    acceptor = std::thread([this] { AcceptLoop(); });
}

// Joining the acceptor first means no thread is added to connections while the vector is walked.
HttpTestServer::~HttpTestServer() {
    stopping = true;
    acceptor.join();
    for (std::thread& connection : connections) {
        connection.join();
    }
    close(listener);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void HttpTestServer::SetRoute(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(mutex);
    routes[path] = std::move(response);
}

void HttpTestServer::SetStall(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    stalls.push_back(path);
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

std::vector<std::string> HttpTestServer::RequestPaths() const {
    std::vector<std::string> paths;
    for (const Request& request : Requests()) {
        paths.push_back(request.path);
    }
    return paths;
}

// Returns a loopback port that had a listener a moment ago and has none now.
uint16_t HttpTestServer::ClosedPort() {
    uint16_t port = 0;
    close(ListenOnLoopback(port));
    return port;
}

void HttpTestServer::AcceptLoop() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        // The timeout makes the loop recheck stopping about every kPollMs milliseconds.
        if (poll(&waiting, 1, kPollMs) <= 0) {
            continue;
        }
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // Each connection thread closes its own socket after Serve returns.
        connections.emplace_back([this, connection] {
            Serve(connection);
            close(connection);
        });
    }
}

void HttpTestServer::Serve(int connection) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the headers; any body is left unread. If the client
    // closes or recv fails, the connection ends without a reply.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (stopping) {
            return;
        }
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0) {
            continue;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }

    std::istringstream lines(head);
    std::string method;
    Request request;
    // The first line gives the method, which is ignored, and the raw target. path is the decoded
    // form used for routing.
    lines >> method >> request.target;
    request.path = Decode(request.target);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Header names match case-insensitively, so User-Agent and user-agent both fill userAgent
        // with the text after the leading spaces.
        const std::string prefix = "user-agent:";
        std::string lower = line.substr(0, prefix.size());
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower == prefix) {
            request.userAgent = line.substr(line.find_first_not_of(' ', prefix.size()));
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The request is logged before the answer is chosen, so stalled requests are recorded too.
        requests.push_back(request);
    }

    bool stall = false;
    const Response response = Answer(request.path, stall);
    // A stall sends nothing and holds the connection until the client closes it or the server
    // stops.
    if (stall) {
        while (!stopping) {
            pollfd waiting{connection, POLLIN, 0};
            if (poll(&waiting, 1, kPollMs) > 0 && recv(connection, buffer, sizeof buffer, 0) <= 0) {
                return;  // the client gave up
            }
        }
        return;
    }
    std::string reply =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    // Content-Length and Connection: close come before any route headers. Shutting down the write
    // side afterwards marks the end of the reply.
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        reply += name + ": " + value + "\r\n";
    }
    reply += "\r\n";
    reply += response.body;
    SendAll(connection, reply);
    shutdown(connection, SHUT_WR);
}

HttpTestServer::Response HttpTestServer::Answer(const std::string& path, bool& stall) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stalls are checked before routes, so a stalled path stalls even when it also has a
        // route.
        if (std::find(stalls.begin(), stalls.end(), path) != stalls.end()) {
            stall = true;
            return {};
        }
        if (const auto route = routes.find(path); route != routes.end()) {
            return route->second;
        }
    }
    // A file below the root; nothing outside it.
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) {
        return {404, "", {}};
    }
    // The leading slash is dropped because appending an absolute path would replace root.
    const std::filesystem::path file = root / path.substr(1);
    std::error_code error;
    // The error_code form does not throw. A missing file or a folder gives 404.
    if (!std::filesystem::is_regular_file(file, error)) {
        return {404, "", {}};
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return {200, content.str(), {}};
}

}  // namespace updatertest
