/*
 * Serves a byte range of a file by adding the range's start to each stream position. Open checks
 * the range against the file's length and only then keeps the file. Read, ReadAt and Seek share
 * one position, so a positioned read that returns data also changes where the next Read begins.
 */
#include "Runtime/Video/Streams/VideoMediaFileStream.h"

#include <algorithm>
#include <new>

#include "Runtime/FileSystem/File.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"

VideoMediaFileStream::~VideoMediaFileStream()
{
    CloseFile();
}

void VideoMediaFileStream::CloseFile()
{
    if (m_File == nullptr)
        return;
    // Built by placement new, so the destructor and the free are separate steps.
    m_File->~File();
    FreeMemory(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoMediaFileStream::Open(const core::string& path, int64_t offset, int64_t size)
{
    CloseFile();
    m_Size = 0;
    m_Offset = 0;
    m_Position = 0;
    File* file = new (AllocateMemory(sizeof(File), alignof(File), kMemVideo)) File();
    // m_File is still null at this point, so a refused open leaves the stream closed with size 0.
    const auto refuse = [file]() {
        file->~File();
        FreeMemory(file, kMemVideo);
        return false;
    };
    if (offset < 0 || size < 0 || !file->Open(path, kFileAccessRead, 0))
        return refuse();
    // With 1000 bytes and offset 200, size 800 fits and 801 is refused; subtracting the offset
    // cannot overflow, as adding offset and size could.
    const uint64_t fileSize = file->GetFileLength();
    // A range outside the file would make the size negative and every read reach past the file.
    if (static_cast<uint64_t>(offset) > fileSize || static_cast<uint64_t>(size) > fileSize - static_cast<uint64_t>(offset))
        return refuse();
    m_File = file;
    // Size 0 becomes the rest of the file: 1000 bytes from offset 200 give 800.
    m_Size = size != 0 ? size : static_cast<int64_t>(fileSize) - offset;
    m_Offset = offset;
    m_Path = path;
    Seek(0);
    return true;
}

int64_t VideoMediaFileStream::ReadAt(int64_t position, int64_t length, void* buffer)
{
    if (m_File == nullptr || position < 0 || position >= m_Size || length <= 0)
        return 0;
    const int64_t count = std::min(length, m_Size - position);
    const uint64_t read = m_File->Read(static_cast<uint64_t>(m_Offset + position), buffer, static_cast<uint64_t>(count));
    // Like the file's own position, the stream's lies after the last byte read.
    m_Position = position + static_cast<int64_t>(read);
    return static_cast<int64_t>(read);
}

int64_t VideoMediaFileStream::Read(int64_t length, void* buffer)
{
    return ReadAt(m_Position, length, buffer);
}

bool VideoMediaFileStream::Seek(int64_t position)
{
    if (m_File == nullptr || position < 0)
        return false;
    m_Position = position;
    return true;
}
