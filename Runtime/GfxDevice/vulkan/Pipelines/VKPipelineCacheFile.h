#pragma once
// The device's one VkPipelineCache and the file "vulkan_pso_cache.bin" in the temporary cache
// folder that carries it from one run to the next. Best effort: every problem with the file is
// one "Vulkan PSO: " line and an empty cache, never a stop.
//
//     VKPipelineCacheFile file;
//     LoadPipelineCacheFile(file, device);      // always ends with a pipeline cache
//     SetPipelineCacheHandle(file.cache);
//     ...                                        // pipelines are created through it
//     SavePipelineCacheFile(file);               // after the GPU is idle
//     DestroyPipelineCacheFile(file);
//
// File layout (little-endian): format version 1, the engine version of the writer (five int32),
// the driver data size n, the driver version, then n bytes of driver data that begin with the
// driver's 32-byte header. The device's thread only.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/String.h"

/// The file's name in the temporary cache folder.
constexpr const char* kPipelineCacheFileName = "vulkan_pso_cache.bin";
/// Driver data a file may hold; a size above it (or above the file's own) is a damaged header.
constexpr uint32_t kPipelineCacheFileMaxDataSize = 256u * 1024u * 1024u;

/// The driver's 32-byte header at the start of its data, read as plain words: a file may hold
/// any value in its version field.
struct VKPipelineCacheDriverHeader
{
    uint32_t headerSize;
    uint32_t headerVersion;
    uint32_t vendorID;
    uint32_t deviceID;
    uint8_t pipelineCacheUUID[VK_UUID_SIZE];
};
static_assert(sizeof(VKPipelineCacheDriverHeader) == 32, "the driver header is 32 bytes");

struct VKPipelineCacheFile
{
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache cache = VK_NULL_HANDLE;
    /// The driver header of the data last loaded or saved; all zero for none.
    VKPipelineCacheDriverHeader header = {};
    /// Bytes of driver data last loaded or saved (its header included); 0 for none.
    uint32_t dataSize = 0;
    core::string path;
};

/// Reads the file (when it is sound and matches the device) and creates the pipeline cache from
/// it, or an empty one.
void LoadPipelineCacheFile(VKPipelineCacheFile& file, VkDevice device);
/// Writes the driver's data when its header changed or it grew since the load or the last save;
/// through a temporary file and a rename, so a failed write leaves the old file.
void SavePipelineCacheFile(VKPipelineCacheFile& file);
/// Destroys the pipeline cache and frees the path.
void DestroyPipelineCacheFile(VKPipelineCacheFile& file);
