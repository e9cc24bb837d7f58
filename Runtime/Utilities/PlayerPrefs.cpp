/*
 * Converts numbers to and from text around the user defaults store and holds no state of its own.
 * Setters and getters go through GetUserDefaults(), and Sync asks that store to synchronize.
 * Stored text that does not parse gives 0 rather than the caller's default, which applies only
 * when Find returns null.
 */
#include "Runtime/Utilities/PlayerPrefs.h"

#include "Runtime/Utilities/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// The leading integer of the text after white space, 0 when there is none;
// clamped to int.
int IntFromText(const std::string& text)
{
    // strtoll stops at its own limits instead of wrapping, so the clamp holds for numbers of any
    // length: "3000000000" reads as 2147483647, and "12abc" as 12.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The leading number of the text after white space, 0 when there is none;
// "nan" and "inf" are no numbers to a game.
float FloatFromText(const std::string& text)
{
    const char* start = text.c_str();
    // from_chars accepts neither leading white space nor a plus sign, so both are stepped over
    // first.
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    if (*start == '+')
        ++start;
    float value = 0.0f;
    // When nothing matches or the number is out of range, value keeps its 0, so "1e99" reads as 0.
    std::from_chars(start, text.c_str() + text.size(), value);
    return std::isfinite(value) ? value : 0.0f;
}

std::string FloatToText(float value)
{
    char buffer[32];
    // Makes the shortest text that reads back as the same float, such as "0.1" for 0.1f. No NUL is
    // written, so the returned pointer marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}
} // namespace

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    GetUserDefaults().Set(key, std::to_string(value));
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    GetUserDefaults().Set(key, FloatToText(value));
    return true;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    GetUserDefaults().Set(key, value);
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    const std::string* text = GetUserDefaults().Find(key);
    return text != nullptr ? IntFromText(*text) : defaultValue;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const std::string* text = GetUserDefaults().Find(key);
    return text != nullptr ? FloatFromText(*text) : defaultValue;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const std::string* text = GetUserDefaults().Find(key);
    return text != nullptr ? *text : defaultValue;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return GetUserDefaults().Find(key) != nullptr;
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    GetUserDefaults().Remove(key);
}

void PlayerPrefs::DeleteAll()
{
    GetUserDefaults().RemoveAll();
}

void PlayerPrefs::Sync()
{
    GetUserDefaults().Synchronize();
}

void PlayerPrefs::RegisterDefaultInt(const std::string& key, int value)
{
    GetUserDefaults().RegisterDefault(key, std::to_string(value));
}
