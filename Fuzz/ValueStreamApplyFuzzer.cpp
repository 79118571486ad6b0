// The value stream written into a constant buffer, on arbitrary streams and value tables, on
// lavapipe's host-visible scratch memory: nothing lands outside the buffer (the bytes of the
// allocation behind it keep their guard value) and the reader never runs past the stream. Without
// a Vulkan device here the target does nothing.
//
// Input: byte 0 the buffer size / 4 - 1, byte 1 the value count (mod 9), 4 bytes per value
// {offset byte, type and offset kind, columns (mod 4) + 1, array size (mod 4), bit 7 of the last
// byte a matrix}, then the stream. The second byte's bits 0-1 give the type (mod 3: float, int,
// uint), bits 2-3 how its offset is made from the first: 0 the byte times 4, 1 that far below
// the int32 limit, 2 that far above the negative limit, 3 around the buffer's end (unaligned), so
// that offsets a program blob may carry, near either limit, are tried too; bits 4-5 a matrix's
// rows (mod 4) + 1. Matrices of every shape, down to one column, which sort among the scalars and
// hold 4 bytes per element in the stream.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

namespace
{
constexpr uint32_t kGuardBytes = 256;
constexpr uint8_t kGuard = 0xA5;

uint64_t NothingInFlight() { return ~0ull; }

struct ValueStreamTarget
{
    std::unique_ptr<VKMappedRangeFlusher> flusher;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKBufferAllocator> allocator;
    std::unique_ptr<VKScratchBufferAllocator> scratch;
    std::unique_ptr<VKConstantBufferSet> buffers;
};

ValueStreamTarget* BringUpDevice()
{
    static int state = 0;
    static ValueStreamTarget* target = nullptr;
    if (state != 0)
        return state > 0 ? target : nullptr;
    state = -1;
    const std::string folder = MakeFuzzScratchFolder("quelt-fuzz-values-");
    if (!folder.empty())
    {
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    if (!LoadVulkanLibrary())
        return nullptr;
    VKContext* context = CreateVulkanContext();
    if (context == nullptr || context->device == VK_NULL_HANDLE)
        return nullptr;
    CreateGpuCapabilities();
    LogVulkanPhysicalDevice(GetGpuCapabilities(), *context);
    target = new ValueStreamTarget();
    target->flusher = std::make_unique<VKMappedRangeFlusher>(0, context->device);
    target->queue = std::make_unique<VKReleaseQueue>(context->device, &NothingInFlight);
    target->allocator = std::make_unique<VKBufferAllocator>();
    target->allocator->Initialize(context->physicalDevice, context->device, target->queue.get());
    target->scratch = std::make_unique<VKScratchBufferAllocator>(*target->allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
        1 << 20, false, 256, 0, *target->flusher);
    target->buffers = std::make_unique<VKConstantBufferSet>(*target->scratch, 256);
    state = 1;
    return target;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ValueStreamTarget* target = BringUpDevice();
    if (target == nullptr || size < 2)
        return 0;
    const uint32_t bufferSize = (uint32_t(data[0]) + 1) * 4;
    const uint32_t valueCount = data[1] % 9;
    size_t position = 2;
    if (size < position + valueCount * 4)
        return 0;
    GpuProgramParameters parameters;
    ConstantBuffer buffer;
    buffer.m_Size = int32_t(bufferSize);
    parameters.m_ConstantBuffers.push_back(buffer);
    static const int32_t kTypes[] = {kShaderParamDataFloat, kShaderParamDataInt, kShaderParamDataUInt};
    for (uint32_t i = 0; i < valueCount; ++i, position += 4)
    {
        const uint8_t* record = data + position;
        char name[32];
        std::snprintf(name, sizeof(name), "_FuzzValue%u", i);
        int32_t offset = int32_t(record[0]) * 4;
        switch ((record[1] >> 2) & 3)
        {
            case 1: offset = INT32_MAX - int32_t(record[0]); break;
            case 2: offset = INT32_MIN + int32_t(record[0]) * 4; break;
            case 3: offset = int32_t(bufferSize) - 64 + int32_t(record[0] % 128); break;
            default: break;
        }
        const int32_t columns = record[2] % 4 + 1;
        const int32_t arraySize = record[3] & 3;
        if ((record[3] & 0x80) != 0)
            parameters.AddMatrixParam(name, offset, arraySize, kShaderParamDataFloat, ((record[1] >> 4) & 3) + 1, columns, 0, nullptr);
        else
            parameters.AddVectorParam(name, offset, arraySize, kTypes[(record[1] & 3) % 3], columns, 0, nullptr);
    }
    parameters.MakeReady();

    const VKConstantBufferDesc desc = {0, bufferSize};
    QUELT_FUZZ_CHECK(target->buffers->Setup(1, &desc, 1, bufferSize + kGuardBytes), "the scratch memory holds the buffer");
    uint8_t* memory = target->buffers->GetEntry(0).data;
    std::memset(memory + bufferSize, kGuard, kGuardBytes);
    // The stream lies in a block of exactly its size, so a read past it is seen by the sanitizer.
    const size_t streamSize = size - position;
    std::unique_ptr<uint8_t[]> stream(new uint8_t[streamSize == 0 ? 1 : streamSize]);
    std::memcpy(stream.get(), data + position, streamSize);
    const uint8_t* end = ApplyConstantBufferValues(*target->buffers, 1, parameters, 0, stream.get(), stream.get() + streamSize);
    QUELT_FUZZ_CHECK(end == nullptr || (end >= stream.get() && end <= stream.get() + streamSize), "the reader stays in the stream");
    QUELT_FUZZ_CHECK(target->buffers->GetEntry(0).data == memory, "the buffer was written in place");
    for (uint32_t i = 0; i < kGuardBytes; ++i)
        QUELT_FUZZ_CHECK(memory[bufferSize + i] == kGuard, "nothing is written past the constant buffer");
    return 0;
}
