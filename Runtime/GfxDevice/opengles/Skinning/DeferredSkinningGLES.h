#pragma once
// GPU skinning requests are not drawn one by one: each is queued under its skinning program, and
// the request that ends a batch runs the whole queue in one pass with rasterization off, program
// by program (ascending GL name, recording order within a program), each mesh a point draw whose
// outputs transform feedback captures into its destination buffer.
//
//     QueueDeferredSkinning(operation);   ... more meshes of the pass ...
//     RunDeferredSkinning(gl, device);    the last mesh of the pass
//
// Device thread. No lock. The queued buffers, records and program entries must live until the run.
#include <cstddef>
#include <cstdint>

class GfxDevice;
class GLApiWrapper;
struct GfxBuffer;
struct GPUSkinningInfoGLES;
struct SkinningProgram;

struct DeferredSkinningOperation
{
    /// Positions (3 floats), then normals (3 floats, channel bit 1), then tangents (4 floats,
    /// channel bit 7), packed per vertex.
    GfxBuffer* m_Source = nullptr;
    uint32_t m_SourceStride = 0;
    const SkinningProgram* m_Program = nullptr;
    GfxBuffer* m_Destination = nullptr;
    GPUSkinningInfoGLES* m_Skinning = nullptr;
    /// Per vertex: 1 bone one u32 index; 2 or 4 bones the float weights, then the u32 indices.
    GfxBuffer* m_SkinStream = nullptr;
    uint32_t m_VertexCount = 0;
    uint32_t m_BonesPerVertex = 1;
    uint32_t m_ChannelMask = 0;
};

/// Bytes of one vertex of the skin stream.
constexpr uint32_t SkinStreamStride(uint32_t bonesPerVertex)
{
    return bonesPerVertex == 4 ? 32u : bonesPerVertex == 2 ? 16u : 4u;
}

/// Queues the operation under its program's GL name; an operation without a program is refused.
void QueueDeferredSkinning(const DeferredSkinningOperation& operation);
/// Runs every queued operation and empties the queue.
void RunDeferredSkinning(GLApiWrapper& gl, GfxDevice& device);
/// Drops every queued operation without running it: they point at program entries, buffers and
/// records that die with the skinning programs (device teardown, context recreated).
void DiscardDeferredSkinning();
/// Drops the queued operations that read or write `buffer` or skin with `skinning`, which is
/// about to be deleted; null matches nothing.
void DiscardDeferredSkinningUsing(const GfxBuffer* buffer, const GPUSkinningInfoGLES* skinning);
/// Operations waiting for the next run.
size_t GetDeferredSkinningCount();
/// The waiting operations' GL program names in the order the run takes them; for tests.
size_t GetDeferredSkinningOrder(uint32_t* programs, size_t capacity);
