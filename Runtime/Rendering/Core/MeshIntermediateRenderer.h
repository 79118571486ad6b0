#pragma once
// The intermediate renderer of one mesh draw request (the script's mesh draws, terrain details
// and trees): it follows its mesh as a listener, so a mesh destroyed while the renderer waits
// leaves a renderer that makes no node. Objects come from the pool "MeshIntermediateRenderer"
// (label "PoolAlloc", 64 KiB chunks). Main thread.
#include <cstdint>

#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

class FixedSizePool;

class MeshIntermediateRenderer final : public IntermediateRenderer, public MeshListener
{
public:
    ~MeshIntermediateRenderer() override;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    /// No mesh: no node. Otherwise the mesh's pending changes are uploaded, the node gets the mesh's
    /// draw data, its sub-mesh and the mesh renderer's callbacks.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    int32_t GetSubMeshForMaterial(int32_t) const override { return m_SubMeshIndex; }
    void OnMeshReleased(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    /// Null once the mesh is destroyed.
    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetSubMeshIndex() const { return m_SubMeshIndex; }

private:
    friend MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f&, Mesh*, int32_t, int32_t,
        uint32_t, bool, int32_t, uint64_t, const int32_t*);
    MeshIntermediateRenderer() = default;

    MeshListenerNode m_MeshLink;
    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
};

/// A renderer of `mesh` (may be null: a zero-size box at the origin that makes no node), handed to
/// the scene of `cameraInstanceID` (null or 0: every camera). A sub-mesh index that is negative or
/// not below the mesh's sub-mesh count becomes 0; a layer of 32 or more becomes 0.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialInstanceID,
    int32_t layer, uint32_t shadowCastingMode, bool receiveShadows, int32_t subMeshIndex, uint64_t sceneCullingMask,
    const int32_t* cameraInstanceID);

/// The pool; null before runtime initialisation and after clean-up.
FixedSizePool* GetMeshIntermediateRendererPool();
