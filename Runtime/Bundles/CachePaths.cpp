/*
 * Turns bundle names and URLs into relative cache folder names, and decides which existing folders
 * may be deleted. Naming works on text alone: the name is cut, checked component by component and
 * joined with the hash text, and an empty string carries a refusal onward. Deletion asks the file
 * system: a folder must read as a version, resolve to a place inside the cache and be unlocked.
 */
#include "Runtime/Bundles/CachePaths.h"

#include <openssl/sha.h>

#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/Hash128Text.h"

namespace
{
// The URL's last component cut before its first "?".
core::string CacheUrlLastComponent(const core::string& url)
{
    core::string last = GetLastPathNameComponent(url);
    const size_t query = last.find('?');
    if (query != core::string::npos)
        last = last.substr(0, query);
    return last;
}

bool CanonicalCachePath(const core::string& path, core::string& canonical)
{
    FileEntry entry(path.c_str());
    FileEntry resolved;
    if (!entry.Canonicalize(resolved))
        return false;
    canonical = resolved.GetPath();
    return true;
}
} // namespace

void ConvertBackslashesToSlashes(core::string& path)
{
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '\\')
            path[i] = '/';
    }
}

bool IsSafeCacheRelativeName(const char* name, size_t length)
{
    if (name == nullptr || length == 0 || name[0] == '/')
        return false;
    size_t start = 0;
    // Runs one step past the end so the last component is checked too: "a/" fails at i = 2, where
    // start is also 2 and the component is empty.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && (name[i] == '\\' || name[i] == '\0'))
            return false;
        if (i == length || name[i] == '/')
        {
            const size_t componentLength = i - start;
            if (componentLength == 0)
                return false;
            // "." and ".." name no folder of their own: the version would land in another's place.
            if ((componentLength == 1 && name[start] == '.') ||
                (componentLength == 2 && name[start] == '.' && name[start + 1] == '.'))
                return false;
            start = i + 1;
        }
    }
    return true;
}

core::string GetCachedBundleFolderName(const core::string& url, const core::string& bundleName)
{
    core::string folder;
    if (!bundleName.empty())
    {
        // Only the URL branch converts backslashes, so a bundle name that still holds one is
        // refused below.
        folder = DeletePathNameExtension(bundleName);
    }
    else
    {
        core::string converted(url);
        ConvertBackslashesToSlashes(converted);
        folder = DeletePathNameExtension(CacheUrlLastComponent(converted));
    }
    // Checked after the extension is cut, because the cut name is what becomes the folder.
    if (!IsSafeCacheRelativeName(folder.c_str(), folder.size()))
        return core::string();
    return folder;
}

core::string GetCachedVersionRelativePath(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    const core::string folder = GetCachedBundleFolderName(url, bundleName);
    if (folder.empty())
        return folder;
    return AppendPathName(folder, Hash128ToString(hash));
}

core::string GetLegacyCacheFolderName(const core::string& url, const Hash128& hash)
{
    // The hashed text keeps its extension and gets no backslash conversion here; changing either
    // would change the resulting folder names.
    core::string text = CacheUrlLastComponent(url);
    if (hash.IsValid())
        text += Hash128ToString(hash);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.c_str()), text.size(), digest);
    static const char kDigits[] = "0123456789abcdef";
    core::string name;
    for (unsigned char byte : digest)
    {
        // High four bits first: 0x3f gives '3', then 'f'.
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

bool IsPathInsideCacheFolder(const core::string& path, const core::string& folder)
{
    core::string canonicalPath;
    core::string canonicalFolder;
    if (path.empty() || folder.empty() || !CanonicalCachePath(path, canonicalPath) ||
        !CanonicalCachePath(folder, canonicalFolder))
        return false;
    // The folder itself does not count as inside. This also keeps the index in the final check
    // within canonicalPath.
    if (canonicalFolder.empty() || canonicalPath.size() <= canonicalFolder.size())
        return false;
    // A matching prefix is not enough: "/cache/ab" starts with "/cache/a", but its character at
    // index 8 is 'b', not a separator.
    if (canonicalPath.substr(0, canonicalFolder.size()) != canonicalFolder)
        return false;
    // "/" as the folder is its own separator; otherwise the next character must be one.
    return canonicalFolder.back() == '/' || canonicalPath[canonicalFolder.size()] == '/';
}

// With both outputs null the parser needs a negative first line, a time line and a count line, but
// does not compare the count with the names that follow.
bool IsCacheVersionFolder(const core::string& path)
{
    // A file merely named "__info" says nothing: only a version info that reads as one makes a
    // folder the cache's to delete.
    return IsDirectoryCreated(path) && ReadCacheInfoFile(path, nullptr, nullptr);
}

// The containment test compares resolved paths, so a link in the cache that leads elsewhere is
// refused.
bool DeleteCacheVersionFolder(const core::string& path, const core::string& cacheFolder)
{
    // A version some process holds (its "__lock" locked) is in use there, whatever this one knows.
    if (!IsCacheVersionFolder(path) || !IsPathInsideCacheFolder(path, cacheFolder) || IsFileLocked(path))
        return false;
    return DeleteFileOrDirectory(path);
}
