#pragma once
// A path bound to the handler that owns it. Every path and folder operation goes to the path
// handler, every content operation to the content handler (usually the same object); without
// such a handler the answer is false, 0 or a zero DateTime. Binding a path allocates nothing: the
// path lives in a fixed buffer, and a path longer than kMaxFilePathLength is refused (the entry
// stays unbound, error code 14, one error report), never cut short.
//
// An entry is a plain value of its caller, used by one thread at a time. It detaches from its
// handler when reassigned or destroyed.
#include <cstdint>

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class DateTime;
class FileAccessor;
class FileContentHandler;
class FileSystemHandler;
struct FileDetailWords;

/// Flags of CopyRecursive, MoveByCopy and MoveWithRollback (a bit set).
enum FileMoveFlags : uint32_t
{
    /// The destination is deleted (with its contents) before the copy starts.
    kFileMoveReplace = 1,
    /// An existing destination is moved aside to its ".bak" path and restored if the move fails
    /// (ignored together with kFileMoveReplace).
    kFileMoveKeepBackup = 2,
    /// A file that already exists at the destination is left as it is and counts as copied.
    kFileMoveSkipExisting = 4,
};

class FileEntry
{
public:
    /// An empty, unbound entry.
    FileEntry();
    /// Clear, then SetPath.
    explicit FileEntry(const char* path);
    /// CopyFrom.
    FileEntry(const FileEntry& other);
    /// Detaches, then CopyFrom; nothing for self-assignment.
    FileEntry& operator=(const FileEntry& other);
    /// Release.
    ~FileEntry();

    /// Empty path, no handlers, both words and the error code 0 (does not detach).
    void Clear();
    /// Releases the current handler, stores the path with "\" turned into "/", and attaches the
    /// handler the front end chooses for the path as given. False when the path is refused.
    bool SetPath(const char* path);
    /// As SetPath, but attaches the given handler without asking the front end.
    bool SetPathWithHandler(const char* path, FileSystemHandler* handler);
    /// Takes the other entry's path and handlers, clears both words and the error, then attaches.
    void CopyFrom(const FileEntry& other);
    /// The path handler's DetachEntry; the entry keeps its path but has no handlers afterwards.
    void Release();

    /// The path ("/" separators).
    const char* GetPath() const { return m_Path; }
    /// The text after the last "/", else after the last "\", else the whole path.
    const char* GetFileName() const;
    /// Replaces the path text without choosing a handler (a handler rewriting its own entry's
    /// path); false, the old text kept, when it is longer than kMaxFilePathLength.
    bool ReplacePathText(const char* path);

    FileSystemHandler* GetPathHandler() const { return m_PathHandler; }
    FileContentHandler* GetContentHandler() const { return m_ContentHandler; }
    /// Sets both handler pointers (handlers do this in AttachEntry and Open).
    void SetHandlers(FileSystemHandler* pathHandler, FileContentHandler* contentHandler)
    {
        m_PathHandler = pathHandler;
        m_ContentHandler = contentHandler;
    }
    /// Sets the content handler alone (a per-file content object installs or removes itself).
    void SetContentHandler(FileContentHandler* contentHandler) { m_ContentHandler = contentHandler; }
    /// The word the path handler keeps in the entry.
    uintptr_t GetHandlerData() const { return m_HandlerData; }
    void SetHandlerData(uintptr_t data) { m_HandlerData = data; }
    /// The word the content handler keeps for the open file.
    void* GetOpenFile() const { return m_OpenFile; }
    void SetOpenFile(void* openFile) { m_OpenFile = openFile; }
    /// The reason of the last failure (FileErrorCode).
    int32_t GetErrorCode() const { return m_ErrorCode; }
    void SetErrorCode(int32_t code) { m_ErrorCode = code; }

    bool Exists();
    bool IsDirectory();
    bool IsSymLink();
    bool IsReadOnly();
    bool IsLocked();
    bool TestFileFlag();
    bool Touch();
    bool CreateFile();
    bool CreateDirectory();
    DateTime LastModified();
    bool SetReadOnly(bool readOnly);
    bool SetFileFlags(uint32_t mask, uint32_t value);
    bool Delete(bool recursive);
    bool DeleteRecursive();
    bool Canonicalize(FileEntry& canonical);
    FileDetailWords QueryEntryRecord();
    bool ExistsWithOption(bool flag);
    /// The content handler's Size.
    uint64_t Size();
    /// IsDirectory and then Exists.
    bool IsDirectoryThatExists();
    /// The front end's local handler's Exists for this path, whatever the entry's own handler.
    bool ExistsLocally();
    /// Clears the details; false when the local handler has the path, else the path handler's answer.
    bool QueryFileDetails(FileDetailWords& details);
    /// Binds parent to the folder that holds this path; false when the handler knows none.
    bool GetParent(FileEntry& parent);
    /// The handler's Move when both entries have the same handlers, else error 10 and false.
    bool Move(FileEntry& destination);
    /// The path handler's Lock; on success with an accessor, the accessor's entry becomes this entry
    /// with this entry's open file (the accessor then owns the lock's stream).
    bool Lock(int32_t lockMode, FileAccessor* accessor);

    /// Copies the tree at this path to the destination, across handlers when needed (FileMoveFlags).
    /// A folder is never copied into itself or onto itself.
    bool CopyRecursive(FileEntry& destination, uint32_t flags);
    /// Moves by copying and deleting this path; a failure removes only what the copy created and
    /// puts back what was deleted.
    bool MoveByCopy(FileEntry& destination, uint32_t flags);
    /// The handler's own Move, falling back to MoveByCopy when the handler cannot (errors 10, 15);
    /// with kFileMoveKeepBackup an existing destination is kept aside until the move succeeded.
    bool MoveWithRollback(FileEntry& destination, uint32_t flags);

private:
    bool StorePath(const char* path);
    bool HasSameHandlers(const FileEntry& other) const
    {
        return m_PathHandler == other.m_PathHandler && m_ContentHandler == other.m_ContentHandler;
    }

    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_PathHandler;
    FileContentHandler* m_ContentHandler;
    uintptr_t m_HandlerData;
    void* m_OpenFile;
    int32_t m_ErrorCode;
};
