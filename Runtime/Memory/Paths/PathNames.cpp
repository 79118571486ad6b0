#include "Runtime/Memory/Paths/PathNames.h"

#include <cstring>
#include <utility>

#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// A NUL is never in a set: strchr would match the set's own terminator.
bool IsInPathSeparatorSet(const char* separators, char c)
{
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

core::string PathSuffixFrom(const core::string& path, size_t start)
{
    return core::string(path.c_str() + start, path.size() - start, kMemString);
}

// Index of the last '/' in the first length characters, or length when there is none.
size_t FindLastPathSlash(const char* text, size_t length)
{
    for (size_t i = length; i > 0; --i)
    {
        if (text[i - 1] == '/')
            return i - 1;
    }
    return length;
}

// Index of the '.' that starts the last component's extension, or length when there is none.
size_t FindExtensionDot(const char* text, size_t length)
{
    for (size_t i = length; i > 0; --i)
    {
        const char c = text[i - 1];
        if (c == '/')
            return length;
        if (c == '.')
            return i - 1;
    }
    return length;
}

void ReplaceBackslashes(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\\')
            text[i] = '/';
    }
}

template <bool kFoldCase>
const char* SkipPathPrefixImpl(const char* path, const char* prefix, size_t prefixLength, bool mustBeginWith)
{
    const char* p = path;
    if (mustBeginWith)
    {
        const int difference = kFoldCase ? StrNICmp(path, prefix, prefixLength) : StrNCmp(path, prefix, prefixLength);
        if (difference != 0)
            return path;
        // Equal texts may both end before prefixLength; never step past the path's NUL.
        p = path + strnlen(path, prefixLength);
        if (*p != '/')
            return p;
    }
    else
    {
        const char* found = kFoldCase ? StrIStr(path, prefix) : StrStr(path, prefix);
        if (found != nullptr)
            p = found + strnlen(prefix, prefixLength);
    }
    while (*p == '/')
        ++p;
    return p;
}
}

core::string TrimAfterLastSeparator(const core::string& path, const char* separators)
{
    const char* text = path.c_str();
    const char* set = separators != nullptr ? separators : "";
    size_t end = path.size();
    while (end > 0 && IsInPathSeparatorSet(set, text[end - 1]))
        --end;
    // end is now one past the last character outside the set.
    size_t separator = end;
    while (separator > 0 && !IsInPathSeparatorSet(set, text[separator - 1]))
        --separator;
    if (separator == 0)
        return core::string(kMemString);
    size_t prefixEnd = separator - 1;
    while (prefixEnd > 0 && IsInPathSeparatorSet(set, text[prefixEnd - 1]))
        --prefixEnd;
    if (prefixEnd == 0)
        return core::string("/", 1, kMemString);
    return core::string(text, prefixEnd, path.GetMemoryLabel());
}

core::string DeleteLastPathNameComponent(const core::string& path)
{
    return TrimAfterLastSeparator(path, "/");
}

core::string DeleteLastPathNameComponentAnySeparator(const core::string& path)
{
    return TrimAfterLastSeparator(path, kPlatformPathSeparators);
}

core::string GetLastPathNameComponent(const core::string& path)
{
    const size_t slash = FindLastPathSlash(path.c_str(), path.size());
    return PathSuffixFrom(path, slash == path.size() ? 0 : slash + 1);
}

core::string GetLastPathNameComponentOrPath(const core::string& path)
{
    const size_t slash = FindLastPathSlash(path.c_str(), path.size());
    if (slash == path.size())
        return path;
    return PathSuffixFrom(path, slash + 1);
}

const char* FindLastPathNameComponent(const char* text, size_t length)
{
    const size_t slash = FindLastPathSlash(text, length);
    return slash == length ? text : text + slash + 1;
}

core::string DeleteFirstPathNameComponent(const core::string& path)
{
    const size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string(kMemString);
    return PathSuffixFrom(path, slash + 1);
}

core::string GetPathNameExtension(const core::string& path)
{
    const size_t dot = FindExtensionDot(path.c_str(), path.size());
    if (dot == path.size())
        return core::string(kMemString);
    return PathSuffixFrom(path, dot + 1);
}

const char* FindPathNameExtension(const char* text, size_t length)
{
    const size_t dot = FindExtensionDot(text, length);
    return dot == length ? text + length : text + dot + 1;
}

core::string DeletePathNameExtension(const core::string& path)
{
    // A '.' before the last '/' belongs to a folder name and is left alone.
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot != core::string::npos && (slash == core::string::npos || dot > slash))
        return core::string(path.c_str(), dot, kMemString);
    return path;
}

bool HasNoHiddenPathComponent(const core::string& path)
{
    const char* text = path.c_str();
    const size_t length = path.size();
    if (length == 0 || text[0] == '.')
        return false;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '/' && text[i + 1] == '.')
            return false;
    }
    return true;
}

bool PathContainsComponent(const core::string& path, const core::string& name)
{
    const core::string lowerPath = ToLower(path);
    const core::string lowerName = ToLower(name);
    const PathNameComponentList components = SplitTextAtCharacter(lowerPath.c_str(), lowerPath.size(), '/');
    for (const core::string& component : components)
    {
        if (component == lowerName)
            return true;
    }
    return false;
}

void AppendPathName(const core::string& base, const core::string& name, core::string& output)
{
    // Built aside so that output may be one of the inputs.
    core::string joined(output.GetMemoryLabel());
    joined.reserve(base.size() + name.size() + 1);
    if (base.empty())
        joined = name;
    else if (name.empty())
        joined = base;
    else
    {
        const bool baseEndsWithSlash = base.c_str()[base.size() - 1] == '/';
        const bool nameBeginsWithSlash = name.c_str()[0] == '/';
        joined.append(base);
        if (baseEndsWithSlash && nameBeginsWithSlash)
            joined.append(name.c_str() + 1, name.size() - 1);
        else
        {
            if (!baseEndsWithSlash && !nameBeginsWithSlash)
                joined.push_back('/');
            joined.append(name);
        }
    }
    output = std::move(joined);
}

core::string AppendPathName(const core::string& base, const core::string& name)
{
    core::string joined(kMemString);
    AppendPathName(base, name, joined);
    return joined;
}

core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return path;
    core::string result(kMemString);
    result.reserve(path.size() + 1 + extension.size());
    result.append(path);
    result.push_back('.');
    result.append(extension);
    return result;
}

core::string AppendPathNameExtensionIfMissing(const core::string& path, const core::string& extension)
{
    if (!path.empty() && !extension.empty())
    {
        const core::string current = GetPathNameExtension(path);
        if (StrICmp(current.c_str(), extension.c_str()) != 0)
            return AppendPathNameExtension(path, extension);
    }
    return path;
}

core::string ReplacePathNamePrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix)
{
    core::string convertedPath(path);
    core::string convertedNewPrefix(newPrefix);
    ConvertSeparatorsToForwardSlashes(convertedPath);
    ConvertSeparatorsToForwardSlashes(convertedNewPrefix);
    // Only the old prefix's length matters, and converting its '\' does not change that.
    const size_t cut = oldPrefix.size() < convertedPath.size() ? oldPrefix.size() : convertedPath.size();
    const core::string rest(convertedPath.c_str() + cut, convertedPath.size() - cut, kMemString);
    return AppendPathName(convertedNewPrefix, rest);
}

void ConvertSeparatorsToForwardSlashes(char* text)
{
    if (text != nullptr)
        ReplaceBackslashes(text, std::strlen(text));
}

void ConvertSeparatorsToForwardSlashes(core::string& path)
{
    char* text = path.data();
    ReplaceBackslashes(text, path.size());
}

bool IsPathSeparator(char c)
{
    return c == '/';
}

core::string StripLeadingSlash(const core::string& path)
{
    const char* text = path.c_str();
    if (path.size() >= 2 && text[0] == '/' && text[1] != '/')
        return PathSuffixFrom(path, 1);
    return path;
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustBeginWith)
{
    return SkipPathPrefixImpl<false>(path, prefix, prefixLength, mustBeginWith);
}

const char* SkipPathPrefixCaseInsensitive(const char* path, const char* prefix, size_t prefixLength, bool mustBeginWith)
{
    return SkipPathPrefixImpl<true>(path, prefix, prefixLength, mustBeginWith);
}

PathNameComponentList SplitTextAtCharacter(const char* text, size_t length, char separator)
{
    PathNameComponentList components;
    size_t i = 0;
    while (i < length)
    {
        while (i < length && text[i] == separator)
            ++i;
        const size_t start = i;
        while (i < length && text[i] != separator)
            ++i;
        if (i > start)
            components.emplace_back(text + start, i - start, kMemString);
    }
    return components;
}

PathNameComponentList SplitPathNameComponents(const char* text, size_t length)
{
    return SplitTextAtCharacter(text, length, '/');
}
