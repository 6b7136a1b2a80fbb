#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests. It serves the files of a folder
// (request paths are percent-decoded), answers fixed responses on chosen paths, can hold a request
// open without answering, and logs every request. Each connection gets one response and is closed.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatertest {

class HttpTestServer {
  public:
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    struct Request {
        std::string target;  // as sent, still escaped
        std::string path;    // decoded
        std::string userAgent;
    };

    explicit HttpTestServer(std::filesystem::path root);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t Port() const { return port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path = "") const;

    // Paths are decoded paths such as "/QVUpdate/Tavrel/Installation.xml.bz2".
    void SetRoute(const std::string& path, Response response);
    // Reads the request and then sends nothing until the server stops.
    void SetStall(const std::string& path);

    std::vector<Request> Requests() const;
    std::vector<std::string> RequestPaths() const;

    // A port on 127.0.0.1 that nothing listens on.
    static uint16_t ClosedPort();

  private:
    void AcceptLoop();
    void Serve(int connection);
    Response Answer(const std::string& path, bool& stall);

    std::filesystem::path root;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<std::string, Response> routes;
    std::vector<std::string> stalls;
    std::vector<Request> requests;
    std::vector<std::thread> connections;
    std::thread acceptor;
};

}  // namespace updatertest
