#pragma once
// The player preferences: integers, floats and strings by key, kept across
// runs per user in the user defaults store. Values are written by kind but
// always read through their text form, so an integer reads as a float or a
// string, and a string as a number (text that is no number reads as 0).
// Main thread only.

#include <string>

class PlayerPrefs
{
public:
    // The setters always succeed.
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);
    // The default only when the key has no value and no registered default.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the preferences to disk.
    static void Sync();
    // What reads see for a key that has no value; never stored.
    static void RegisterDefaultInt(const std::string& key, int value);
};
