#pragma once
// The intermediate renderer of one terrain patch for one frame: it draws a QuadTreeNode of a
// TerrainRenderer with the patch's own vertex buffer and the shared index buffer of its edge mask.
// Objects come from the pool "QuadTreeNodeRenderer" (label "Terrain"). The render node keeps its
// own references on both buffers, so it draws and cleans up after the renderer and the terrain
// renderer have gone. Main thread, except the draw callback (the thread that renders the pass).
#include <cstdint>

#include "Runtime/Rendering/Core/IntermediateRenderer.h"

class FixedSizePool;
class TerrainRenderer;
struct QuadTreeNode;

class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer(TerrainRenderer& terrainRenderer, QuadTreeNode& node);
    ~QuadTreeNodeRenderer() override;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    /// Without its terrain renderer or node: no node. Otherwise the patch's buffers are made ready
    /// and the node draws them.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

    /// The terrain renderer is going away before the renderer is: it makes no node from then on.
    void ForgetTerrainRenderer();
    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    QuadTreeNode* GetNode() const { return m_Node; }

private:
    TerrainRenderer* m_TerrainRenderer;
    QuadTreeNode* m_Node;
    /// Next and previous renderer of the same terrain renderer this frame.
    QuadTreeNodeRenderer* m_NextOfTerrain = nullptr;
    QuadTreeNodeRenderer* m_PreviousOfTerrain = nullptr;
    friend class TerrainRenderer;
};

/// The pool; null before runtime initialisation and after clean-up.
FixedSizePool* GetQuadTreeNodeRendererPool();
