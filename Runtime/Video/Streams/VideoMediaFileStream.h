#pragma once
// A byte range of a file opened through the virtual file system. The range must lie inside the
// file: an offset or an end past the file's size fails the open rather than read outside it.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Streams/VideoMediaStream.h"

class File;

class VideoMediaFileStream final : public VideoMediaStream
{
public:
    VideoMediaFileStream() = default;
    /// Closes the file.
    ~VideoMediaFileStream() override;

    /// False (and no file) when the path cannot be read or the range does not fit in the file.
    bool Open(const core::string& path, int64_t offset, int64_t size) override;
    int64_t Read(int64_t length, void* buffer) override;
    int64_t ReadAt(int64_t position, int64_t length, void* buffer) override;
    /// False without a file or for a negative position.
    bool Seek(int64_t position) override;
    int64_t GetSize() const override { return m_Size; }
    /// 0 without a file.
    int64_t GetPosition() const override { return m_File != nullptr ? m_Position : 0; }
    const core::string& GetPath() const { return m_Path; }

private:
    void CloseFile();

    File* m_File = nullptr;
    core::string m_Path{kMemVideo};
    int64_t m_Size = 0;
    int64_t m_Offset = 0;
    int64_t m_Position = 0;
};
