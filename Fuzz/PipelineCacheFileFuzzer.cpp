// The pipeline-cache file loader on arbitrary file contents, on lavapipe: every load prints
// exactly one "Vulkan PSO: " line (the first problem found, or the success line), always ends
// with a pipeline cache the driver answers for, and keeps no more data than the file holds and
// the cap allows (libFuzzer's malloc limit catches a large allocation on the way). Without a
// Vulkan device here the target does nothing.
//
// Input: the file's bytes. When they are at least 64 long, byte 28 (the driver version, never
// compared) may patch the rest so inputs reach the later checks: bit 7 writes the device's own
// driver header into bytes 32-63, bit 6 the running engine version into bytes 4-23.
#include <stdlib.h>
#include <unistd.h>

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
    state = 1;
    return context;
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
    DestroyPipelineCacheFile(cache);
    return 0;
}
