#pragma once
// The per-user store of named text values behind the player preferences, one
// domain per company and product: a file under
// $XDG_CONFIG_HOME/mivra/<company>/<product> (HOME/.config without the
// variable). The file is read when the domain is set and written whole, by
// replacing it, on Synchronize, so that it always holds one complete
// version. Registered defaults answer for keys that have no value; they live
// only in memory. Main thread only.

#include <map>
#include <string>

class UserDefaults
{
public:
    // Loads the domain's file in place of the values held so far. The two
    // names become single folder names: '/', '\\', NUL, '%' and a leading '.'
    // are escaped, and empty names take the defaults.
    void SetDomain(const std::string& companyName, const std::string& productName);
    // Empty while no domain is set or no user folder can be named.
    const std::string& GetFilePath() const { return m_FilePath; }

    // The value, else the registered default; null when there is neither.
    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    // Every value goes, and the registered defaults with them.
    void RemoveAll();
    // Never replaces a value.
    void RegisterDefault(const std::string& key, const std::string& value);

    // Writes every value to the domain's file; false, with a report, when
    // there is no file to write or the write failed (the old file then
    // stays as it was).
    bool Synchronize();

private:
    std::map<std::string, std::string> m_Values;
    std::map<std::string, std::string> m_RegisteredDefaults;
    std::string m_FilePath;
    // An existing file that could not be read is never overwritten.
    bool m_FileUnreadable = false;
};

// The store of the running player.
UserDefaults& GetUserDefaults();
