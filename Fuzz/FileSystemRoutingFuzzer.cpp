// The file-system front end: a script of operations on "mem:/" paths and on paths in a scratch
// folder on disk ("@" stands for it; ".." and symbolic links inside it allowed), one per line:
//
//     write <path> <text>     mkdir <path>     mkdirs <path>     delete <path>     deltree <path>
//     move|moveb|moves|mbc|copy <from> <to>     (moveb keeps a backup, moves skips existing files,
//                                                mbc moves by copying)
//     link <path> <target>    list <path>      listr <path>      setlen <path> <size>
//     probe <any text>        (asks which handler owns it and whether it exists)
//
// Promises kept after every step: a handler owns every path; every path a listing names exists; a
// file made with a length and no writes reads as zeros, locked or not; a move or copy that reports
// success put every file of its source at the destination (a move removed the source) and changed
// nothing else, and one that fails lost nothing outside the destination.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ftw.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"

namespace
{
constexpr size_t kRoutingFuzzMaxSteps = 48;
constexpr size_t kRoutingFuzzMaxPath = 300;
constexpr uint64_t kRoutingFuzzMaxLength = 20000;
constexpr const char* kMemoryRoot = "mem:/";
// What a snapshot holds for a symbolic link: its target may move or vanish with the tree around it.
constexpr const char* kLinkContents = "<link>";

std::string g_Scratch;

struct Snapshot
{
    // Identity key (memory keys fold case) -> path as listed, and contents.
    std::map<std::string, std::pair<std::string, std::string>> files;
};

bool IsMemoryPath(const std::string& path)
{
    return path.compare(0, std::strlen(kMemoryRoot), kMemoryRoot) == 0;
}

std::string IdentityKey(const std::string& path)
{
    if (!IsMemoryPath(path))
        return path;
    std::string key = path;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool IsUnder(const std::string& key, const std::string& folder)
{
    return key == folder || (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/');
}

// A disk path is used only when what exists of it resolves inside the scratch folder, and what
// does not exist yet holds no "..": the fuzzer must never touch a file outside it.
bool StaysInScratch(const std::string& path)
{
    std::string existing = path;
    std::string missing;
    char resolved[PATH_MAX];
    while (realpath(existing.c_str(), resolved) == nullptr)
    {
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        missing = existing.substr(slash) + missing;
        existing.resize(slash);
    }
    if (missing.find("/..") != std::string::npos)
        return false;
    const std::string inside(resolved);
    return inside == g_Scratch || inside.compare(0, g_Scratch.size() + 1, g_Scratch + "/") == 0;
}

// The script's path: "@" becomes the scratch folder; memory paths as written; anything else only
// for probes (empty).
std::string ResolvePath(const std::string& script, bool probe)
{
    // Paths are C strings to the file system (the text ends at a NUL), and an entry reads "\\" as "/".
    std::string text(script.c_str());
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.size() > kRoutingFuzzMaxPath)
        return "";
    if (IsMemoryPath(text))
        return text;
    if (!text.empty() && text[0] == '@')
    {
        const std::string path = g_Scratch + text.substr(1);
        return StaysInScratch(path) ? path : "";
    }
    return probe ? text : "";
}

std::string ReadWhole(const char* path)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileAccessRead, 0))
        return "<unopened>";
    std::string bytes(std::min<uint64_t>(file.Size(), kRoutingFuzzMaxLength * 4), '\0');
    uint64_t got = 0;
    if (!bytes.empty() && !file.Read(bytes.size(), bytes.data(), got))
        return "<unread>";
    bytes.resize(got);
    return bytes;
}

void ListInto(const char* folder, FileListing& listing)
{
    GetFileSystem()->Enumerate(folder, listing, true, 0);
}

Snapshot TakeSnapshot()
{
    Snapshot snapshot;
    for (const char* root : {kMemoryRoot, g_Scratch.c_str()})
    {
        FileListing listing(kMemTempAlloc);
        ListInto(root, listing);
        for (const FileListingEntry& record : listing)
        {
            if (record.m_IsDirectory && !record.m_IsSymbolicLink)
                continue;
            const std::string path(record.m_Path);
            snapshot.files[IdentityKey(path)] = {path, record.m_IsSymbolicLink ? kLinkContents : ReadWhole(record.m_Path)};
        }
    }
    return snapshot;
}

// Every listed path exists (links aside: a dangling one is listed but names nothing).
void CheckListings()
{
    for (const char* root : {kMemoryRoot, g_Scratch.c_str()})
    {
        FileListing listing(kMemTempAlloc);
        ListInto(root, listing);
        for (const FileListingEntry& record : listing)
        {
            if (record.m_IsSymbolicLink)
                continue;
            FileEntry entry(record.m_Path);
            QUELT_FUZZ_CHECK(entry.Exists(), "a listing names a path that does not exist");
        }
    }
}

size_t CountComponents(const std::string& path)
{
    size_t count = 0;
    for (size_t i = 0; i < path.size(); ++i)
        count += path[i] != '/' && (i == 0 || path[i - 1] == '/') ? 1 : 0;
    return count;
}

// The path below the first `depth` components.
std::string Below(const std::string& path, size_t depth)
{
    size_t at = 0;
    for (size_t done = 0; done < depth; ++done)
    {
        while (at < path.size() && path[at] == '/')
            ++at;
        while (at < path.size() && path[at] != '/')
            ++at;
    }
    while (at < path.size() && path[at] == '/')
        ++at;
    return path.substr(at);
}

// Paths whose text is their identity: no "." or ".." components, no doubled or trailing "/", no
// link on the way, and neither inside the other. Only for such a pair is the outcome checked.
bool IsPlainPath(const std::string& path)
{
    if (path.empty() || path.back() == '/' || path.find("//", IsMemoryPath(path) ? 5 : 0) != std::string::npos
        || path.find("/.") != std::string::npos || path == kMemoryRoot)
        return false;
    if (IsMemoryPath(path))
        return path[std::strlen(kMemoryRoot)] != '/';
    // The folder it lies in is itself, links resolved.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    char resolved[PATH_MAX];
    return path != g_Scratch && realpath(folder.c_str(), resolved) != nullptr && folder == resolved;
}

bool IsPlainPair(const std::string& from, const std::string& to, const Snapshot& before)
{
    if (!IsPlainPath(from) || !IsPlainPath(to))
        return false;
    const std::string fromKey = IdentityKey(from);
    const std::string toKey = IdentityKey(to);
    if (IsUnder(fromKey, toKey) || IsUnder(toKey, fromKey))
        return false;
    for (const auto& [key, file] : before.files)
    {
        if (IsUnder(key, fromKey) && (file.first.find("//", 5) != std::string::npos || file.first.back() == '/'))
            return false;
    }
    return true;
}

// The outcome of a move (removesSource) or copy from `from` to `to`.
void CheckTransfer(const std::string& from, const std::string& to, bool fromFolder, bool succeeded, bool removesSource,
    bool skipsExisting, const Snapshot& before, const Snapshot& after)
{
    const std::string fromKey = IdentityKey(from);
    const std::string toKey = IdentityKey(to);
    const size_t depth = CountComponents(from);
    for (const auto& [key, file] : before.files)
    {
        const auto now = after.files.find(key);
        // A file's source is that file alone, whatever a memory handler keeps below its name.
        if (succeeded && (fromFolder ? IsUnder(key, fromKey) : key == fromKey))
        {
            const std::string target = IdentityKey(key == fromKey ? to : to + "/" + Below(file.first, depth));
            const auto arrived = after.files.find(target);
            QUELT_FUZZ_CHECK(arrived != after.files.end(), "a transfer that succeeded left a file of its source behind");
            if (!skipsExisting && file.second != kLinkContents)
                QUELT_FUZZ_CHECK(arrived->second.second == file.second, "a transfer that succeeded changed a file's bytes");
            if (removesSource)
                QUELT_FUZZ_CHECK(now == after.files.end(), "a move that succeeded kept its source");
            else
                QUELT_FUZZ_CHECK(now != after.files.end() && now->second.second == file.second, "a copy changed its source");
            continue;
        }
        if (IsUnder(key, toKey))
            continue;
        QUELT_FUZZ_CHECK(now != after.files.end(), "a transfer lost a file outside its destination");
        QUELT_FUZZ_CHECK(now->second.second == file.second, "a transfer changed a file outside its destination");
    }
}

void Transfer(const std::string& op, const std::string& from, const std::string& to)
{
    const Snapshot before = TakeSnapshot();
    const bool plain = IsPlainPair(from, to, before);
    FileEntry source(from.c_str());
    const bool fromFolder = source.IsDirectory();
    FileEntry destination(to.c_str());
    bool succeeded = false;
    bool removesSource = true;
    bool skipsExisting = false;
    if (op == "move")
        succeeded = source.MoveWithRollback(destination, 0);
    else if (op == "moveb")
        succeeded = source.MoveWithRollback(destination, kFileMoveKeepBackup);
    else if (op == "moves")
    {
        skipsExisting = true;
        succeeded = source.MoveWithRollback(destination, kFileMoveSkipExisting);
    }
    else if (op == "mbc")
        succeeded = source.MoveByCopy(destination, 0);
    else
    {
        removesSource = false;
        succeeded = source.CopyRecursive(destination, 0);
    }
    if (plain)
        CheckTransfer(from, to, fromFolder, succeeded, removesSource, skipsExisting, before, TakeSnapshot());
}

void WriteFile(const std::string& path, const std::string& text)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileAccessWrite, 0))
        return;
    uint64_t written = 0;
    if (!text.empty())
        file.Write(text.size(), text.data(), written);
}

// A file of a length and no bytes written: zeros through a read and, in memory, through its lock.
void SetLength(const std::string& path, uint64_t length)
{
    {
        FileAccessor file;
        if (!file.OpenPath(path.c_str(), kFileAccessWrite, 0) || !file.SetLength(length))
            return;
    }
    const std::string read = ReadWhole(path.c_str());
    if (read.size() == length)
        QUELT_FUZZ_CHECK(std::count(read.begin(), read.end(), '\0') == std::ptrdiff_t(length), "a file never written reads other than zeros");
    if (!IsMemoryPath(path))
        return;
    MemoryFileSystemHandler* memory = GetFileSystem()->GetMemoryHandler();
    void* data = nullptr;
    uint64_t size = 0;
    if (!memory->LockFileData(path.c_str(), data, size))
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr)
        QUELT_FUZZ_CHECK(std::count(bytes, bytes + size, 0) == std::ptrdiff_t(size), "a locked file never written holds other than zeros");
    memory->UnlockFileData(path.c_str(), data);
}

void Link(const std::string& path, const std::string& targetText)
{
    // The target is a scratch path without ".." stored absolute: wherever the link moves to, what
    // it names stays inside the scratch folder.
    if (targetText.empty() || targetText[0] != '@' || (targetText.size() > 1 && targetText[1] != '/') || targetText.find("..") != std::string::npos || IsMemoryPath(path))
        return;
    const std::string target = g_Scratch + targetText.substr(1);
    if (target.size() <= kRoutingFuzzMaxPath)
        symlink(target.c_str(), path.c_str());
}

void Probe(const std::string& path)
{
    FileSystemHandler* handler = GetFileSystem()->FindHandler(path.c_str());
    QUELT_FUZZ_CHECK(handler != nullptr, "no handler owns a path");
    if (IsMemoryPath(path))
        QUELT_FUZZ_CHECK(handler == GetFileSystem()->GetMemoryHandler(), "a memory path went to another handler");
    FileEntry entry(path.c_str());
    entry.Exists();
    entry.IsDirectory();
}

void RunStep(const std::vector<std::string>& words)
{
    const std::string& op = words[0];
    const std::string first = words.size() > 1 ? ResolvePath(words[1], op == "probe") : "";
    if (first.empty())
        return;
    const std::string& second = words.size() > 2 ? words[2] : std::string();
    if (op == "write")
        WriteFile(first, second);
    else if (op == "mkdir")
        FileEntry(first.c_str()).CreateDirectory();
    else if (op == "mkdirs")
        GetFileSystem()->CreateDirectoryRecursive(first.c_str());
    else if (op == "delete" || op == "deltree")
        GetFileSystem()->DeletePath(first.c_str(), op == "deltree");
    else if (op == "move" || op == "moveb" || op == "moves" || op == "mbc" || op == "copy")
    {
        const std::string to = ResolvePath(second, false);
        if (!to.empty())
            Transfer(op, first, to);
    }
    else if (op == "link")
        Link(first, std::string(second.c_str()));
    else if (op == "list" || op == "listr")
    {
        FileListing listing(kMemTempAlloc);
        GetFileSystem()->Enumerate(first.c_str(), listing, op == "listr", 0);
    }
    else if (op == "setlen")
        SetLength(first, std::min<uint64_t>(std::strtoull(second.c_str(), nullptr, 10), kRoutingFuzzMaxLength));
    else if (op == "probe")
        Probe(first);
    CheckListings();
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size() && words.size() < 3)
    {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at == line.size())
            break;
        // The third word is the rest of the line (a file's text may hold spaces).
        const size_t end = words.size() == 2 ? line.size() : std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

void RemoveScratch()
{
    nftw(g_Scratch.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return chmod(path, 0755) * 0; }, 16, FTW_PHYS);
    nftw(g_Scratch.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char folder[] = "/tmp/quelt-routing-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 0;
    char resolved[PATH_MAX];
    if (realpath(folder, resolved) == nullptr)
        return 0;
    g_Scratch = resolved;
    // A fresh front end per input: memory files of one input must not meet the next.
    CreateFileSystem();
    GetFileSystem()->RetainMemoryHandler();
    const std::string script(reinterpret_cast<const char*>(data), size);
    size_t steps = 0;
    for (size_t at = 0; at < script.size() && steps < kRoutingFuzzMaxSteps; ++steps)
    {
        size_t end = script.find('\n', at);
        if (end == std::string::npos)
            end = script.size();
        const std::vector<std::string> words = SplitWords(script.substr(at, end - at));
        at = end + 1;
        if (!words.empty())
            RunStep(words);
    }
    GetFileSystem()->ReleaseMemoryHandler();
    DestroyFileSystem();
    RemoveScratch();
    return 0;
}
