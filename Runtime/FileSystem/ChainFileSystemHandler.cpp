#include "Runtime/FileSystem/ChainFileSystemHandler.h"

#include <cstring>

#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/DateTime.h"

// Every operation asks the members from the last added back to the first.
#define QUELT_CHAIN_FIRST_SUCCESS(call)                     \
    for (size_t i = m_Handlers.size(); i-- != 0;)           \
        if (m_Handlers[i]->call)                            \
            return true;                                    \
    return false

ChainFileSystemHandler::ChainFileSystemHandler() : m_Handlers(kMemFile)
{
}

ChainFileSystemHandler::~ChainFileSystemHandler() = default;

ChainFileSystemHandler& ChainFileSystemHandler::AddHandler(FileSystemHandler* handler)
{
    m_Handlers.push_back(handler);
    return *this;
}

ChainFileSystemHandler& ChainFileSystemHandler::SetHandler(FileSystemHandler* handler)
{
    m_Handlers.clear();
    return AddHandler(handler);
}

size_t ChainFileSystemHandler::RemoveHandler(FileSystemHandler* handler)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Handlers.size(); ++i)
        if (m_Handlers[i] != handler)
            m_Handlers[kept++] = m_Handlers[i];
    m_Handlers.resize_uninitialized(kept);
    return kept;
}

void ChainFileSystemHandler::ClearHandlers()
{
    m_Handlers.clear();
}

bool ChainFileSystemHandler::Open(FileEntry& entry, int32_t accessMode, uint32_t options) { QUELT_CHAIN_FIRST_SUCCESS(Open(entry, accessMode, options)); }
bool ChainFileSystemHandler::CanHandle(const char* path) { QUELT_CHAIN_FIRST_SUCCESS(CanHandle(path)); }
bool ChainFileSystemHandler::IsAbsolutePath(const char* path) { QUELT_CHAIN_FIRST_SUCCESS(IsAbsolutePath(path)); }
bool ChainFileSystemHandler::GetParentFolderPath(const char* path, core::string& parent) { QUELT_CHAIN_FIRST_SUCCESS(GetParentFolderPath(path, parent)); }
bool ChainFileSystemHandler::IsLocked(FileEntry& entry) { QUELT_CHAIN_FIRST_SUCCESS(IsLocked(entry)); }
bool ChainFileSystemHandler::QueryFileDetails(FileEntry& entry, FileDetailWords& details) { QUELT_CHAIN_FIRST_SUCCESS(QueryFileDetails(entry, details)); }
bool ChainFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) { QUELT_CHAIN_FIRST_SUCCESS(SetFileFlags(entry, mask, value)); }
bool ChainFileSystemHandler::CreateFile(FileEntry& entry) { QUELT_CHAIN_FIRST_SUCCESS(CreateFile(entry)); }
bool ChainFileSystemHandler::CreateDirectory(FileEntry& entry) { QUELT_CHAIN_FIRST_SUCCESS(CreateDirectory(entry)); }
bool ChainFileSystemHandler::Delete(FileEntry& entry, bool recursive) { QUELT_CHAIN_FIRST_SUCCESS(Delete(entry, recursive)); }
bool ChainFileSystemHandler::Canonicalize(FileEntry& entry, FileEntry& canonical) { QUELT_CHAIN_FIRST_SUCCESS(Canonicalize(entry, canonical)); }
bool ChainFileSystemHandler::Lock(FileEntry& entry, int32_t lockMode) { QUELT_CHAIN_FIRST_SUCCESS(Lock(entry, lockMode)); }
bool ChainFileSystemHandler::CopyFile(FileEntry& source, FileEntry& destination) { QUELT_CHAIN_FIRST_SUCCESS(CopyFile(source, destination)); }
bool ChainFileSystemHandler::Move(FileEntry& source, FileEntry& destination) { QUELT_CHAIN_FIRST_SUCCESS(Move(source, destination)); }
bool ChainFileSystemHandler::ExistsWithOption(FileEntry& entry, bool flag) { QUELT_CHAIN_FIRST_SUCCESS(ExistsWithOption(entry, flag)); }
bool ChainFileSystemHandler::Exists(FileEntry& entry) { QUELT_CHAIN_FIRST_SUCCESS(Exists(entry)); }

#undef QUELT_CHAIN_FIRST_SUCCESS

FileSystemHandler* ChainFileSystemHandler::FindMemberWithPath(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- != 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return nullptr;
}

uint64_t ChainFileSystemHandler::Size(FileEntry& entry)
{
    FileSystemHandler* member = FindMemberWithPath(entry);
    return member != nullptr ? member->Size(entry) : 0;
}

bool ChainFileSystemHandler::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* member = FindMemberWithPath(entry);
    return member != nullptr && member->IsDirectory(entry);
}

bool ChainFileSystemHandler::TestFileFlag(FileEntry& entry)
{
    FileSystemHandler* member = FindMemberWithPath(entry);
    return member != nullptr && member->TestFileFlag(entry);
}

bool ChainFileSystemHandler::IsSymLink(FileEntry& entry)
{
    FileSystemHandler* member = FindMemberWithPath(entry);
    return member != nullptr && member->IsSymLink(entry);
}

DateTime ChainFileSystemHandler::LastModified(FileEntry& entry)
{
    FileSystemHandler* member = FindMemberWithPath(entry);
    return member != nullptr ? member->LastModified(entry) : DateTime();
}

bool ChainFileSystemHandler::Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- != 0;)
        any = m_Handlers[i]->Enumerate(entry, listing, recursive, userWord, filterFlags) || any;
    return any;
}

const char* ChainFileSystemHandler::GetFileName(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- != 0;)
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    return nullptr;
}

FileDetailWords ChainFileSystemHandler::QueryEntryRecord(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- != 0;)
    {
        const FileDetailWords words = m_Handlers[i]->QueryEntryRecord(entry);
        if (words.m_First != 0 || words.m_Second != 0)
            return words;
    }
    return FileDetailWords();
}

core::string ChainFileSystemHandler::ToNativePath(const char* path)
{
    const char* text = path != nullptr ? path : "";
    for (size_t i = m_Handlers.size(); i-- != 0;)
    {
        core::string native = m_Handlers[i]->ToNativePath(text);
        if (native != text)
            return native;
    }
    return core::string(text);
}

void ChainFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void ChainFileSystemHandler::DetachEntry(FileEntry&)
{
}

const char* ChainFileSystemHandler::GetName()
{
    return "Chain";
}

bool ChainFileSystemHandler::DeleteRecursive(FileEntry& entry)
{
    return Delete(entry, true);
}

bool ChainFileSystemHandler::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t&) { return false; }
bool ChainFileSystemHandler::Read(FileEntry&, uint64_t, void*, uint64_t&) { return false; }
bool ChainFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t&) { return false; }
bool ChainFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t&) { return false; }
bool ChainFileSystemHandler::Seek(FileEntry&, int64_t, int32_t) { return false; }
uint64_t ChainFileSystemHandler::Position(FileEntry&) { return 0; }
bool ChainFileSystemHandler::SetLength(FileEntry&, uint64_t) { return false; }
bool ChainFileSystemHandler::Close(FileEntry&) { return true; }
bool ChainFileSystemHandler::Touch(FileEntry&) { return false; }
