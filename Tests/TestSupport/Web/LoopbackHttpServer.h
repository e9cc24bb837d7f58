#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: one connection at a time, each
// request answered by a handler, every request recorded.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Request
    {
        // The request line and header lines, as received.
        std::string head;
        std::string body;
        bool HasHeaderLine(const std::string& line) const;
    };
    struct Response
    {
        std::string head = "HTTP/1.1 200 OK\r\n"; // status line and extra header lines
        std::string body;
        // When set, sent instead of body without a copy per request.
        std::shared_ptr<const std::string> sharedBody;
        // Sent after the body, in pieces, until the client hangs up; the
        // Content-Length then announces body plus this many bytes.
        size_t trickleBytes = 0;
        // Off: the head says its own length, or none (the body ends with
        // the connection).
        bool announceLength = true;
        // When set, the body goes out in two sends this many bytes apart,
        // with a pause between them.
        size_t splitAfter = 0;
        // When set, the body goes out only as far as this count, which the
        // test raises while the server waits for it.
        std::shared_ptr<std::atomic<size_t>> releasedBytes;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    std::string URL(const std::string& path) const;
    std::vector<Request> Requests();
    // True when no connection is being answered.
    bool IsIdle() const { return !m_Answering.load(); }

private:
    void Serve();
    void Answer(int connection);

    Handler m_Handler;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Answering{false};
    std::mutex m_Mutex;
    std::vector<Request> m_Requests;
    std::thread m_Thread;
};
