#pragma once
// One ICMP echo measured on the ping thread. The script's Ping, the queue
// and the thread share the record, so that it outlives whichever lets go
// first; every field is read and written under its mutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class PingTime
{
public:
    explicit PingTime(std::string ip) : m_IP(std::move(ip)) {}

    std::string GetIP() const;
    int GetTime() const;
    bool GetIsDone() const;
    void Finish(int time);
    void Reset();

private:
    mutable std::mutex m_Mutex;
    std::string m_IP;
    int m_Time = -1;
    bool m_Done = false;
};

// RFC 1071, over the buffer's 16-bit words in host order.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length);
// The ping thread's body: an unprivileged ICMP datagram socket, one echo
// request and one second for the reply. The record stays not done when the
// ping cannot be made.
void RunPing(PingTime& ping);
