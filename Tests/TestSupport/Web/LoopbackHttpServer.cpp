/*
 * Answers HTTP requests one after another on a thread of the server's own. The constructor opens
 * the listening socket and starts Serve, which polls for connections and gives each to Answer.
 * Answer reads one request, records it under the mutex, calls the handler and sends the reply in
 * the way the response asks for. The handler therefore runs on the server's thread, while Requests
 * copies the record for the calling thread. The destructor raises the stop flag and joins the
 * thread before it closes the socket.
 */
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

bool LoopbackHttpServer::Request::HasHeaderLine(const std::string& line) const
{
    // The line break in front keeps the request line from matching, and the whole line must match,
    // case included.
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_Handler(std::move(handler))
{
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The address asks for port 0, so the system picks a free one and getsockname reads it back.
    if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_Listener, 8) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_Port = ntohs(address.sin_port);
    // Started last, since Serve needs the listener.
    m_Thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_Stopping = true;
    m_Thread.join();
    close(m_Listener);
}

std::string LoopbackHttpServer::URL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

void LoopbackHttpServer::Serve()
{
    while (!m_Stopping)
    {
        pollfd waiting{m_Listener, POLLIN, 0};
        // The 20 ms limit lets the loop notice the stop flag when nobody connects.
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        // Raised before accept and lowered after close, so IsIdle is false for as long as a
        // connection is held.
        m_Answering = true;
        int connection = accept(m_Listener, nullptr, nullptr);
        if (connection >= 0)
        {
            Answer(connection);
            close(connection);
        }
        m_Answering = false;
    }
}

namespace
{
bool SendAll(int connection, const char* bytes, size_t count)
{
    while (count > 0)
    {
        // MSG_NOSIGNAL turns a client that hung up into an error here instead of a SIGPIPE that
        // would end the process.
        ssize_t sent = send(connection, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}
} // namespace

void LoopbackHttpServer::Answer(int connection)
{
    Request request;
    std::string received;
    char buffer[4096];
    size_t headEnd;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
    {
        ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        received.append(buffer, static_cast<size_t>(got));
    }
    // Two of the four bytes stay, so that the last header line keeps its line break for
    // HasHeaderLine. What arrived behind all four is already body.
    request.head = received.substr(0, headEnd + 2);
    request.body = received.substr(headEnd + 4);
    // The 18 skipped below is the length of this search text, line break included.
    size_t lengthAt = request.head.find("\r\nContent-Length: ");
    size_t bodyLength =
        lengthAt == std::string::npos ? 0 : std::strtoul(request.head.c_str() + lengthAt + 18, nullptr, 10);
    while (request.body.size() < bodyLength)
    {
        ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.body.append(buffer, static_cast<size_t>(got));
    }
    {
        // Recorded before the handler runs, so a client that has its answer finds its request
        // listed.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(request);
    }

    Response response = m_Handler(request);
    const std::string& body = response.sharedBody ? *response.sharedBody : response.body;
    std::string head = response.head;
    if (response.announceLength)
        head += "Content-Length: " + std::to_string(body.size() + response.trickleBytes) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (response.releasedBytes)
    {
        if (!SendAll(connection, head.data(), head.size()))
            return;
        // With a count of 4, then 10, for a 10-byte body, bytes 0 to 3 go out, the loop sleeps in
        // 1 ms steps, then bytes 4 to 9 follow.
        for (size_t sent = 0; sent < body.size() && !m_Stopping;)
        {
            const size_t released = std::min(response.releasedBytes->load(), body.size());
            if (released > sent && !SendAll(connection, body.data() + sent, released - sent))
                return;
            if (released == sent)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sent = std::max(sent, released);
        }
        return;
    }
    size_t split = std::min(response.splitAfter, body.size());
    if (!SendAll(connection, head.data(), head.size()) || !SendAll(connection, body.data(), split))
        return;
    if (split > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!SendAll(connection, body.data() + split, body.size() - split))
        return;
    // A slow tail, until the client hangs up or the server stops.
    for (size_t left = response.trickleBytes; left > 0 && !m_Stopping; --left)
    {
        if (!SendAll(connection, "x", 1))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
