#pragma once
// Where a version lies in the asset-bundle cache, and the guard every cache deletion passes.
//
// A version's path relative to a cache folder is its bundle folder name, "/" and the hash text.
// The bundle folder name comes from a bundle name or a URL, both outside input, so a name that
// could leave the cache folder or land on another version is refused (the result is empty, which
// every caller reads as "not cacheable"): a ".." or "." component, a leading "/", a "\", a NUL byte
// or an empty component. Pure functions unless stated: any thread.
#include <cstddef>

#include "Runtime/Memory/Containers/StringFwd.h"

struct Hash128;

/// Turns every backslash into "/", in place.
void ConvertBackslashesToSlashes(core::string& path);
/// True when the relative folder name can only name a folder below the one it is joined to: not
/// empty, no leading "/", no "\" or NUL, and no component that is empty, "." or "..".
bool IsSafeCacheRelativeName(const char* name, size_t length);
/// The bundle folder name: the bundle name without its last extension when it is not empty,
/// otherwise the URL's last component (backslashes read as "/") cut before its first "?",
/// without its extension. Empty when the name is refused.
core::string GetCachedBundleFolderName(const core::string& url, const core::string& bundleName);
/// The bundle folder name, "/" and the hash's text; empty when the name is refused.
core::string GetCachedVersionRelativePath(const core::string& url, const core::string& bundleName, const Hash128& hash);
/// The older scheme's folder name: 40 lower-case hex digits of the SHA-1 of the URL's last
/// component (cut before "?"), followed by the hash text when the hash is not all zero.
core::string GetLegacyCacheFolderName(const core::string& url, const Hash128& hash);

/// True when the path, with every link resolved, lies strictly inside the folder (also resolved).
/// False when either does not exist. Any thread (asks the file system).
bool IsPathInsideCacheFolder(const core::string& path, const core::string& folder);
/// True when the folder holds a version info "__info" that reads as one (ReadCacheInfoFile): the
/// only kind of folder the cache ever deletes. Any thread (asks the file system).
bool IsCacheVersionFolder(const core::string& path);
/// Deletes the version folder with its content when it lies inside cacheFolder, is a version and
/// no process locks it; false, nothing deleted, otherwise or when the deletion fails. Any thread.
bool DeleteCacheVersionFolder(const core::string& path, const core::string& cacheFolder);
