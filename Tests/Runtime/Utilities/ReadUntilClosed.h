#pragma once
// Test support: everything a child process writes into a pipe.

#include <string>
#include <unistd.h>

// Reads until the writing end closes, then closes the reading end.
inline std::string ReadUntilClosed(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}
