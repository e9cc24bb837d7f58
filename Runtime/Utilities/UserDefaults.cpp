/*
 * Keeps the player preferences in memory and moves them between there and one text file per
 * domain. SetDomain works out the path and fills the value map from the file; lookups and changes
 * then touch only the maps, until Synchronize writes all values back. Parsing an entry undoes the
 * escaping done when it was formatted, so keys and values may hold any bytes. SetDomain has to
 * come before Synchronize, which needs its path, and it discards changes that were not yet
 * synchronized.
 */
#include "Runtime/Utilities/UserDefaults.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kDefaultCompanyName = "YourCompanyName";
constexpr const char* kDefaultProductName = "MivraPlayer";
constexpr const char* kPreferencesFileName = "prefs";
constexpr std::int64_t kMaxPreferencesFileLength = std::int64_t(16) << 20;

// Names come from the game's data: none may leave its folder or hide itself.
std::string MakeFolderName(const std::string& name, const char* emptyName)
{
    if (name.empty())
        return emptyName;
    std::string folder;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        // Escaping '%' itself keeps different names apart: "a/b" becomes "a%2Fb", while a literal
        // "a%2Fb" becomes "a%252Fb". Escaping a leading dot is enough to defuse "..", which
        // becomes "%2E.".
        if (c == '/' || c == '\\' || c == '\0' || c == '%' || (i == 0 && c == '.'))
            folder += FormatString("%%%02X", static_cast<unsigned char>(c));
        else
            folder += c;
    }
    return folder;
}

// One entry a line: key '=' value, with '\\', '=', newlines and NUL escaped.
void AppendEscaped(std::string& text, const std::string& part)
{
    // With these characters escaped, a raw newline in the file can only end an entry and the first
    // raw '=' can only be its separator. The key "a=b" with the value "1" is written as a\=b=1.
    for (char c : part)
    {
        switch (c)
        {
        case '\\':
            text += "\\\\";
            break;
        case '=':
            text += "\\=";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\0':
            text += "\\0";
            break;
        default:
            text += c;
        }
    }
}

std::string FormatEntries(const std::map<std::string, std::string>& values)
{
    std::string text;
    // The map is walked in key order, so equal contents give identical text.
    for (const auto& [key, value] : values)
    {
        AppendEscaped(text, key);
        text += '=';
        AppendEscaped(text, value);
        text += '\n';
    }
    return text;
}

// False for a line that no write makes: no separator, or a broken escape.
bool ParseEntry(std::string_view line, std::string& key, std::string& value)
{
    key.clear();
    value.clear();
    std::string* part = &key;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        char c = line[i];
        // Only the first unescaped '=' separates; a later one is accepted as part of the value.
        if (c == '=' && part == &key)
        {
            part = &value;
            continue;
        }
        if (c == '\\')
        {
            // A backslash that ends the line has nothing to escape.
            if (++i == line.size())
                return false;
            switch (line[i])
            {
            case '\\':
            case '=':
                c = line[i];
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case '0':
                c = '\0';
                break;
            default:
                return false;
            }
        }
        *part += c;
    }
    // Still being in the key here means that no separator was found. An empty key or an empty
    // value is accepted.
    return part == &value;
}

// Damaged lines are skipped so that the others survive.
int ParseEntries(const std::string& text, std::map<std::string, std::string>& values)
{
    int damaged = 0;
    std::string key;
    std::string value;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        // A last line without its end is cut short.
        if (end == std::string::npos)
        {
            ++damaged;
            break;
        }
        // When a key occurs twice, the later line wins.
        if (ParseEntry(std::string_view(text).substr(start, end - start), key, value))
            values[key] = value;
        else
            ++damaged;
        start = end + 1;
    }
    return damaged;
}
} // namespace

void UserDefaults::SetDomain(const std::string& companyName, const std::string& productName)
{
    // Cleared before anything can return, so that no early exit leaves the former domain's values
    // or path behind. Registered defaults stay, as they belong to no file.
    m_Values.clear();
    m_FileUnreadable = false;
    m_FilePath.clear();
    const std::string configFolder = GetUserBaseFolder("XDG_CONFIG_HOME", ".config");
    // The path stays empty, which Synchronize later reports as a failure.
    if (configFolder.empty())
        return;
    std::string folder = JoinPathNames(configFolder, "mivra");
    folder = JoinPathNames(folder, MakeFolderName(companyName, kDefaultCompanyName));
    folder = JoinPathNames(folder, MakeFolderName(productName, kDefaultProductName));
    m_FilePath = JoinPathNames(folder, kPreferencesFileName);

    // No file yet is not an error: the store starts empty and Synchronize may create the file.
    if (!PathExists(m_FilePath))
        return;
    // Read whole before the first frame: a huge file would cost its size in
    // memory and time at every start.
    if (GetFileLength(m_FilePath) > kMaxPreferencesFileLength)
    {
        // Keeps Synchronize from replacing the file with a map that never received its contents.
        m_FileUnreadable = true;
        ErrorString(FormatString("The player preferences file %s is larger than %d MB; it was not read",
                                 m_FilePath.c_str(), int(kMaxPreferencesFileLength >> 20)));
        return;
    }
    std::string text;
    if (!LoadFileIntoString(text, m_FilePath))
    {
        m_FileUnreadable = true;
        ErrorString("The player preferences could not be read from " + m_FilePath);
        return;
    }
    // Damaged lines do not block saving, so the next Synchronize writes the file without them.
    if (const int damaged = ParseEntries(text, m_Values))
        ErrorString(FormatString("The player preferences file %s has %d damaged entries; they were skipped",
                                 m_FilePath.c_str(), damaged));
}

// The pointer leads into the map: it stays valid while other keys come and go, but not after its
// own entry is removed or the values are cleared. A later Set of the same key changes the text it
// points to.
const std::string* UserDefaults::Find(const std::string& key) const
{
    auto value = m_Values.find(key);
    if (value != m_Values.end())
        return &value->second;
    auto registered = m_RegisteredDefaults.find(key);
    return registered != m_RegisteredDefaults.end() ? &registered->second : nullptr;
}

void UserDefaults::Set(const std::string& key, const std::string& value)
{
    m_Values[key] = value;
}

void UserDefaults::Remove(const std::string& key)
{
    // A default registered for the key answers again from now on.
    m_Values.erase(key);
}

void UserDefaults::RemoveAll()
{
    // The file keeps its old contents until the next Synchronize.
    m_Values.clear();
    m_RegisteredDefaults.clear();
}

void UserDefaults::RegisterDefault(const std::string& key, const std::string& value)
{
    m_RegisteredDefaults[key] = value;
}

bool UserDefaults::Synchronize()
{
    // Both refusals come before anything on disk is touched.
    if (m_FilePath.empty())
    {
        ErrorString("The player preferences cannot be saved: neither XDG_CONFIG_HOME nor HOME names an "
                    "absolute folder, or no domain was set");
        return false;
    }
    if (m_FileUnreadable)
    {
        ErrorString("The player preferences were not saved, so as not to replace the unreadable file " +
                    m_FilePath);
        return false;
    }
    const std::string folder = GetParentPath(m_FilePath);
    if (!CreateFoldersPrivate(folder))
    {
        ErrorString("The player preferences folder could not be made: " + folder);
        return false;
    }
    // Registered defaults are left out, so a default changed in a later run takes effect wherever
    // the user has no value.
    const std::string text = FormatEntries(m_Values);
    return StoreBytesToFile(text.data(), text.size(), m_FilePath);
}

UserDefaults& GetUserDefaults()
{
    // Constructed on the first call, with no domain set.
    static UserDefaults defaults;
    return defaults;
}
