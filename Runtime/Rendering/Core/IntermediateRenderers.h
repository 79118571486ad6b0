#pragma once
// The list in which intermediate renderers wait to be culled: culling nodes and world bounds at
// the same index, both under "DynamicArray". The list owns its renderers; Resize destroys those it
// drops. Scene culling reads the registry's list and the culling camera's list. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/CullingNode.h"

class IntermediateRenderer;

class IntermediateRenderers
{
public:
    IntermediateRenderers();
    /// Destroys every renderer still listed.
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    /// Appends the renderer's culling node (scene mask, layer, shadow-casting mode) and world
    /// bounds; both arrays double when full, so a list stops allocating once it has grown.
    void Add(IntermediateRenderer& renderer);
    /// Destroys every renderer at index `count` or above and keeps the first `count` entries (a
    /// count at or above the size changes nothing).
    void Resize(size_t count);

    const dynamic_array<CullingNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    size_t GetCount() const { return m_Nodes.size(); }
    /// The renderer at `index` (below GetCount()).
    IntermediateRenderer& GetRenderer(size_t index) const;

private:
    dynamic_array<CullingNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
