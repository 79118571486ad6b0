// The asset-bundle cache's path-safety predicates, on a real folder tree the input builds: names
// that bundle names, URLs and user-writable "__info" files hand the cache, folders, version infos
// and links inside a scratch cache folder, and paths that the cache would test and delete. Checked
// on every input:
// - a name the relative-name check accepts is lexically confined (no "", "." or ".." component,
//   no leading "/", no "\" or NUL), and every bundle folder name or version path the cache makes
//   from a URL and a bundle name is either empty or such a name;
// - a path counts as inside the cache folder exactly when, with every link resolved, it lies
//   strictly below the resolved cache folder;
// - a version folder is a folder that holds "__info";
// - deleting a version folder deletes nothing outside the cache folder (sentinels beside the cache,
//   reachable through links, stay), and a deletion reported done leaves no entry at the path.
//
// Input: lines, each an operation by its first byte. "d" path: make the folder below the cache;
// "i" path: make the folder and its "__info" (the rest of the line after a tab is its text); "l"
// path, tab, digit: a link at the path to one of six places inside the scratch root; "q" path:
// test and try to delete that path relative to the cache; "u" URL, tab, bundle name: the names.
// Paths the harness builds from never leave the scratch root: a query climbs with ".." only while
// the input has made no link (a link resolved before ".." would climb from where it points).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"

namespace
{
// At most this many operations per input: enough for a few versions, links and queries.
constexpr size_t kCacheWalkFuzzMaxOperations = 32;

std::string& ScratchRoot()
{
    static std::string root;
    return root;
}

void StartCacheWalkFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    CreateFileSystem();
    ScratchRoot() = MakeFuzzScratchFolder("QueltCacheWalkFuzz");
    QUELT_FUZZ_CHECK(!ScratchRoot().empty(), "no scratch folder");
}

void RemoveBelowScratchRoot()
{
    nftw(ScratchRoot().c_str(),
        [](const char* path, const struct stat*, int, struct FTW* walk) { return walk->level == 0 ? 0 : std::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string Cache() { return ScratchRoot() + "/cache"; }
std::string Outside() { return ScratchRoot() + "/outside"; }

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The sentinels beside the cache: a file, and a folder that looks like a version.
const char* const kSentinels[] = {"outside/keep", "outside/version/__info", "outside/version/keep"};

void MakeScratchTree()
{
    mkdir(Cache().c_str(), 0755);
    mkdir(Outside().c_str(), 0755);
    mkdir((Outside() + "/version").c_str(), 0755);
    for (const char* sentinel : kSentinels)
    {
        if (FILE* file = std::fopen((ScratchRoot() + "/" + sentinel).c_str(), "wb"))
        {
            std::fputs("-1\n", file);
            std::fclose(file);
        }
    }
}

// A path below the cache to make things at: plain names only, so that nothing is made elsewhere.
bool IsBuildablePath(const std::string& path)
{
    if (path.empty() || path.size() > 64 || path[0] == '/')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i < path.size())
        {
            const char c = path[i];
            const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/';
            if (!plain)
                return false;
            if (c != '/')
                continue;
        }
        const std::string component = path.substr(start, i - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = i + 1;
    }
    return true;
}

// A query path stays inside the scratch root lexically: ".." never climbs above the cache's parent.
bool StaysInScratchRoot(const std::string& path)
{
    if (path.size() > 96 || path.find('\0') != std::string::npos)
        return false;
    int depth = 1; // the cache folder is one below the root
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string component = path.substr(start, i - start);
        if (component == "..")
            --depth;
        else if (!component.empty() && component != ".")
            ++depth;
        if (depth < 0)
            return false;
        start = i + 1;
    }
    return true;
}

void MakeFolders(const std::string& path)
{
    std::string made = Cache();
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        made += "/" + path.substr(start, end - start);
        mkdir(made.c_str(), 0755);
        start = end + 1;
    }
}

std::string LinkTarget(char digit)
{
    switch (digit)
    {
    case '0': return Outside();
    case '1': return Outside() + "/version";
    case '2': return Cache();
    case '3': return Outside() + "/keep";
    case '4': return "../outside";
    default: return ScratchRoot();
    }
}

// Lexically confined, as the name check promises.
bool IsLexicallyConfined(const char* name, size_t length)
{
    if (length == 0 || name[0] == '/')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && (name[i] == '\\' || name[i] == '\0'))
            return false;
        if (i < length && name[i] != '/')
            continue;
        const size_t size = i - start;
        if (size == 0 || (size == 1 && name[start] == '.') || (size == 2 && name[start] == '.' && name[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

void CheckNames(const std::string& url, const std::string& bundle)
{
    for (const std::string* name : {&url, &bundle})
    {
        if (IsSafeCacheRelativeName(name->c_str(), name->size()))
            QUELT_FUZZ_CHECK(IsLexicallyConfined(name->c_str(), name->size()), "an accepted name can leave its folder");
    }
    const core::string folder = GetCachedBundleFolderName(core::string(url.c_str(), url.size()), core::string(bundle.c_str(), bundle.size()));
    QUELT_FUZZ_CHECK(folder.empty() || IsLexicallyConfined(folder.c_str(), folder.size()), "a bundle folder name can leave the cache");
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(url.size() + i);
    const core::string version = GetCachedVersionRelativePath(core::string(url.c_str(), url.size()), core::string(bundle.c_str(), bundle.size()), hash);
    QUELT_FUZZ_CHECK(version.empty() == folder.empty(), "a version path without its folder name, or the reverse");
    QUELT_FUZZ_CHECK(version.empty() || IsLexicallyConfined(version.c_str(), version.size()), "a version path can leave the cache");
}

bool ResolvesStrictlyInside(const std::string& path, const std::string& folder)
{
    char resolvedPath[PATH_MAX];
    char resolvedFolder[PATH_MAX];
    if (realpath(path.c_str(), resolvedPath) == nullptr || realpath(folder.c_str(), resolvedFolder) == nullptr)
        return false;
    const std::string inner(resolvedPath);
    const std::string outer(resolvedFolder);
    return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

void CheckQuery(const std::string& relative)
{
    const std::string path = Cache() + "/" + relative;
    const core::string enginePath(path.c_str(), path.size());
    const core::string engineCache(Cache().c_str(), Cache().size());
    const bool inside = ResolvesStrictlyInside(path, Cache());
    QUELT_FUZZ_CHECK(IsPathInsideCacheFolder(enginePath, engineCache) == inside, "inside the cache answered against the resolved paths");
    if (IsCacheVersionFolder(enginePath))
    {
        struct stat info;
        QUELT_FUZZ_CHECK(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "a version folder that is no folder");
        QUELT_FUZZ_CHECK(stat((path + "/__info").c_str(), &info) == 0, "a version folder without its info");
    }
    const bool deleted = DeleteCacheVersionFolder(enginePath, engineCache);
    if (deleted)
    {
        QUELT_FUZZ_CHECK(inside, "a folder outside the cache was deleted");
        QUELT_FUZZ_CHECK(!Exists(path), "a deletion reported done left the path");
    }
    for (const char* sentinel : kSentinels)
        QUELT_FUZZ_CHECK(Exists(ScratchRoot() + "/" + sentinel), "a file beside the cache was deleted");
}

std::vector<std::string> SplitLines(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size && lines.size() < kCacheWalkFuzzMaxOperations; ++i)
    {
        if (i == size || data[i] == '\n')
        {
            lines.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartCacheWalkFuzzing();
    RemoveBelowScratchRoot();
    MakeScratchTree();
    bool linked = false;
    for (const std::string& line : SplitLines(data, size))
    {
        if (line.empty())
            continue;
        const std::string rest = line.substr(1);
        const size_t tab = rest.find('\t');
        const std::string first = rest.substr(0, tab);
        const std::string second = tab != std::string::npos ? rest.substr(tab + 1) : std::string();
        switch (line[0])
        {
        case 'd':
            if (IsBuildablePath(first))
                MakeFolders(first);
            break;
        case 'i':
            if (IsBuildablePath(first))
            {
                MakeFolders(first);
                if (FILE* file = std::fopen((Cache() + "/" + first + "/__info").c_str(), "wb"))
                {
                    std::fwrite(second.data(), 1, second.size(), file);
                    std::fclose(file);
                }
            }
            break;
        case 'l':
            if (IsBuildablePath(first))
            {
                const size_t slash = first.rfind('/');
                if (slash != std::string::npos)
                    MakeFolders(first.substr(0, slash));
                linked |= symlink(LinkTarget(second.empty() ? '0' : second[0]).c_str(), (Cache() + "/" + first).c_str()) == 0;
            }
            break;
        case 'q':
            if (StaysInScratchRoot(first) && (!linked || first.find("..") == std::string::npos))
                CheckQuery(first);
            break;
        case 'u':
            CheckNames(first, second);
            break;
        default:
            break;
        }
    }
    return 0;
}
