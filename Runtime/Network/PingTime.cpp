/*
 * Measures the round trip of one ICMP echo and publishes it through a record shared between
 * threads. RunPing clears the record, sends a checksummed request over a connected socket and
 * blocks until a reply or the timeout. Other threads poll the getters, which take the same mutex
 * as Finish and Reset. A failed setup leaves the record not done, while a failed receive completes
 * it with a time of -1.
 */
#include "Runtime/Network/PingTime.h"

#include "Runtime/Network/NetPeer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

std::string PingTime::GetIP() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IP;
}

int PingTime::GetTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Time;
}

bool PingTime::GetIsDone() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Done;
}

// Both fields change under one lock, so a reader that sees done also finds the matching time.
void PingTime::Finish(int time)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = time;
    m_Done = true;
}

void PingTime::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = -1;
    m_Done = false;
}

// Words are copied out with memcpy because the data need not be aligned.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
    {
        std::uint16_t word = 0;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (length % 2 != 0)
        sum += data[length - 1];
    // Carries are folded back twice, as the first fold can carry again: 0x1FFFF gives 0x10000,
    // then 0x10001, whose low half 0x0001 is inverted to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFFu);
    sum += sum >> 16;
    return std::uint16_t(~sum);
}

void RunPing(PingTime& ping)
{
    ping.Reset();
    const std::string ip = ping.GetIP();
    if (ip.empty())
    {
        ReportLogMessageString("No IP present in PingTime structure.", 0, "Runtime/Network/NetworkUtility", 0,
                               kLogModeError, 0, 0);
        return;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1)
        return;
    const int socketHandle = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (socketHandle < 0)
    {
        std::perror("Ping: Error creating socket");
        return;
    }
    const timeval timeout{1, 0};
    // Connecting fixes the peer, so send and recv need no address.
    if (setsockopt(socketHandle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0 ||
        connect(socketHandle, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
    {
        std::perror("Ping: Error setting up the socket");
        close(socketHandle);
        return;
    }
    std::uint8_t request[64] = {8, 0};
    std::memset(request + 8, 'X', 55);
    // The checksum field must still be zero at this point, which the array's initialiser ensures.
    const std::uint16_t checksum = InternetChecksum(request, sizeof(request));
    std::memcpy(request + 2, &checksum, 2);
    const std::uint64_t start = NetClock();
    if (send(socketHandle, request, sizeof(request), 0) < ssize_t(sizeof(request)))
    {
        std::perror("Ping: Error sending ICMP packet");
        close(socketHandle);
        return;
    }
    std::uint8_t reply[64];
    const ssize_t received = recv(socketHandle, reply, sizeof(reply), 0);
    close(socketHandle);
    if (received == 0)
    {
        std::printf("Ping: Nothing to receive\n");
        return;
    }
    if (received < 0)
        std::perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    ping.Finish(received < 0 ? -1 : int(NetClock() - start));
}
