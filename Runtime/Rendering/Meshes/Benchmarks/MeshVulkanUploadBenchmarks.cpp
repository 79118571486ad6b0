// The upload of a 65,535-vertex mesh of four streams through Mesh::UploadMeshData on the Vulkan
// device (lavapipe, no window) against a staging upload written here: the same bytes copied into
// one persistently mapped staging buffer and from it into four device-local vertex buffers made
// for the iteration. Both sides wait for the queue each iteration; the ratio is printed by the
// program's main (MeshBenchmarks.cpp).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Enough vertices that copying the bytes is a large share of an iteration, next to the fixed cost
// of making buffers, submitting and waiting.
constexpr uint32_t kVulkanUploadVertexCount = 65535;
// One channel mask per stream. The masks share no bit and their union is kVulkanUploadChannels
// (0x8F), so each channel lands in one stream and all four streams hold data.
constexpr uint32_t kVulkanUploadStreams[kMaxVertexStreams] = {0x03, 0x80, 0x04, 0x08};
constexpr uint32_t kVulkanUploadChannels = 0x03 | 0x80 | 0x04 | 0x08;

// The device and filled mesh that both benchmarks work on, so they move the same bytes. The
// context is borrowed; the device and the mesh are owned and go in the destructor.
struct MeshUploadBenchDevice
{
    VKContext* context;
    VulkanCoreDevice* device = nullptr;
    Mesh* mesh = nullptr;

    explicit MeshUploadBenchDevice(VKContext& shared) : context(&shared)
    {
        DescribeBenchmarkDevice(shared);
        CreateTextureIdMap();
        device = new VulkanCoreDevice(kMemGfxDevice, shared, false);
        SetVulkanDeviceHandle(shared.device);
        mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // On the new mesh the wanted mask and the reformat mask are equal, so ResizeVertices adds
        // all of 0x8F and removes nothing, placing the channels by the stream masks above.
        mesh->ResizeVertices(kVulkanUploadVertexCount, kVulkanUploadChannels, kVulkanUploadChannels,
            kDefaultChannelFormats, kVulkanUploadStreams);
        VertexData& data = mesh->GetGeometry().m_VertexData;
        // A repeating pattern of 5, 18, 31 and so on, cut to a byte. The data is moved and not
        // read as coordinates, so the values need not make sense as floats.
        for (size_t i = 0; i < data.GetDataSize(); ++i)
            data.GetDataPtr()[i] = uint8_t(i * 13 + 5);
    }
    ~MeshUploadBenchDevice()
    {
        // The mesh gives its buffers back through the device, so this comes while the device
        // exists. The mesh goes next, and the device and the global handle last.
        mesh->ReleaseDeviceBuffers(*device);
        device->FinishRendering();
        DestroyObjectInstance(mesh);
        delete device;
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }
};

void BM_MeshUploadThroughUploadMeshDataVulkan(benchmark::State& state)
{
    MeshUploadBenchDevice* bench = GetBenchmarkObjects<MeshUploadBenchDevice>(state);
    if (bench == nullptr)
        return;
    for (auto _ : state)
    {
        // Raises the vertex-changed flag afresh, so each iteration has a pending change to upload.
        // Passing false leaves the index flag as it is.
        bench->mesh->MarkDataChanged(kVulkanUploadChannels, false);
        bench->mesh->UploadMeshData(*bench->device, false);
        bench->device->FinishRendering();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench->mesh->GetVertexData().GetDataSize()));
}
BENCHMARK(BM_MeshUploadThroughUploadMeshDataVulkan)->Unit(benchmark::kMicrosecond);

void BM_MeshUploadStagingPeerVulkan(benchmark::State& state)
{
    MeshUploadBenchDevice* bench = GetBenchmarkObjects<MeshUploadBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VkDevice device = bench->context->device;
    const VKContext& context = *bench->context;
    const VertexData& data = bench->mesh->GetVertexData();
    // Host-coherent memory makes the memcpy in the loop visible without vkFlushMappedMemoryRanges.
    // The buffer, its mapping and the command buffer are made before the timed loop, so their cost
    // is not measured.
    BenchmarkBuffer staging = MakeBenchmarkBuffer(context, data.GetDataSize(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* mapped = nullptr;
    vkMapMemory(device, staging.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    VKCommandBuffer commandBuffer(device, bench->context->queueFamilyIndex);
    uint64_t completed = 0;
    for (auto _ : state)
    {
        std::memcpy(mapped, data.GetDataPtr(), data.GetDataSize());
        // The first pass gives Reset 1, later ones one more than the fence value read after the
        // last wait. That wait has ended by now, so the device no longer uses the earlier
        // recording.
        commandBuffer.Reset(completed + 1);
        commandBuffer.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        BenchmarkBuffer streams[kMaxVertexStreams];
        for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        {
            const StreamInfo& info = data.GetStream(stream);
            // Widened before the multiplication, so the product is formed in 64 bits. Padding that
            // may lie between streams is not copied.
            const VkDeviceSize size = VkDeviceSize(info.stride) * kVulkanUploadVertexCount;
            streams[stream] = MakeBenchmarkBuffer(context, size,
                VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            // The staging buffer is a byte image of the whole vertex data, so the stream's own
            // offset is the source offset, while the destination starts at 0 in its own buffer.
            const VkBufferCopy region = {info.offset, 0, size};
            vkCmdCopyBuffer(commandBuffer.GetCommandBuffer(), staging.buffer, streams[stream].buffer, 1, &region);
        }
        // One global barrier covers all four copies and makes their writes visible to vertex
        // attribute reads, as a draw that followed would need.
        VkMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
        vkCmdPipelineBarrier(commandBuffer.GetCommandBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        // The wait has to come before the destroys below: Vulkan forbids destroying a buffer that
        // a pending command buffer still uses.
        SubmitBenchmarkWorkAndWait(context, commandBuffer.End());
        completed = commandBuffer.GetFenceValue();
        // The mesh path makes its static buffers anew each upload too.
        for (BenchmarkBuffer& stream : streams)
            DestroyBenchmarkBuffer(context, stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.GetDataSize()));
    vkUnmapMemory(device, staging.memory);
    DestroyBenchmarkBuffer(context, staging);
}
BENCHMARK(BM_MeshUploadStagingPeerVulkan)->Unit(benchmark::kMicrosecond);

// The constant exists for its initializer, which registers the pair during static initialization.
// The strings must match the two function names given to BENCHMARK.
const bool kVulkanUploadRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_MeshUploadThroughUploadMeshDataVulkan", "BM_MeshUploadStagingPeerVulkan");
} // namespace
