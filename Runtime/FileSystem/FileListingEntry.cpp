/*
 * Decides which names a listing leaves out and builds the records for those it keeps. The two
 * functions are independent: appending applies no filter, so the caller tests the name first.
 */
#include "Runtime/FileSystem/FileListingEntry.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"

bool IsDroppedByListingFilter(const char* name, bool isDirectory, bool isHidden, uint32_t filterFlags)
{
    if (filterFlags == 0)
        return false;
    uint32_t kindBit;
    // A record has exactly one kind bit: a hidden folder such as ".git" tests only
    // kListingSkipHiddenFolders.
    if (isDirectory)
        kindBit = isHidden ? kListingSkipHiddenFolders : kListingSkipVisibleFolders;
    else
        kindBit = isHidden ? kListingSkipHiddenFiles : kListingSkipVisibleFiles;
    if ((filterFlags & kindBit) != 0)
        return true;
    const size_t length = std::strlen(name);
    if ((filterFlags & kListingSkipHiddenAndBackup) != 0)
    {
        // Applies to folders as well as files. The length test keeps an empty name from reading
        // before its start.
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
            return true;
    }
    if ((filterFlags & kListingSkipTemporaryFiles) != 0 && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}

FileListingEntry* AppendListingEntry(FileListing& listing, const char* prefix, const char* name)
{
    const size_t prefixLength = std::strlen(prefix);
    const size_t nameLength = std::strlen(name);
    // Checked before the listing grows, so a refused path leaves no half-filled record.
    if (prefixLength + nameLength > kMaxFilePathLength)
    {
        const core::string message = FormatString("Enumerate: '%s%s' is longer than %d characters and is not listed",
            prefix, name, static_cast<int>(kMaxFilePathLength));
        ReportError(message.c_str());
        return nullptr;
    }
    FileListingEntry* slot = listing.emplace_back();
    if (slot == nullptr)
        return nullptr;
    FileListingEntry& record = *slot;
    // Nothing is inserted between the parts, so a folder prefix must bring its own "/".
    std::memcpy(record.m_Path, prefix, prefixLength);
    std::memcpy(record.m_Path + prefixLength, name, nameLength);
    record.m_Path[prefixLength + nameLength] = '\0';
    record.m_ModificationTime = DateTime();
    record.m_IsDirectory = false;
    record.m_IsSymbolicLink = false;
    // Judged by name alone: prefix "/a/.b/" with "c.txt" is not hidden.
    record.m_IsHidden = name[0] == '.';
    return slot;
}
