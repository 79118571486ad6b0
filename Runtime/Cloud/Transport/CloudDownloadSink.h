#pragma once
// Where a cloud response body goes: the sink takes the bytes as they arrive on the request layer's
// thread and is told once that the transfer completed or failed. The plain sink discards the bytes
// (the dispatcher only needs to learn that its post ended); the file sink writes them into one file.
//
//     CloudFileSink sink(nullptr);
//     if (sink.Prepare(path) && sink.Write(data, size) == size) ...   // the file closes with the sink
//
// Done and failed are published with release ordering after the file is closed, so a thread that
// reads done with acquire ordering sees the whole file.
#include <atomic>
#include <cstdint>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Memory/Containers/String.h"

class CloudDownloadSink;

/// Told, on the thread that ended the transfer, that a sink is done.
class CloudSinkOwner
{
public:
    virtual void OnSinkFinished(CloudDownloadSink& sink) = 0;

protected:
    ~CloudSinkOwner() = default;
};

class CloudDownloadSink
{
public:
    explicit CloudDownloadSink(CloudSinkOwner* owner) : m_Owner(owner) {}
    virtual ~CloudDownloadSink() = default;
    CloudDownloadSink(const CloudDownloadSink&) = delete;
    CloudDownloadSink& operator=(const CloudDownloadSink&) = delete;

    /// The bytes taken: all of them.
    virtual uint64_t Write(const void* data, uint64_t size);
    virtual void SetContentLength(uint64_t /*length*/) {}
    virtual void OnComplete() { Finish(false); }
    virtual void OnFailed() { Finish(true); }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    /// Clears done and failed.
    void Reset();

protected:
    void Finish(bool failed);

private:
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    CloudSinkOwner* m_Owner;
};

class CloudFileSink : public CloudDownloadSink
{
public:
    explicit CloudFileSink(CloudSinkOwner* owner) : CloudDownloadSink(owner) {}
    /// Closes the file.
    ~CloudFileSink() override;

    /// Makes the folder chain and the file (an existing file is kept until the first write); false
    /// when either cannot be made or the path is a folder.
    virtual bool Prepare(const core::string& path);
    /// Opens the file cut to zero at the first call; after a failed open every write takes 0 bytes.
    uint64_t Write(const void* data, uint64_t size) override;
    void SetContentLength(uint64_t length) override { m_ContentLength = length; }
    void OnComplete() override;
    void OnFailed() override;

    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    uint64_t GetContentLength() const { return m_ContentLength; }
    const core::string& GetPath() const { return m_Path; }

private:
    void CloseFile();

    bool m_Prepared = false;
    bool m_Open = false;
    bool m_OpenFailed = false;
    core::string m_Path;
    FileEntry m_Entry;
    FileAccessor m_File;
    uint64_t m_ContentLength = 0;
    uint64_t m_BytesWritten = 0;
};
