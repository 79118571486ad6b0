#include "Runtime/Serialization/CacheIO/ResourceImage.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"

ResourceImage::ResourceImage(const core::string& path)
{
    const uint64_t length = GetFileLength(path);
    // Objects address the image with 32-bit offsets: a longer file could never be used whole,
    // and truncating its length would hand out a prefix as if it were all of it.
    if (length > 0xFFFFFFFFull)
    {
        ReportError("Resource image couldn't be loaded completely");
        return;
    }
    m_Size = static_cast<uint32_t>(length);
    m_Data = static_cast<uint8_t*>(
        AllocateMemory(m_Size == 0 ? 1 : m_Size, 16, kMemResource, kAllocateOptionNone, __FILE__, __LINE__));
    // A missing file has no length either; an empty one that exists is loaded completely.
    const bool complete = m_Size == 0 ? IsFileCreated(path) : ReadFromFile(path, m_Data, 0, m_Size);
    if (!complete)
        ReportError("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, kMemResource);
}
