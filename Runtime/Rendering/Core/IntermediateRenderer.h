#pragma once
// A renderer that exists for one draw request: no GameObject, no Transform, no instance ID. It
// waits in an IntermediateRenderers list (the registry's for every camera, or one camera's own),
// is culled like any renderer and is destroyed by its list (after that camera has rendered, or at
// the end of the frame). Every kind is renderer type 11 and comes from a pool of its own (the
// kinds define operator new and delete). Main thread, except that render jobs read the renderer
// while they flatten it.
#include <cstdint>

#include "Runtime/Rendering/Core/RendererInterface.h"

struct AABB;
class Matrix4x4f;
class ShaderParameterSheet;

class IntermediateRenderer : public RendererInterface
{
public:
    /// The scene culling mask of a renderer drawn without a camera scene.
    static constexpr uint64_t kNoCameraSceneCullingMask = 0x8000000000000000ull;

    /// Type 11, no material, no property block, layer 0.
    IntermediateRenderer();
    /// Clears the visible bit and drops the own property block and the custom properties.
    ~IntermediateRenderer() override;

    /// Stores material, layer (0 when 32 or more), scene mask and shadow flags, the matrix and its
    /// scale kind, local and world bounds; the renderer starts visible. Flags A keep only the
    /// receive-shadows and visible bits.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID, int32_t layer,
        uint64_t sceneCullingMask, uint32_t shadowCastingMode, bool receiveShadows);
    /// Copies `block` into the renderer's own sheet unless the sheet already holds a copy of the
    /// same hash; the custom properties then point at the own sheet. The caller has brought the
    /// block's hash up to date.
    void SetPropertyBlock(const ShaderParameterSheet& block);
    /// Points the custom properties at a sheet owned elsewhere (one reference taken).
    void SetSharedPropertySheet(ShaderParameterSheet* sheet);
    /// Hands the renderer to the registry's list (null or 0 camera ID) or to the camera's own list,
    /// which own it from then on. False without a registry (a process outside its runtime): the
    /// caller still owns the renderer.
    static bool AddToScene(IntermediateRenderer& renderer, const int32_t* cameraInstanceID);

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_Material; }
    virtual uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    virtual uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }

    ShaderParameterSheet* GetOwnPropertyBlock() const { return m_OwnPropertyBlock; }

private:
    int32_t m_Material = 0;
    ShaderParameterSheet* m_OwnPropertyBlock = nullptr;
    int32_t m_Layer = 0;
    uint64_t m_SceneCullingMask = kNoCameraSceneCullingMask;
};
