#pragma once
// The calling thread's stack as text: up to 128 frames, innermost first, one
// line per frame in the system library's symbol-line form.

#include <cstddef>
#include <string>

// Every line followed by '\n'; empty when the lines cannot be produced.
std::string GetStackTrace();
// The same text written into the buffer and cut to fit (always
// NUL-terminated); the buffer is left untouched when there are no lines.
void GetStackTraceToBuffer(char* buffer, std::size_t size);
