#pragma once
// A body written to a file, which the handler holds open under an exclusive, non-blocking lock
// from creation until the download completes or fails; a second handler on the same path cannot
// be created meanwhile. An aborted download keeps its partial file unless remove-file-on-abort
// is set. The managed class is DownloadHandlerFile.
#include <atomic>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"

class DownloadHandlerVFS final : public DownloadHandler
{
public:
    /// A new handler (label "WebRequest") with the file at `path` created or emptied and locked for
    /// writing; null when the file cannot be opened or another holder has it locked. Main thread.
    static DownloadHandlerVFS* Create(const char* path);

    /// Writes through the open file; 0 once it is closed.
    uint64_t OnReceiveData(const void* data, uint64_t length) override;
    void OnReceiveContentLength(uint64_t length) override { m_ExpectedLength.store(length, std::memory_order_relaxed); }
    /// Closes and unlocks the file.
    void Complete() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return GetBytesReceived(); }
    uint64_t GetDataLength() const override { return GetBytesReceived(); }
    float GetProgress() const override { return ProgressOf(m_ExpectedLength.load(std::memory_order_relaxed)); }
    /// Before completion: closes and unlocks the file, and deletes it with remove-file-on-abort.
    /// After completion nothing changes.
    void OnAbort() override;

    /// Main thread, before the request is sent.
    void SetRemoveFileOnAbort(bool remove) { m_RemoveFileOnAbort = remove; }
    bool GetRemoveFileOnAbort() const { return m_RemoveFileOnAbort; }

private:
    DownloadHandlerVFS() = default;
    ~DownloadHandlerVFS() override;
    bool CloseAndUnlock();

    FileEntry m_Entry;
    FileAccessor m_Accessor;
    std::atomic<uint64_t> m_ExpectedLength{0};
    bool m_RemoveFileOnAbort = false;
    // The transfer thread writes while an abort (any thread) may close the file: both hold this.
    Mutex m_FileMutex;
    bool m_Locked = false;
};
