/*
 * Reads a bundle through a managed stream object by wrapping it in a stream file entry, for
 * opening in place or for conversion. PrepareSource takes the operation's own strong handle and
 * the destructor gives it back; in between, each successful MakeStreamEntry call acquires a
 * further handle for the file it creates. Both source methods build a fresh entry and release it
 * before they return.
 */
#include "Runtime/Bundles/AssetBundleLoadFromStreamOperation.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/ManagedStream/ManagedStreamFile.h"
#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"

AssetBundleLoadFromStreamOperation::AssetBundleLoadFromStreamOperation(MemLabelIdentifier label)
    : AssetBundleReadingLoadOperation(label)
{
    m_DisplayName = "IO.Stream";
}

AssetBundleLoadFromStreamOperation::~AssetBundleLoadFromStreamOperation()
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    if (m_StreamHandle != kEmptyScriptingGCHandle && services != nullptr)
        services->m_ReleaseHandle(m_StreamHandle);
}

void AssetBundleLoadFromStreamOperation::PrepareSource()
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    // The empty-handle test makes a repeated call harmless: a second acquire would overwrite the
    // first handle, which could then never be released.
    if (m_StreamHandle == kEmptyScriptingGCHandle && m_Stream != nullptr && services != nullptr)
        m_StreamHandle = services->m_AcquireStrongHandle(m_Stream);
}

bool AssetBundleLoadFromStreamOperation::MakeStreamEntry(FileEntry& entry)
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    if (m_Stream == nullptr || services == nullptr)
        return false;
    CreateManagedStreamFile(entry, kMemFile, m_Stream, m_Domain, static_cast<int32_t>(m_ReadBufferSize),
        services->m_AcquireStrongHandle(m_Stream));
    return true;
}

AssetBundleOpenResult AssetBundleLoadFromStreamOperation::OpenSourceInPlace()
{
    FileEntry entry;
    if (!MakeStreamEntry(entry))
        return kAssetBundleOpenFailed;
    const AssetBundleOpenResult result = OpenArchiveInPlaceFromEntry(entry, 0);
    entry.Release();
    return result;
}

bool AssetBundleLoadFromStreamOperation::ReadAndConvertSource()
{
    FileEntry entry;
    if (!MakeStreamEntry(entry))
        return false;
    FileAccessor stream;
    // Stays false when the stream cannot be opened, so the caller sees the same answer as for a
    // failed feed.
    bool result = false;
    if (stream.Open(entry, kFileAccessRead, 0))
    {
        result = FeedSource(stream, 0);
        stream.Close();
    }
    entry.Release();
    return result;
}
