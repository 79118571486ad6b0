#pragma once
// The particle geometry fuzz targets' device: a null device that gives every transient item a
// block of exactly its bytes with a guard gap after it; the jobs run at once, in order, on the
// calling thread, then the group's completion, and a job that wrote into a gap fails the input.
// Also the small readers both targets share.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/GameObject/GameObject.h"

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardPattern = 0xA5;

class GuardedGeometryDevice : public NullGfxDevice
{
public:
    /// Sees the written items before their blocks go (null: nothing to check).
    std::function<void(const TransientGeometryJobData*, uint32_t)> afterJobs;

    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* job, GeometryJobCombineFunction* combine,
        GeometryJobFenceCallback*, TransientGeometryJobData* records, uint32_t count, int32_t, TransientGeometryChunk* outChunk) override
    {
        if (outChunk != nullptr)
            *outChunk = TransientGeometryChunk();
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        std::vector<size_t> sizes;
        for (uint32_t i = 0; i < count; ++i)
        {
            const size_t vertexBytes = size_t(records[i].m_VertexCount) * records[i].m_VertexStride;
            const size_t indexBytes = size_t(records[i].m_IndexCount) * sizeof(uint16_t);
            for (const size_t bytes : {vertexBytes, indexBytes})
            {
                std::unique_ptr<uint8_t[]> block(new uint8_t[bytes + kGuardBytes]);
                std::memset(block.get(), kGuardPattern, bytes + kGuardBytes);
                sizes.push_back(bytes);
                blocks.push_back(std::move(block));
            }
            records[i].m_VertexOutput = vertexBytes != 0 ? blocks[blocks.size() - 2].get() : nullptr;
            records[i].m_IndexOutput = indexBytes != 0 ? reinterpret_cast<uint16_t*>(blocks.back().get()) : nullptr;
        }
        for (uint32_t i = 0; i < count; ++i)
            job(records, i);
        if (afterJobs)
            afterJobs(records, count);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (size_t k = 0; k < kGuardBytes; ++k)
                QUELT_FUZZ_CHECK(blocks[b][sizes[b] + k] == kGuardPattern, "a geometry job wrote past its item");
        if (combine != nullptr)
            combine(records);
    }
};


/// Makes `device` the current and executing device, with the null device's capabilities.
inline void InstallGuardedGeometryDevice(GuardedGeometryDevice& device)
{
    FillNullGpuCapabilities(GetGpuCapabilities());
    SetGfxDevice(&device);
    SetExecutingGfxDevice(&device);
}

/// The fixture's component of type T on `gameObject` (the input fails when it did not attach).
template<class T>
T& FindFuzzComponent(GameObject& gameObject)
{
    T* component = static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(component != nullptr, "a fixture component did not attach");
    return *component;
}

inline float ReadFuzzFloat(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
