/*
 * Splits, joins and tests path names purely by character position, without resolving "." or "..".
 * Reading and stripping an extension share one search for its dot, so the two agree on where the
 * name ends. Results are new strings, except that the backslash converters edit the caller's text
 * in place.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Position of the extension's '.', or npos when the leaf name has none.
std::size_t FindExtensionDot(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    // A dot in a folder name starts no extension: in "a.b/c" the last dot is at 1 and the last
    // slash at 3, so the answer is npos. A leading dot does count, so ".rc" is all extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}
} // namespace

std::string GetPathLeafName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetParentPath(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    // Both "/a" and "a" give an empty parent.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetPathExtension(const std::string& path)
{
    std::size_t dot = FindExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string StripPathExtension(const std::string& path)
{
    // Without an extension the count is npos, which makes substr copy the whole path.
    return path.substr(0, FindExtensionDot(path));
}

std::string AddPathExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    std::string result;
    result.reserve(path.size() + 1 + extension.size());
    result.append(path).append(1, '.').append(extension);
    return result;
}

std::string JoinWithSeparator(const std::string& first, const std::string& second, char separator)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    bool firstEnds = first.back() == separator;
    bool secondBegins = second.front() == separator;
    std::string result;
    result.reserve(first.size() + second.size() + 1);
    result.append(first);
    // For "a/" and "/b" the copy starts at the second part's index 1, giving "a/b". Just that one
    // character is dropped, so further separators in either part stay.
    if (firstEnds && secondBegins)
        result.append(second, 1, std::string::npos);
    else if (firstEnds || secondBegins)
        result.append(second);
    else
        result.append(1, separator).append(second);
    return result;
}

std::string JoinPathNames(const std::string& first, const std::string& second)
{
    return JoinWithSeparator(first, second, '/');
}

bool IsPathUnderDirectory(const std::string& path, const std::string& directory)
{
    // This must come before std::equal, which reads as many characters of the path as the
    // directory has.
    if (path.size() < directory.size())
        return false;
    bool samePrefix = std::equal(directory.begin(), directory.end(), path.begin(),
                                 [](char a, char b) { return LowerCaseChar(a) == LowerCaseChar(b); });
    if (!samePrefix)
        return false;
    // The prefix has to end at a component boundary, so "data2/x" is not under "data" although the
    // letters match. An empty directory contains every path.
    return path.size() == directory.size() || directory.empty() || path[directory.size()] == '/';
}

void ConvertBackslashesToSlashes(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
}

bool HasNoHiddenComponent(const std::string& path)
{
    if (path.empty() || path[0] == '.')
        return false;
    // Looks for a later component that starts with a dot, which also turns down "a/../b".
    return path.find("/.") == std::string::npos;
}

std::string StripLeadingSlash(const std::string& path)
{
    // The paths "/" and "//a" come back unchanged.
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

std::string GetPathAfterFirstSlash(const std::string& path)
{
    std::size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}
