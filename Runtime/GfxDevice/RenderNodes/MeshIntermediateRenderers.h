#pragma once
// The renderers behind the script calls that draw one mesh many times without scene objects: the
// instanced one carries its instance matrices in a property sheet it owns and draws through
// InstancingProps::DrawFromArrays; the indirect one draws with DrawBuffersIndirect from an
// arguments buffer. Each joins the frame's scene like any renderer and lives until the frame's
// intermediate renderers are cleared. Objects come from one pool per class (label "PoolAlloc"),
// made at runtime initialisation and released at clean-up. Creation on the main thread; flattening
// and drawing on the thread rendering the pass.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"

class FixedSizePool;

class InstancedMeshIntermediateRenderer final : public DeviceIntermediateRenderer, public MeshIntermediateUser
{
public:
    /// Creates nothing for a count of 0 or fewer matrices, whose bounds would be empty. Returns what
    /// AddToScene answers (false when nothing was created).
    static bool Create(IntermediateRendererMesh& mesh, int32_t subMeshIndex, int32_t materialInstanceID,
        int32_t shadowCastingMode, bool receiveShadows, int32_t layer, int32_t sceneHandle, int32_t cameraInstanceID,
        const Matrix4x4f* matrices, int32_t count, const ShaderParameterSheet* block);

    ~InstancedMeshIntermediateRenderer() override;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    int32_t GetSubMeshIndexForMaterial(int32_t) const override { return m_SubMeshIndex; }
    void ForgetMesh() override { m_Mesh = nullptr; }
    void IntermediateNoOp() override {}
    void MeshUserNoOp() override {}

    IntermediateRendererMesh* GetMesh() const { return m_Mesh; }
    const ShaderParameterSheet* GetInstanceSheet() const { return m_Sheet; }

private:
    InstancedMeshIntermediateRenderer() = default;

    IntermediateRendererMesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
    ShaderParameterSheet* m_Sheet = nullptr;
};

class IndirectMeshIntermediateRenderer final : public DeviceIntermediateRenderer, public MeshIntermediateUser
{
public:
    /// Creates nothing when `argumentBuffer` is 0. Returns what AddToScene answers.
    static bool Create(IntermediateRendererMesh& mesh, int32_t subMeshIndex, int32_t materialInstanceID,
        const AABB& worldBounds, ShaderParameterSheet* block, int32_t shadowCastingMode, bool receiveShadows,
        int32_t layer, int32_t sceneHandle, int32_t cameraInstanceID, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset);

    ~IndirectMeshIntermediateRenderer() override;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    int32_t GetSubMeshIndexForMaterial(int32_t) const override { return m_SubMeshIndex; }
    void ForgetMesh() override { m_Mesh = nullptr; }
    void IntermediateNoOp() override {}
    void MeshUserNoOp() override {}

    IntermediateRendererMesh* GetMesh() const { return m_Mesh; }

private:
    IndirectMeshIntermediateRenderer() = default;

    IntermediateRendererMesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
    ComputeBufferID m_ArgumentBuffer = 0;
    uint32_t m_ArgumentOffset = 0;
};

/// The node kinds the two renderers flatten into (other intermediate renderers keep 1 to 3 for
/// flags of their own: terrain trees).
constexpr uint32_t kRenderNodeKindInstancedIntermediate = 5;
constexpr uint32_t kRenderNodeKindIndirectIntermediate = 4;

/// The class pools; null before runtime initialisation and after clean-up.
FixedSizePool* GetInstancedMeshIntermediateRendererPool();
FixedSizePool* GetIndirectMeshIntermediateRendererPool();
