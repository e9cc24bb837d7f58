#pragma once
// The errors and warnings collected while one shader text is compiled: the
// parser's messages and the GPU programs' compile errors, reported together
// once the shader is done.

#include <set>
#include <string>
#include <tuple>

class ShaderErrors
{
public:
    struct Entry
    {
        std::string message;
        // Below 0 when no line applies.
        int line = -1;
        bool warning = false;
        // Platform entries survive Clear.
        bool platform = false;

        // Entries are the same when line, message and kind are: a warning
        // never hides an error. The platform flag does not count.
        bool operator<(const Entry& other) const
        {
            return std::tie(line, message, warning) < std::tie(other.line, other.message, other.warning);
        }
    };
    using EntrySet = std::set<Entry>;

    // An entry equal in line, message and kind to one present is not added again.
    void AddShaderError(const std::string& message, int line, bool warning, bool platform);
    bool HasErrors() const;
    // Removes every entry whose platform flag is clear.
    void Clear();
    // Reports every entry through the error reporter, in order, with the path
    // as file and the shader's instance ID.
    void LogShaderErrors(const std::string& shaderName, const std::string& path, int instanceID) const;

    const EntrySet& GetEntries() const { return entries; }

private:
    EntrySet entries;
};
