/*
 * Binds a path to its handlers and forwards each operation to them. Binding runs in a fixed order:
 * detach from the old handler, reset the fields, store the text, then let the new handler attach
 * itself through AttachEntry. Path operations go through m_PathHandler and Size through
 * m_ContentHandler, and an unbound entry answers without calling either. Copies share the handlers
 * but not the two words, so an open file stays with the entry that opened it.
 */
#include "Runtime/FileSystem/FileEntry.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Values/DateTime.h"

FileEntry::FileEntry()
{
    Clear();
}

FileEntry::FileEntry(const char* path)
{
    // SetPath begins with Release, which reads m_PathHandler, so the fields need values first.
    Clear();
    SetPath(path);
}

FileEntry::FileEntry(const FileEntry& other)
{
    Clear();
    CopyFrom(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this == &other)
        return *this;
    // CopyFrom overwrites the handler pointers without detaching, so the old handler must be told
    // before it.
    Release();
    CopyFrom(other);
    return *this;
}

FileEntry::~FileEntry()
{
    Release();
}

void FileEntry::Clear()
{
    m_Path[0] = '\0';
    m_PathHandler = nullptr;
    m_ContentHandler = nullptr;
    m_HandlerData = 0;
    m_OpenFile = nullptr;
    m_ErrorCode = kFileErrorNone;
}

// Stores the text with its separators normalized; null counts as an empty path. On refusal m_Path
// is left alone, which is empty here because both callers run Clear first.
bool FileEntry::StorePath(const char* path)
{
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    // The limit itself still fits: 1039 characters and the terminator fill the 1040-byte buffer.
    if (length > kMaxFilePathLength)
    {
        // A shortened path names another file; acting on it could read or destroy the wrong data.
        const core::string message = FormatString("FileEntry: a path of %zu characters is longer than the limit of %zu and is refused",
            length, kMaxFilePathLength);
        ReportError(message.c_str());
        m_ErrorCode = kFileErrorOther;
        return false;
    }
    if (length != 0)
        std::memcpy(m_Path, path, length);
    m_Path[length] = '\0';
    for (size_t i = 0; i < length; ++i)
        if (m_Path[i] == '\\')
            m_Path[i] = '/';
    return true;
}

// True means the path was stored, not that a handler was found. The path must not point into this
// entry's own buffer, because Clear empties that before StorePath reads it.
bool FileEntry::SetPath(const char* path)
{
    // Release has to precede Clear, which would wipe the handler pointer and leave the old handler
    // without its DetachEntry call.
    Release();
    Clear();
    if (!StorePath(path))
        return false;
    FileSystem* fileSystem = GetFileSystem();
    // The handler is chosen by the text as the caller gave it, before "\" became "/".
    FileSystemHandler* handler = fileSystem != nullptr ? fileSystem->FindHandler(path != nullptr ? path : "") : nullptr;
    if (handler != nullptr)
        handler->AttachEntry(*this);
    return true;
}

bool FileEntry::SetPathWithHandler(const char* path, FileSystemHandler* handler)
{
    Release();
    Clear();
    if (!StorePath(path))
        return false;
    if (handler != nullptr)
        handler->AttachEntry(*this);
    return true;
}

void FileEntry::CopyFrom(const FileEntry& other)
{
    // Copies only the used part of the buffer; the text already passed the length limit in the
    // other entry.
    std::memcpy(m_Path, other.m_Path, std::strlen(other.m_Path) + 1);
    m_PathHandler = other.m_PathHandler;
    m_ContentHandler = other.m_ContentHandler;
    // These words belong to the other entry's attachment and open file; sharing them would let two
    // entries act on one open file. They are reset before AttachEntry so that the handler can set
    // its own.
    m_HandlerData = 0;
    m_OpenFile = nullptr;
    m_ErrorCode = kFileErrorNone;
    if (m_PathHandler != nullptr)
        m_PathHandler->AttachEntry(*this);
}

void FileEntry::Release()
{
    if (m_PathHandler != nullptr)
        m_PathHandler->DetachEntry(*this);
    // With the pointer null, a second Release, such as the destructor's after an explicit one,
    // does not detach again.
    m_PathHandler = nullptr;
    m_ContentHandler = nullptr;
}

const char* FileEntry::GetFileName() const
{
    return FindFileNameOfPath(m_Path);
}

bool FileEntry::ReplacePathText(const char* path)
{
    const size_t length = std::strlen(path);
    if (length > kMaxFilePathLength)
        return false;
    // memmove allows path to be part of this entry's own text. Backslashes are not converted here,
    // unlike in StorePath.
    std::memmove(m_Path, path, length + 1);
    return true;
}

// In this group the null test short-circuits, so an unbound entry returns false and its error code
// stays as it was.
bool FileEntry::Exists() { return m_PathHandler != nullptr && m_PathHandler->Exists(*this); }
bool FileEntry::IsDirectory() { return m_PathHandler != nullptr && m_PathHandler->IsDirectory(*this); }
bool FileEntry::IsSymLink() { return m_PathHandler != nullptr && m_PathHandler->IsSymLink(*this); }
bool FileEntry::IsReadOnly() { return m_PathHandler != nullptr && m_PathHandler->IsReadOnly(*this); }
bool FileEntry::IsLocked() { return m_PathHandler != nullptr && m_PathHandler->IsLocked(*this); }
bool FileEntry::TestFileFlag() { return m_PathHandler != nullptr && m_PathHandler->TestFileFlag(*this); }
bool FileEntry::Touch() { return m_PathHandler != nullptr && m_PathHandler->Touch(*this); }
bool FileEntry::CreateFile() { return m_PathHandler != nullptr && m_PathHandler->CreateFile(*this); }
bool FileEntry::CreateDirectory() { return m_PathHandler != nullptr && m_PathHandler->CreateDirectory(*this); }
bool FileEntry::SetReadOnly(bool readOnly) { return m_PathHandler != nullptr && m_PathHandler->SetReadOnly(*this, readOnly); }
bool FileEntry::SetFileFlags(uint32_t mask, uint32_t value) { return m_PathHandler != nullptr && m_PathHandler->SetFileFlags(*this, mask, value); }
bool FileEntry::Delete(bool recursive) { return m_PathHandler != nullptr && m_PathHandler->Delete(*this, recursive); }
bool FileEntry::DeleteRecursive() { return m_PathHandler != nullptr && m_PathHandler->DeleteRecursive(*this); }
bool FileEntry::Canonicalize(FileEntry& canonical) { return m_PathHandler != nullptr && m_PathHandler->Canonicalize(*this, canonical); }
bool FileEntry::ExistsWithOption(bool flag) { return m_PathHandler != nullptr && m_PathHandler->ExistsWithOption(*this, flag); }

DateTime FileEntry::LastModified()
{
    return m_PathHandler != nullptr ? m_PathHandler->LastModified(*this) : DateTime();
}

FileDetailWords FileEntry::QueryEntryRecord()
{
    return m_PathHandler != nullptr ? m_PathHandler->QueryEntryRecord(*this) : FileDetailWords();
}

uint64_t FileEntry::Size()
{
    // A result of 0 can mean an empty file as well as an entry without a content handler.
    return m_ContentHandler != nullptr ? m_ContentHandler->Size(*this) : 0;
}

bool FileEntry::IsDirectoryThatExists()
{
    return IsDirectory() && Exists();
}

bool FileEntry::ExistsLocally()
{
    FileSystem* fileSystem = GetFileSystem();
    // The local handler receives this entry even when another handler owns it, so it has to work
    // from the path rather than from the handler word.
    return fileSystem != nullptr && fileSystem->GetLocalHandler()->Exists(*this);
}

bool FileEntry::QueryFileDetails(FileDetailWords& details)
{
    // Cleared first, so a path found by the local handler returns false with empty details rather
    // than old ones.
    details = FileDetailWords();
    if (ExistsLocally())
        return false;
    return m_PathHandler != nullptr && m_PathHandler->QueryFileDetails(*this, details);
}

bool FileEntry::GetParent(FileEntry& parent)
{
    if (m_PathHandler == nullptr)
        return false;
    core::string parentPath;
    if (!m_PathHandler->GetParentFolderPath(m_Path, parentPath))
        return false;
    // Bound through the front end, so the folder may get a different handler from this entry's.
    // The assignment then detaches parent from whatever it was bound to.
    FileEntry bound(parentPath.c_str());
    parent = bound;
    return true;
}

bool FileEntry::Move(FileEntry& destination)
{
    if (m_PathHandler != nullptr && HasSameHandlers(destination))
        return m_PathHandler->Move(*this, destination);
    // Also reached when this entry is unbound, even if the destination is unbound too.
    m_ErrorCode = kFileErrorCrossesHandlers;
    return false;
}

bool FileEntry::Lock(int32_t lockMode, FileAccessor* accessor)
{
    if (m_PathHandler == nullptr || !m_PathHandler->Lock(*this, lockMode))
        return false;
    // Handed over only once the lock is held; after a failed Lock the accessor keeps what it had.
    if (accessor != nullptr)
        accessor->TakeLockedEntry(*this);
    return true;
}
