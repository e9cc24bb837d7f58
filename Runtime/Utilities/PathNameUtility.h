#pragma once
// Path names as byte strings with '/' as the only separator. Nothing here
// touches the file system.

#include <string>

// The part after the last '/', or the whole path when there is none.
std::string GetPathLeafName(const std::string& path);
// The part before the last '/'; empty when there is none.
std::string GetParentPath(const std::string& path);
// The part after the last '.' when that lies after the last '/'; else empty.
std::string GetPathExtension(const std::string& path);
// The path without its extension (as GetPathExtension finds it) and its '.'.
std::string StripPathExtension(const std::string& path);
// path + "." + extension; the path unchanged when the extension is empty.
std::string AddPathExtension(const std::string& path, const std::string& extension);

// Joins two parts with exactly one separator at the seam; an empty part
// yields the other one unchanged.
std::string JoinWithSeparator(const std::string& first, const std::string& second, char separator);
std::string JoinPathNames(const std::string& first, const std::string& second);

// Whether the path is the directory or lies below it, ignoring ASCII case.
// A directory given with a trailing '/' matches only the identical path.
bool IsPathUnderDirectory(const std::string& path, const std::string& directory);

void ConvertBackslashesToSlashes(std::string& path);
void ConvertBackslashesToSlashes(char* path);
// Paths already use '/' here; kept so callers read the same on every platform.
inline void NormalizePathSeparators(std::string&) {}

// False for the empty path and when any component begins with '.'.
bool HasNoHiddenComponent(const std::string& path);
// Drops a single leading '/' (not the first of "//") from paths of two or
// more characters.
std::string StripLeadingSlash(const std::string& path);
// The part after the first '/'; empty when there is none.
std::string GetPathAfterFirstSlash(const std::string& path);
