#pragma once
// Small platform queries: the operating system's version, the physical
// memory, the user's language and the processor's brand text. The processor
// count is in ProcessorCount.h.

#include <string>

// The kernel release's first three numbers (missing ones are 0).
void GetOSVersion(int& major, int& minor, int& patch);
// Reads up to three dot-separated numbers from the start of a release text
// such as "6.1.0-18-amd64"; parsing stops at the first other character.
void ParseOSVersion(const char* release, int& major, int& minor, int& patch);
// "Linux %i.%i.%i" of GetOSVersion.
std::string GetOSVersionString();

// 0 when the system does not tell.
int GetPhysicalMemoryMB();

// The index scripts see as the system language; 40 for none of the known ones.
const int kSystemLanguageUnknown = 40;
// The user's preferred language, computed on the first call and kept for
// the process's life. Main thread only.
int GetSystemLanguage();
// The locale that names the user's messages language: the first entry of
// "LANGUAGE" unless the locale is C, else the first set of "LC_ALL",
// "LC_MESSAGES" and "LANG".
std::string GetPreferredLocale();
// The language index of a locale name by its first two letters ("pt_BR.UTF-8" gives 28).
int SystemLanguageFromLocale(const std::string& locale);

// The processor's "model name" with whitespace runs collapsed; "Unknown"
// when the system does not report one.
std::string GetProcessorBrandString();
// The same from a file in the form of /proc/cpuinfo.
std::string ReadProcessorBrand(const char* cpuInfoPath);
// Drops each whitespace character that is directly followed by another, so
// every run shrinks to its last character.
std::string CollapseWhitespaceRuns(const std::string& text);
