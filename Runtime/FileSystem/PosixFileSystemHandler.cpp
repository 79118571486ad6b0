/*
 * Carries out file operations for FileEntry objects with POSIX calls. Open stores a stdio stream
 * in the entry; reads, writes, seeks and the position work on that stream, while queries and
 * folder operations go by the entry's path. Since stdio holds back written bytes, the length and
 * size calls flush the stream before they use the path. Open, Close, transfers and Move record a
 * mapped error code in an entry. The state shared between calls is the cached home folder, guarded
 * by a mutex.
 */
#include "Runtime/FileSystem/PosixFileSystemHandler.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/FileSystem/FileCopy.h"
#include "Runtime/FileSystem/FileDateTime.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
FILE* PosixStream(const FileEntry& entry)
{
    return static_cast<FILE*>(entry.GetOpenFile());
}

// The error of a read or write: from errno when the stream says it failed, else none.
bool PosixFinishTransfer(FileEntry& entry, FILE* stream)
{
    // The error code must be taken before clearerr wipes the failure mark. That call also drops
    // the end-of-file mark, so a later read tries the file again.
    entry.SetErrorCode(ferror(stream) != 0 ? MapErrnoToFileError(errno) : kFileErrorNone);
    clearerr(stream);
    return entry.GetErrorCode() == kFileErrorNone;
}

// Writes still in the stream's buffer, so that calls on the path see every byte written.
void PosixFlushPendingOutput(const FileEntry& entry)
{
    FILE* stream = PosixStream(entry);
    if (stream != nullptr && __fpending(stream) != 0)
        fflush(stream);
}
}

PosixFileSystemHandler::PosixFileSystemHandler() : m_HomeFolder(kMemString), m_HomeFolderKnown(false)
{
}

PosixFileSystemHandler::~PosixFileSystemHandler() = default;

bool PosixFileSystemHandler::Open(FileEntry& entry, int32_t accessMode, uint32_t)
{
    const char* path = entry.GetPath();
    FILE* stream = nullptr;
    // Mode "wb" creates the file or empties an existing one; negative modes are treated the same
    // way.
    if (accessMode < 0 || accessMode == kFileAccessWrite)
        stream = fopen(path, "wb");
    else if (accessMode == kFileAccessRead)
        stream = fopen(path, "rb");
    else if (accessMode == kFileAccessReadWrite)
    {
        // "r+b" keeps the existing content but fails on a missing file; "w+b" creates one but
        // would empty a file that exists, so it comes second.
        stream = fopen(path, "r+b");
        if (stream == nullptr)
            stream = fopen(path, "w+b");
    }
    else if (accessMode == kFileAccessAppend)
    {
        // Appending puts the stream at the end at once, so that Position reports the file's length
        // before the first write.
        stream = fopen(path, "ab");
        if (stream != nullptr)
            fseeko(stream, 0, SEEK_END);
    }
    else
        stream = fopen(path, "r+b");
    entry.SetOpenFile(stream);
    entry.SetHandlers(this, this);
    entry.SetErrorCode(stream == nullptr ? MapErrnoToFileError(errno) : kFileErrorNone);
    return entry.GetErrorCode() == kFileErrorNone;
}

bool PosixFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return false;
    fseeko(stream, static_cast<off_t>(offset), SEEK_SET);
    // Reaching the end is no error here: ReadAt returns true with a short or zero count, whereas
    // Read returns false once nothing was read.
    bytesRead = fread(buffer, 1, size, stream);
    return PosixFinishTransfer(entry, stream);
}

bool PosixFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return false;
    bytesRead = fread(buffer, 1, size, stream);
    return PosixFinishTransfer(entry, stream) && bytesRead != 0;
}

bool PosixFileSystemHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return false;
    fseeko(stream, static_cast<off_t>(offset), SEEK_SET);
    // Write continues from the offset just set and also records the error code.
    return Write(entry, size, data, bytesWritten);
}

bool PosixFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return false;
    // The bytes may still sit in the stream's buffer, so a full disk can first show up at a later
    // flush or in Close.
    bytesWritten = fwrite(data, 1, size, stream);
    return PosixFinishTransfer(entry, stream);
}

bool PosixFileSystemHandler::Close(FileEntry& entry)
{
    FILE* stream = PosixStream(entry);
    // Closing an entry with no stream counts as success, so a second Close does no harm.
    if (stream == nullptr)
        return true;
    entry.SetErrorCode(kFileErrorNone);
    // Detached before fclose, because the stream may not be used again even when fclose reports a
    // failure.
    entry.SetOpenFile(nullptr);
    if (fclose(stream) != 0)
        entry.SetErrorCode(MapErrnoToFileError(errno));
    return entry.GetErrorCode() == kFileErrorNone;
}

bool PosixFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return false;
    // An origin that is neither current nor end counts from the beginning. A target past the end
    // is accepted, as fseeko allows it.
    const int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

uint64_t PosixFileSystemHandler::Position(FileEntry& entry)
{
    FILE* stream = PosixStream(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool PosixFileSystemHandler::SetLength(FileEntry& entry, uint64_t length)
{
    // off64_t is signed, so a larger length would turn negative in the cast.
    if (length > static_cast<uint64_t>(INT64_MAX))
        return false;
    // Without this flush, bytes still buffered would reach the file after the cut and could
    // lengthen it again.
    PosixFlushPendingOutput(entry);
    return truncate64(entry.GetPath(), static_cast<off64_t>(length)) == 0;
}

uint64_t PosixFileSystemHandler::Size(FileEntry& entry)
{
    // stat knows nothing of bytes waiting in the stream, so the size would come out too small.
    PosixFlushPendingOutput(entry);
    struct stat info;
    if (stat(entry.GetPath(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

core::string PosixFileSystemHandler::ToNativePath(const char* path)
{
    // Three cases: an absolute path is kept, a leading "~" is replaced by the home folder, and
    // anything else is placed under the current directory. A null path counts as empty.
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path != nullptr && path[0] == '~')
    {
        // No separator is added: "~/x" becomes the home folder followed by "/x".
        core::string result = GetHomeFolder();
        result.append(path + 1, std::strlen(path + 1));
        return result;
    }
    return AppendPathName(GetLocalCurrentDirectory(), core::string(path != nullptr ? path : ""));
}

core::string PosixFileSystemHandler::GetHomeFolder()
{
    MutexAutoLock lock(m_HomeFolderMutex);
    // Looked up until a home folder is found, then kept; a failed lookup gives an empty string and
    // is tried again on the next call.
    if (!m_HomeFolderKnown)
    {
        const char* home = getenv("HOME");
        if (home == nullptr)
        {
            // getpwuid returns a pointer to static storage, so the result is copied into
            // m_HomeFolder while the mutex is held.
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home != nullptr)
            m_HomeFolder = home;
        m_HomeFolderKnown = home != nullptr;
    }
    return m_HomeFolder;
}

bool PosixFileSystemHandler::GetParentFolderPath(const char* path, core::string& parent)
{
    core::string text(path != nullptr ? path : "");
    ConvertSeparatorsToForwardSlashes(text);
    size_t end = text.size();
    // Trailing slashes are skipped first. For "a/b/", end becomes 3 and slash stops at 2, so the
    // parent is "a". A lone "a" has no slash, and the call returns false with the parent
    // untouched.
    while (end != 0 && text[end - 1] == '/')
        --end;
    if (end == 0)
        return false;
    size_t slash = end;
    while (slash != 0 && text[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    parent.assign(text.c_str(), slash - 1);
    return true;
}

const char* PosixFileSystemHandler::GetFileName(const char* path)
{
    return FindFileNameOfPath(path);
}

bool PosixFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder; Delete has to ask IsSymLink as
    // well.
    return stat(entry.GetPath(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileSystemHandler::TestFileFlag(FileEntry&)
{
    return false;
}

bool PosixFileSystemHandler::IsSymLink(FileEntry& entry)
{
    struct stat info;
    // lstat looks at the link itself, so a link whose target is gone is still recognized.
    return lstat(entry.GetPath(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool PosixFileSystemHandler::IsReadOnly(FileEntry& entry)
{
    struct stat info;
    // Only the owner's write bit is tested, not whether this process may write. A path that cannot
    // be examined counts as writable.
    return lstat(entry.GetPath(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

DateTime PosixFileSystemHandler::LastModified(FileEntry& entry)
{
    struct stat info;
    if (stat(entry.GetPath(), &info) != 0)
        return DateTime();
    return DateTimeFromUnixTime(static_cast<int64_t>(info.st_mtime));
}

bool PosixFileSystemHandler::IsLocked(FileEntry& entry)
{
    const core::string path(entry.GetPath());
    // A folder counts as locked when something inside it is; child.IsLocked repeats the test for
    // subfolders.
    if (IsDirectoryCreated(path))
    {
        FileNameSet names;
        if (!GetFolderContentsAtPath(path, names, kFolderContentsFullPath, core::string()))
            return false;
        for (const core::string& name : names)
        {
            FileEntry child(name.c_str());
            // What a link leads to lies elsewhere (or loops back here): only the folder's own count.
            if (!child.IsSymLink() && child.IsLocked())
                return true;
        }
        return false;
    }
    if (!IsFileCreated(path))
        return false;
    FileEntry probe(entry);
    // An existing file that cannot be opened for reading is reported as locked.
    if (!Open(probe, kFileAccessRead, 0))
        return true;
    const int descriptor = fileno(PosixStream(probe));
    // flock belongs to the open stream, not to the process, so the probe's own stream also
    // collides with a lock this process holds through another one. LOCK_NB makes the call return
    // at once instead of waiting.
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(descriptor, LOCK_UN);
    Close(probe);
    return locked;
}

bool PosixFileSystemHandler::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    // No flags are stored here, yet the call reports success; TestFileFlag accordingly answers
    // false.
    return true;
}

bool PosixFileSystemHandler::CreateFile(FileEntry& entry)
{
    // O_EXCL makes the test and the creation one step: a file that appears in between (another
    // process, a temporary name taken twice) is left untouched.
    const int descriptor = open(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

bool PosixFileSystemHandler::CreateDirectory(FileEntry& entry)
{
    return mkdir(entry.GetPath(), 0755) == 0;
}

bool PosixFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        // IsDirectory follows links, so a link to a folder lands here too. It must go through
        // unlink below, which removes the link and leaves the target's content alone.
        const bool isLink = IsSymLink(entry);
        if (recursive && !isLink)
        {
            FileListing listing(kMemTempAlloc);
            uint64_t userWord = 0;
            // One level is enough, since each child folder deletes its own content in turn.
            Enumerate(entry, listing, false, &userWord, 0);
            for (const FileListingEntry& record : listing)
            {
                // Bound through the front end, so every child goes to the handler that owns it.
                FileEntry child(record.m_Path);
                child.Delete(true);
            }
        }
        // rmdir takes only an empty folder, so a child that could not be deleted, or a filled
        // folder without recursive, makes this fail.
        if (!isLink)
            return rmdir(entry.GetPath()) == 0;
    }
    return unlink(entry.GetPath()) == 0;
}

bool PosixFileSystemHandler::Canonicalize(FileEntry& entry, FileEntry& canonical)
{
    char resolved[PATH_MAX];
    // realpath needs an existing path; on failure the canonical entry is left unchanged.
    if (realpath(entry.GetPath(), resolved) == nullptr)
        return false;
    return canonical.SetPath(resolved);
}

bool PosixFileSystemHandler::Lock(FileEntry& entry, int32_t lockMode)
{
    if (lockMode == kFileUnlock)
    {
        // Unlocking also closes the stream, and it fails when the entry has none.
        FILE* stream = PosixStream(entry);
        if (stream != nullptr && flock(fileno(stream), LOCK_UN) == 0)
            return Close(entry);
        return false;
    }
    // Opening for read and write creates a missing file, so locking can bring the file into being.
    if (PosixStream(entry) == nullptr && !Open(entry, kFileAccessReadWrite, 1))
        return false;
    // The lock mode goes to flock as it is, so its values must be those of flock. With LOCK_NB, a
    // lock held elsewhere fails at once; the stream is then closed, even one opened before this
    // call.
    if (flock(fileno(PosixStream(entry)), lockMode | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool PosixFileSystemHandler::SetReadOnly(FileEntry& entry, bool readOnly)
{
    struct stat info;
    if (lstat(entry.GetPath(), &info) != 0)
        return false;
    // Keeps the permission bits and drops the file type. Read-only turns 0664 into 0444, and
    // undoing it gives 0644: only the owner's write bit comes back.
    mode_t mode = info.st_mode & 07777;
    if (readOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return chmod(entry.GetPath(), mode) == 0;
}

bool PosixFileSystemHandler::CopyFile(FileEntry& source, FileEntry& destination)
{
    // Fresh entries are built from the paths alone, so the copy does not go through streams open
    // on the originals.
    const FileEntry sourceByPath(source.GetPath());
    const FileEntry destinationByPath(destination.GetPath());
    return CopyFileContents(sourceByPath, destinationByPath);
}

bool PosixFileSystemHandler::Move(FileEntry& source, FileEntry& destination)
{
    const core::string from = ToNativePath(source.GetPath());
    const core::string to = ToNativePath(destination.GetPath());
    // The error code goes to the source entry only. rename replaces an existing destination file
    // and cannot move across file systems.
    source.SetErrorCode(rename(from.c_str(), to.c_str()) == 0 ? kFileErrorNone : MapErrnoToFileError(errno));
    return source.GetErrorCode() == kFileErrorNone;
}

bool PosixFileSystemHandler::Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags)
{
    DIR* folder = opendir(entry.GetPath());
    if (folder == nullptr)
        return false;
    core::string prefix(entry.GetPath(), kMemTempAlloc);
    // Makes "/a" into "/a/" and leaves "/" alone, so that names can be added directly.
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    bool ok = true;
    bool reachedEnd = false;
    while (ok)
    {
        // readdir tells the end from a failure only through errno.
        errno = 0;
        const dirent* item = readdir(folder);
        if (item == nullptr)
        {
            // Only a loop that got here with errno still 0 has seen the whole folder; otherwise
            // the result is false, though the records gathered so far stay in the listing.
            reachedEnd = errno == 0;
            break;
        }
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        FileListingEntry* record = AppendListingEntry(listing, prefix.c_str(), name);
        if (record == nullptr)
            continue;
        // lstat tells a link from what it points to: a link is listed (as a folder when it points
        // to one) but never descended into, so a link back up the tree cannot make the walk endless.
        struct stat info;
        if (lstat(record->m_Path, &info) == 0)
        {
            record->m_IsSymbolicLink = S_ISLNK(info.st_mode);
            struct stat target;
            // A working link takes the type and time of its target; a broken one keeps its own.
            if (record->m_IsSymbolicLink && stat(record->m_Path, &target) == 0)
                info = target;
            record->m_IsDirectory = S_ISDIR(info.st_mode);
            record->m_ModificationTime = DateTimeFromUnixTime(static_cast<int64_t>(info.st_mtime));
        }
        if (IsDroppedByListingFilter(name, record->m_IsDirectory, record->m_IsHidden, filterFlags))
        {
            // pop_back removes the right record only while it is the last one, so the filter must
            // run before the descent. A dropped folder is not descended into either.
            listing.pop_back();
            continue;
        }
        if (recursive && record->m_IsDirectory && !record->m_IsSymbolicLink)
        {
            // The record may move when the listing grows: descend on a copy of its path.
            FileEntry child;
            child.SetPathWithHandler(record->m_Path, this);
            // A folder's record comes before those of its content. A failure further down ends the
            // loop here as well, and closedir still runs at each level.
            ok = Enumerate(child, listing, true, userWord, filterFlags);
        }
    }
    closedir(folder);
    return ok && reachedEnd;
}

bool PosixFileSystemHandler::Touch(FileEntry& entry)
{
    // A null time means now, for both access and modification. A missing file is not created.
    return utime(entry.GetPath(), nullptr) == 0;
}

bool PosixFileSystemHandler::Exists(FileEntry& entry)
{
    // access follows links, so a link whose target is gone counts as missing.
    return access(entry.GetPath(), F_OK) == 0;
}

core::string PosixFileSystemHandler::GetApplicationPath()
{
    return GetLocalApplicationPath();
}

core::string PosixFileSystemHandler::GetApplicationFolder()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string PosixFileSystemHandler::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), core::string("Managed"));
}

core::string PosixFileSystemHandler::GetDataFolder()
{
    return AppendPathName(GetApplicationFolder(), core::string("Data"));
}

core::string PosixFileSystemHandler::GetUserCacheFolder()
{
    const core::string data = GetUserDataFolder();
    if (data.empty())
        return core::string();
    // The leading :: below picks the free function; inside this class the plain name would find
    // the member that takes a FileEntry.
    core::string caches = AppendPathName(data, core::string("Caches"));
    ::CreateDirectory(caches);
    return caches;
}

core::string PosixFileSystemHandler::GetUserDataFolder()
{
    return GetUserConfigFolder();
}

core::string PosixFileSystemHandler::GetUserConfigFolder()
{
    // HOME is read on each call here, apart from the cached home folder and without the user
    // database. Unset or empty gives an empty string, which GetUserCacheFolder passes on.
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string();
    core::string folder = AppendPathName(core::string(home), core::string(".config/quelt3d"));
    if (!IsDirectoryCreated(folder))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // Mode 0700 keeps the folder to its owner. mkdir makes just this last level.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

bool PosixFileSystemHandler::GetAvailableSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (statvfs(path, &info) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts blocks open to ordinary users, in units of f_frsize. Widening before the
    // product matters: 2,000,000 blocks of 4096 bytes make 8,192,000,000, more than 32 bits hold.
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}
