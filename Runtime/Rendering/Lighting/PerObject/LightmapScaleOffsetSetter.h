#pragma once
// Where an object reads its lightmaps: "quelt_LightmapST" and "quelt_DynamicLightmapST", the scale
// and offset of its baked and real-time lightmap rectangles, and the "quelt_LightmapMatrix" form
// of the baked one that the threaded forward passes read. Objects without a lightmap, and
// statically batched ones (whose merged vertices carry their own lightmap coordinates), read the
// whole map: scale (1, 1), offset (0, 0). One loop (or render job) and its thread.
class RenderBatcher;
struct RenderNode;

class LightmapScaleOffsetSetter
{
public:
    /// Binds the batcher and writes the defaults to its device only.
    void Init(RenderBatcher& batcher);
    /// The node's two vectors, or the defaults (sent only when they are not current already).
    void Apply(const RenderNode& node);

private:
    RenderBatcher* m_Batcher = nullptr;
    bool m_DefaultsCurrent = false;
};

/// True for a node that reads its own lightmap rectangles: it has a baked or real-time lightmap
/// (an index at most 0xFFFD) and is not statically batched.
bool UsesLightmapScaleOffset(const RenderNode& node);
/// Writes and queues "quelt_LightmapMatrix": the baked scale on the diagonal, the offset in the
/// last column, identity otherwise (scale 1 and offset 0 for a node that does not use its own).
void ApplyLightmapMatrix(RenderBatcher& batcher, const RenderNode& node);
