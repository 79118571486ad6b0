#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCacheFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

namespace
{
constexpr uint32_t kPipelineCacheFormatVersion = 1;
constexpr size_t kDriverHeaderSize = sizeof(VKPipelineCacheDriverHeader);

struct PipelineCacheFileHeader
{
    uint32_t formatVersion;
    int32_t engineVersion[5];
    uint32_t dataSize;
    uint32_t driverVersion;
};
static_assert(sizeof(PipelineCacheFileHeader) == 32 && kDriverHeaderSize == 32, "the file's two headers are 32 bytes each");

void RunningEngineVersion(int32_t (&out)[5])
{
    const EngineVersionRecord& version = GetEngineVersionRecord();
    out[0] = version.m_Major;
    out[1] = version.m_Minor;
    out[2] = version.m_Revision;
    out[3] = version.m_ReleaseType;
    out[4] = version.m_BuildNumber;
}

const VkPhysicalDeviceProperties& DeviceProperties()
{
    static const VkPhysicalDeviceProperties kNone = {};
    const VkPhysicalDeviceProperties* properties = GetVulkanCapabilities().properties;
    return properties != nullptr ? *properties : kNone;
}

// One device's driver writes header versions other than 1 that are still its own.
bool HeaderVersionIsCompared() { return !GetVulkanCapabilities().isARM; }

bool HeaderMatchesDevice(const VKPipelineCacheDriverHeader& header)
{
    const VkPhysicalDeviceProperties& device = DeviceProperties();
    if (header.vendorID != device.vendorID || header.deviceID != device.deviceID)
        return false;
    if (std::memcmp(header.pipelineCacheUUID, device.pipelineCacheUUID, VK_UUID_SIZE) != 0)
        return false;
    return !HeaderVersionIsCompared() || header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
}

bool SameHeader(const VKPipelineCacheDriverHeader& a, const VKPipelineCacheDriverHeader& b)
{
    if (a.vendorID != b.vendorID || a.deviceID != b.deviceID)
        return false;
    if (std::memcmp(a.pipelineCacheUUID, b.pipelineCacheUUID, VK_UUID_SIZE) != 0)
        return false;
    return !HeaderVersionIsCompared() || a.headerVersion == b.headerVersion;
}

void CreatePipelineCache(VKPipelineCacheFile& file, const void* data, size_t size)
{
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = size;
    info.pInitialData = data;
    vkCreatePipelineCache(file.device, &info, nullptr, &file.cache);
}

// The cache file for reading, or null. Only a regular file reached without a link counts: a FIFO
// at the path would block the start-up in its open or read, and a link may lead anywhere.
FILE* OpenRegularFileForReading(const char* path, long long& fileSize)
{
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(descriptor);
        return nullptr;
    }
    FILE* stream = fdopen(descriptor, "rb");
    if (stream == nullptr)
    {
        close(descriptor);
        return nullptr;
    }
    fileSize = (long long)status.st_size;
    return stream;
}

// Reads the file into a new buffer (freed by the caller under "TempAlloc") and returns it with
// its size; null after logging the one line of the first problem found.
void* ReadPipelineCacheData(VKPipelineCacheFile& file, uint32_t& dataSize, VKPipelineCacheDriverHeader& driverHeader)
{
    const char* path = file.path.c_str();
    long long fileSize = 0;
    FILE* stream = OpenRegularFileForReading(path, fileSize);
    if (stream == nullptr)
    {
        PrintConsole("Vulkan PSO: cache data not found [path=%s]\n", path);
        return nullptr;
    }
    void* data = nullptr;
    PipelineCacheFileHeader header = {};
    if (fread(&header, 1, sizeof(header), stream) != sizeof(header))
    {
        PrintConsole("Vulkan PSO: Failed to read from cache data file [path=%s]\n", path);
        fclose(stream);
        return nullptr;
    }
    int32_t engineVersion[5];
    RunningEngineVersion(engineVersion);
    // The size is checked before anything is allocated for it: never above the cap, nor above
    // the whole file that claims to hold it. A file cut a little short inside its data still
    // passes here and fails at the read.
    const bool sizeSound = header.dataSize > kDriverHeaderSize && header.dataSize <= kPipelineCacheFileMaxDataSize &&
        (long long)header.dataSize <= fileSize;
    if (!sizeSound || header.formatVersion != kPipelineCacheFormatVersion ||
        std::memcmp(header.engineVersion, engineVersion, sizeof(engineVersion)) != 0)
    {
        PrintConsole("Vulkan PSO: Invalid or outdated quelt cache header [path=%s]\n", path);
        fclose(stream);
        return nullptr;
    }
    if (fread(&driverHeader, 1, kDriverHeaderSize, stream) != kDriverHeaderSize)
    {
        PrintConsole("Vulkan PSO: Failed to read header from cache data file [path=%s]\n", path);
        fclose(stream);
        return nullptr;
    }
    if (!HeaderMatchesDevice(driverHeader))
    {
        PrintConsole("Vulkan PSO: Incompatible header found [Size=%lld] [Version=%d] [Vendor=%x] [Device=%x]\n",
            (long long)kDriverHeaderSize, int(driverHeader.headerVersion), driverHeader.vendorID, driverHeader.deviceID);
        fclose(stream);
        return nullptr;
    }
    data = AllocateMemory(header.dataSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    std::memcpy(data, &driverHeader, kDriverHeaderSize);
    const size_t rest = header.dataSize - kDriverHeaderSize;
    if (fread(static_cast<char*>(data) + kDriverHeaderSize, 1, rest, stream) != rest)
    {
        PrintConsole("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
        FreeMemory(data, kMemTempAlloc);
        fclose(stream);
        return nullptr;
    }
    fclose(stream);
    dataSize = header.dataSize;
    return data;
}

enum PipelineCacheWrite
{
    kPipelineCacheNotOpened,
    kPipelineCacheWriteFailed,
    kPipelineCacheWritten,
};

// Writes the two parts into a temporary file beside the path and renames it over the old one.
PipelineCacheWrite WritePipelineCacheFile(const VKPipelineCacheFile& file, const void* data, uint32_t size)
{
    const core::string temporary = file.path + ".tmp";
    // Whatever a crashed run or someone else left at the temporary name (a FIFO would block the
    // open, a link would be written through) goes; the new file is created afresh, never through
    // a link and never blocking.
    unlink(temporary.c_str());
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    FILE* stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr && descriptor >= 0)
    {
        close(descriptor);
        remove(temporary.c_str());
    }
    if (stream == nullptr)
    {
        PrintConsole("Vulkan PSO: Failed to open pipeline cache data file for writing path[%s]\n", file.path.c_str());
        return kPipelineCacheNotOpened;
    }
    PipelineCacheFileHeader header = {};
    header.formatVersion = kPipelineCacheFormatVersion;
    RunningEngineVersion(header.engineVersion);
    header.dataSize = size;
    header.driverVersion = DeviceProperties().driverVersion;
    bool written = fwrite(&header, 1, sizeof(header), stream) == sizeof(header);
    written = written && fwrite(data, 1, size, stream) == size;
    written = fclose(stream) == 0 && written;
    if (written)
        written = rename(temporary.c_str(), file.path.c_str()) == 0;
    if (!written)
        remove(temporary.c_str());
    return written ? kPipelineCacheWritten : kPipelineCacheWriteFailed;
}
} // namespace

void LoadPipelineCacheFile(VKPipelineCacheFile& file, VkDevice device)
{
    file.device = device;
    file.path = GetTemporaryCachePath() + "/" + kPipelineCacheFileName;
    file.header = {};
    file.dataSize = 0;

    uint32_t dataSize = 0;
    VKPipelineCacheDriverHeader driverHeader = {};
    void* data = ReadPipelineCacheData(file, dataSize, driverHeader);
    if (data == nullptr)
    {
        CreatePipelineCache(file, nullptr, 0);
        return;
    }
    file.header = driverHeader;
    file.dataSize = dataSize;
    PrintConsole("Vulkan PSO: Cache data successfully loaded [size=%d,path=%s]\n", int(dataSize), file.path.c_str());
    CreatePipelineCache(file, data, dataSize);
    FreeMemory(data, kMemTempAlloc);
}

void SavePipelineCacheFile(VKPipelineCacheFile& file)
{
    if (file.cache == VK_NULL_HANDLE)
        return;
    size_t total = 0;
    vkGetPipelineCacheData(file.device, file.cache, &total, nullptr);
    if (total <= kDriverHeaderSize)
    {
        PrintConsole("Vulkan PSO: No pipeline cache data available, skipping save to disk size[%lld]\n", (long long)total);
        return;
    }
    VKPipelineCacheDriverHeader current = {};
    size_t headerCount = kDriverHeaderSize;
    vkGetPipelineCacheData(file.device, file.cache, &headerCount, &current);
    if (current.headerSize != headerCount || headerCount != kDriverHeaderSize)
    {
        PrintConsole("Vulkan PSO: Inconsistent pipeline cache header size[%lld], newDataSize[%lld]\n",
            (long long)headerCount, (long long)total);
        return;
    }
    if (!HeaderMatchesDevice(current))
    {
        PrintConsole("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
        return;
    }
    // One driver reports less than it then writes unless asked for room beyond the old data.
    size_t request = total;
    if (GetVulkanCapabilities().isQualcomm)
        request += file.dataSize;
    const bool headerChanged = !SameHeader(current, file.header);
    if (!headerChanged && request <= file.dataSize)
    {
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned((uint64_t)file.cache));
        return;
    }
    void* data = request != 0 ? AllocateMemory(request, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__) : nullptr;
    size_t returned = request;
    const VkResult result = vkGetPipelineCacheData(file.device, file.cache, &returned, data);
    PrintConsole("Vulkan PSO: data extracted [first call size=%d, new size=%d, old size=%d, incomplete=%d]\n", int(total),
        int(returned), int(file.dataSize), result == VK_INCOMPLETE ? 1 : 0);
    const bool sizeChanged = file.dataSize < returned;
    if (headerChanged || sizeChanged)
    {
        const PipelineCacheWrite write = WritePipelineCacheFile(file, data, uint32_t(returned));
        if (write != kPipelineCacheNotOpened)
        {
            PrintConsole("Vulkan PSO: Saved size[%d] path[%s] success=%d headerChanged=%d sizeChanged=%d\n", int(returned),
                file.path.c_str(), write == kPipelineCacheWritten ? 1 : 0, headerChanged ? 1 : 0, sizeChanged ? 1 : 0);
            // What the file holds as far as this run knows, even after a failed write.
            file.header = current;
            file.dataSize = uint32_t(returned);
        }
    }
    else
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned((uint64_t)file.cache));
    FreeMemory(data, kMemTempAlloc);
}

void DestroyPipelineCacheFile(VKPipelineCacheFile& file)
{
    if (file.cache != VK_NULL_HANDLE)
        vkDestroyPipelineCache(file.device, file.cache, nullptr);
    file.cache = VK_NULL_HANDLE;
    file.path = core::string();
}
