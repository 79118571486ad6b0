// The pipeline-cache file loader on arbitrary file contents, on lavapipe: every load prints
// exactly one "Vulkan PSO: " line (the first problem found, or the success line), always ends
// with a pipeline cache the driver answers for, and keeps no more data than the file holds and
// the cap allows (libFuzzer's malloc limit catches a large allocation on the way). Then the cache
// is saved, its driver data grown as if pipelines had been made through it: the file the save
// writes loads again whole, with the size and driver header the save recorded, and a save that
// writes nothing leaves the file as it was. Without a Vulkan device here the target does nothing.
//
// Input: the file's bytes. When they are at least 64 long, byte 28 (the driver version, never
// compared) may patch the rest so inputs reach the later checks: bit 7 writes the device's own
// driver header into bytes 32-63, bit 6 the running engine version into bytes 4-23.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCacheFile.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

namespace
{
std::string g_Printed;

bool KeepPrinted(int, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, arguments);
    g_Printed += text;
    return true;
}

// lavapipe keeps nothing in a pipeline cache, so its data is only ever its header and a save never
// writes. The target's driver keeps what the cache was made from, or the device's header for an
// empty one, and 16 bytes more for the pipelines a run would have made through it, so that every
// save writes.
PFN_vkCreatePipelineCache g_DriverCreatePipelineCache = nullptr;
std::vector<uint8_t> g_KeptData;

VKAPI_ATTR VkResult VKAPI_CALL KeepingCreatePipelineCache(VkDevice device, const VkPipelineCacheCreateInfo* info,
    const VkAllocationCallbacks* allocator, VkPipelineCache* cache)
{
    g_KeptData.clear();
    if (info->initialDataSize >= sizeof(VkPipelineCacheHeaderVersionOne))
    {
        const uint8_t* initial = static_cast<const uint8_t*>(info->pInitialData);
        g_KeptData.assign(initial, initial + info->initialDataSize);
    }
    else
    {
        const VkPhysicalDeviceProperties& properties = *GetVulkanCapabilities().properties;
        VkPipelineCacheHeaderVersionOne header = {};
        header.headerSize = sizeof(header);
        header.headerVersion = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
        header.vendorID = properties.vendorID;
        header.deviceID = properties.deviceID;
        std::memcpy(header.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
        g_KeptData.assign(bytes, bytes + sizeof(header));
    }
    for (uint8_t i = 0; i < 16; ++i)
        g_KeptData.push_back(uint8_t(0xA0 + i));
    return g_DriverCreatePipelineCache(device, info, allocator, cache);
}

VKAPI_ATTR VkResult VKAPI_CALL KeepingGetPipelineCacheData(VkDevice, VkPipelineCache, size_t* size, void* data)
{
    if (data == nullptr)
    {
        *size = g_KeptData.size();
        return VK_SUCCESS;
    }
    const size_t count = std::min(*size, g_KeptData.size());
    std::memcpy(data, g_KeptData.data(), count);
    *size = count;
    return count < g_KeptData.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VKContext* BringUpDevice()
{
    static int state = 0;
    static VKContext* context = nullptr;
    if (state != 0)
        return state > 0 ? context : nullptr;
    state = -1;
    const std::string folder = MakeFuzzScratchFolder("quelt-fuzz-pso-");
    if (!folder.empty())
    {
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    if (!LoadVulkanLibrary())
        return nullptr;
    context = CreateVulkanContext();
    if (context == nullptr || context->device == VK_NULL_HANDLE)
        return nullptr;
    CreateGpuCapabilities();
    LogVulkanPhysicalDevice(GetGpuCapabilities(), *context);
    g_DriverCreatePipelineCache = vkCreatePipelineCache;
    vkCreatePipelineCache = &KeepingCreatePipelineCache;
    vkGetPipelineCacheData = &KeepingGetPipelineCacheData;
    state = 1;
    return context;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return bytes;
}

size_t CountLines(const std::string& text, const char* prefix)
{
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        ++count;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VKContext* context = BringUpDevice();
    if (context == nullptr)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 64 && (data[28] & 0x40) != 0)
    {
        const EngineVersionRecord& version = GetEngineVersionRecord();
        const int32_t words[5] = {version.m_Major, version.m_Minor, version.m_Revision, version.m_ReleaseType, version.m_BuildNumber};
        std::memcpy(bytes.data() + 4, words, sizeof(words));
    }
    if (size >= 64 && (data[28] & 0x80) != 0)
    {
        const VkPhysicalDeviceProperties& properties = *GetVulkanCapabilities().properties;
        VkPipelineCacheHeaderVersionOne header = {};
        header.headerSize = 32;
        header.headerVersion = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
        header.vendorID = properties.vendorID;
        header.deviceID = properties.deviceID;
        std::memcpy(header.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE);
        std::memcpy(bytes.data() + 32, &header, 32);
    }
    const std::string path = std::string(GetTemporaryCachePath().c_str()) + "/" + kPipelineCacheFileName;
    FILE* file = std::fopen(path.c_str(), "wb");
    QUELT_FUZZ_CHECK(file != nullptr, "the fuzz file can be written");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    g_Printed.clear();
    const ConsolePrintHook previous = GetConsolePrintHook();
    SetConsolePrintHook(&KeepPrinted);
    VKPipelineCacheFile cache;
    LoadPipelineCacheFile(cache, context->device);
    SetConsolePrintHook(previous);

    QUELT_FUZZ_CHECK(CountLines(g_Printed, "Vulkan PSO: ") == 1, "one line per load");
    QUELT_FUZZ_CHECK(cache.cache != VK_NULL_HANDLE, "a pipeline cache exists after every load");
    size_t driverSize = 0;
    QUELT_FUZZ_CHECK(vkGetPipelineCacheData(context->device, cache.cache, &driverSize, nullptr) == VK_SUCCESS,
        "the driver answers for the cache");
    QUELT_FUZZ_CHECK(cache.dataSize <= size && cache.dataSize <= kPipelineCacheFileMaxDataSize,
        "no more data is kept than the file holds and the cap allows");
    const bool loaded = g_Printed.find("successfully loaded") != std::string::npos;
    QUELT_FUZZ_CHECK(loaded == (cache.dataSize != 0), "only a loaded file leaves its size behind");

    // The save side: what it leaves in the file, the next load takes whole.
    const std::vector<uint8_t> before = ReadWholeFile(path);
    g_Printed.clear();
    SetConsolePrintHook(&KeepPrinted);
    SavePipelineCacheFile(cache);
    const bool saved = g_Printed.find("Vulkan PSO: Saved size[") != std::string::npos;
    g_Printed.clear();
    VKPipelineCacheFile again;
    LoadPipelineCacheFile(again, context->device);
    SetConsolePrintHook(previous);
    QUELT_FUZZ_CHECK(CountLines(g_Printed, "Vulkan PSO: ") == 1, "one line per load after a save");
    const bool reloaded = g_Printed.find("successfully loaded") != std::string::npos;
    if (saved)
    {
        QUELT_FUZZ_CHECK(reloaded && again.dataSize == cache.dataSize, "a saved file did not load whole");
        QUELT_FUZZ_CHECK(std::memcmp(&again.header, &cache.header, sizeof(cache.header)) == 0,
            "a saved file loaded another driver header");
    }
    else
        QUELT_FUZZ_CHECK(ReadWholeFile(path) == before && reloaded == loaded, "a save that wrote nothing changed the file");
    DestroyPipelineCacheFile(again);
    DestroyPipelineCacheFile(cache);
    return 0;
}
