#include "Runtime/Cloud/Archive/ArchivedSessionFolder.h"

#include <xxhash.h>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/NumberParsing.h"

namespace
{
constexpr uint32_t kHeaderHashSeed = 0x8F37154B;
constexpr char kEventsFile[] = "e";
constexpr char kHeaderFile[] = "s";
constexpr char kSelectorFile[] = "g";
constexpr char kDispatchedFile[] = "d";

bool WriteSessionEventsFile(const core::string& folderPath, const EventLineList& events)
{
    FileAccessor file;
    if (!OpenSessionFileForWrite(folderPath, kEventsFile, file))
        return false;
    const bool written = events.WriteLines(file);
    file.Close();
    return written;
}

bool ReadSessionEventsFile(const core::string& folderPath, EventLineList& events, char* buffer, size_t bufferSize)
{
    FileAccessor file;
    if (!file.OpenPath(AppendPathName(folderPath, core::string(kEventsFile)).c_str(), kFileAccessRead, 0))
        return false;
    const bool read = events.ReadLines(file, buffer, bufferSize);
    file.Close();
    return read;
}

bool CreateDirectoryIfMissing(const core::string& path)
{
    FileEntry entry(path.c_str());
    if (entry.IsDirectoryThatExists())
        return true;
    return !entry.Exists() && entry.CreateDirectory();
}
}

bool IsFolderDispatched(const core::string& rootFolder, const core::string& folderName)
{
    FileEntry entry(AppendPathName(AppendPathName(rootFolder, folderName), core::string(kDispatchedFile)).c_str());
    return entry.Exists();
}

void SetFolderDispatched(const core::string& rootFolder, const core::string& folderName)
{
    FileAccessor file;
    if (OpenSessionFileForWrite(AppendPathName(rootFolder, folderName), kDispatchedFile, file))
        file.Close();
}

bool OpenSessionFileForWrite(const core::string& folderPath, const char* fileName, FileAccessor& file)
{
    const core::string path = AppendPathName(folderPath, core::string(fileName));
    if (!GetFileSystem()->EnsureFileExists(path.c_str()))
        return false;
    FileEntry entry(path.c_str());
    entry.SetFileFlags(10, 10);
    return file.Open(entry, kFileAccessWrite, 0);
}

bool WriteSessionTextFile(const core::string& folderPath, const char* fileName, const core::string& text)
{
    FileAccessor file;
    if (!OpenSessionFileForWrite(folderPath, fileName, file))
        return false;
    const bool written = WriteWholeText(file, text);
    file.Close();
    return written;
}

bool ReadSessionTextFile(const core::string& folderPath, const char* fileName, core::string& text)
{
    FileAccessor file;
    if (!file.OpenPath(AppendPathName(folderPath, core::string(fileName)).c_str(), kFileAccessRead, 0))
        return false;
    const bool read = ReadWholeText(file, text);
    file.Close();
    return read;
}

bool RemoveSessionDirectory(const core::string& path)
{
    GetFileSystem()->DeletePathIfExists(path.c_str(), true);
    FileEntry entry(path.c_str());
    return !entry.IsDirectoryThatExists();
}

bool DeleteSessionFile(const core::string& folderPath, const char* fileName, uint8_t& locked)
{
    const core::string path = AppendPathName(folderPath, core::string(fileName));
    locked = 0;
    FileEntry entry(path.c_str());
    if (!entry.Exists() || entry.Delete(false))
        return true;
    locked = entry.IsLocked() ? 1 : 0;
    FileAccessor file;
    if (file.Open(entry, kFileAccessReadWrite, 0))
    {
        uint64_t written = 0;
        file.WriteAt(0, 1, "\n", written);
        file.Close();
    }
    FileEntry again(path.c_str());
    return again.Delete(false);
}

uint32_t ArchivedSession::HeaderHash() const
{
    return XXH32(m_HeaderText.c_str(), m_HeaderText.size(), kHeaderHashSeed);
}

bool ArchivedSession::Archive()
{
    if (m_FolderName.empty())
    {
        if (m_Id == 0)
            AssignId();
        m_FolderName = FormatString("%llu.%08x", static_cast<unsigned long long>(m_Id), HeaderHash());
    }
    const core::string folderPath = AppendPathName(m_RootFolder, m_FolderName);
    if (!CreateDirectoryIfMissing(folderPath))
        return false;
    bool headerOk = true;
    if (m_HeaderDirty != 0)
    {
        headerOk = WriteSessionTextFile(folderPath, kHeaderFile, m_HeaderText);
        if (!m_ProtocolSelector.empty())
            WriteSessionTextFile(folderPath, kSelectorFile, m_ProtocolSelector);
    }
    const bool eventsOk = WriteSessionEventsFile(folderPath, m_Events);
    if (!headerOk && !eventsOk)
        return false;
    m_EventsDirty = 0;
    m_HeaderDirty = 0;
    return true;
}

bool ArchivedSession::SaveEvents()
{
    if (m_EventsDirty == 0)
        return false;
    const bool saved = WriteSessionEventsFile(AppendPathName(m_RootFolder, m_FolderName), m_Events);
    if (saved)
        m_EventsDirty = 0;
    return saved;
}

bool ArchivedSession::Restore(const char* folderName, char* buffer, size_t bufferSize)
{
    const core::string name(folderName);
    const core::string folderPath = AppendPathName(m_RootFolder, name);
    m_Id = StringToUInt64(folderName);
    SplitArchivedSessionId(m_Id, m_CreatedSeconds, m_Counter);
    m_FolderName = name;
    const bool eventsOk = ReadSessionEventsFile(folderPath, m_Events, buffer, bufferSize);
    const bool headerOk = ReadSessionTextFile(folderPath, kHeaderFile, m_HeaderText);
    ReadSessionTextFile(folderPath, kSelectorFile, m_ProtocolSelector);
    // The header goes into request bodies as a JSON value as it stands: a header file that is not
    // an object text makes the folder unreadable rather than the body broken.
    if (headerOk && !IsJsonObjectText(m_HeaderText))
    {
        m_Events.Clear();
        m_HeaderText.resize(0);
        return false;
    }
    if (!eventsOk && !headerOk)
        return false;
    m_EventsDirty = 0;
    m_HeaderDirty = 0;
    return true;
}

bool ArchivedSession::RemoveFolder(const char* folderName)
{
    const core::string folderPath = AppendPathName(m_RootFolder, core::string(folderName));
    m_EventsFileDeleted = 0;
    m_EventsFileLocked = 0;
    m_HeaderFileDeleted = 0;
    m_HeaderFileLocked = 0;
    if (RemoveSessionDirectory(folderPath) || RemoveSessionDirectory(folderPath))
        return true;
    FileEntry folder(folderPath.c_str());
    if (folder.IsDirectoryThatExists())
    {
        m_EventsFileDeleted = DeleteSessionFile(folderPath, kEventsFile, m_EventsFileLocked) ? 1 : 0;
        m_HeaderFileDeleted = DeleteSessionFile(folderPath, kHeaderFile, m_HeaderFileLocked) ? 1 : 0;
    }
    return RemoveSessionDirectory(folderPath);
}
