#pragma once
// The renderer of a particle system (class 199, renderer type 8): every particle system's
// GameObject carries one. It owns the drawing settings (render mode, sorting, screen-size limits,
// stretching, alignment, pivot, the custom vertex-stream list, the mesh slots of mesh particles,
// sprite-mask interaction), the world bounds its system hands it and where its geometry of the last
// camera batch lies. Main thread.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Renderer/ParticleRenderData.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class ParticleSystemRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)

public:
    /// Render modes the renderer itself tells apart (the others pick a billboard generator).
    static constexpr uint16_t kRenderModeMesh = 4;
    static constexpr uint16_t kRenderModeNone = 5;
    /// Mask interactions: none, draw inside sprite masks, draw outside them.
    static constexpr int32_t kMaxMaskInteraction = 2;

    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    /// The stored settings, the stream bookkeeping and the bounds to their defaults: length scale
    /// 2, normal direction 1, maximum size 0.5, custom list [0, 1, 3, 4] unused.
    void Reset() override;
    /// Renderer's defaults, then Reset's.
    void PostReset() override;
    /// Renderer's, then sizes ≥ 0 with max ≥ min, the normal direction into [0, 1] and the mask
    /// interaction into 0..2 (it indexes the stencil and draw tables).
    void CheckConsistency() override;
    /// Renderer's, then two material slots at least (particles, trails).
    void ApplyLoadedState(int32_t mode) override;
    /// Version 4 after the Renderer fields; older data converts its pivot, alignment and stream
    /// mask. A stored list longer than 45 entries keeps the first 45 and logs once.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The flattened node drawing the last batch's geometry; kNoRenderNode when it drew nothing.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

    /// Where the geometry of the last batch that included the renderer lies (the scheduler writes it).
    ParticleRenderData& GetRenderData() { return m_RenderData; }
    const ParticleRenderData& GetRenderData() const { return m_RenderData; }
    bool HasGeometryToDraw() const
    {
        return (m_RenderData.particleCount != 0 && m_RenderData.chunk.m_Id >= 0) ||
            (m_RenderData.trailVertexCount != 0 && m_RenderData.trailChunk.m_Id >= 0);
    }

    // Settings.
    uint16_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(uint16_t mode) { m_RenderMode = mode; }
    uint16_t GetSortMode() const { return m_SortMode; }
    void SetSortMode(uint16_t mode) { m_SortMode = mode; }
    float GetMinParticleSize() const { return m_MinParticleSize; }
    void SetMinParticleSize(float size) { m_MinParticleSize = size; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float scale) { m_CameraVelocityScale = scale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }
    float GetSortingFudge() const { return m_SortingFudge; }
    void SetSortingFudge(float fudge) { m_SortingFudge = fudge; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float direction) { m_NormalDirection = direction; }
    int32_t GetRenderAlignment() const { return m_RenderAlignment; }
    void SetRenderAlignment(int32_t alignment) { m_RenderAlignment = alignment; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector3f& pivot) { m_Pivot = pivot; }
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    /// Clamped into 0..2.
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMeshID(int32_t slot) const { return slot >= 0 && slot < 4 ? m_Meshes[slot] : 0; }
    void SetMeshID(int32_t slot, int32_t instanceID)
    {
        if (slot >= 0 && slot < 4)
            m_Meshes[slot] = instanceID;
    }

    // Vertex streams.
    bool GetUseCustomVertexStreams() const { return m_UseCustomVertexStreams; }
    void SetUseCustomVertexStreams(bool use) { m_UseCustomVertexStreams = use; }
    /// The custom list: 45 entries at most, then the terminator.
    const uint8_t* GetVertexStreams() const { return m_VertexStreams; }
    /// Stores the low bytes of the first min(count, 45) streams and the terminator (count < 1
    /// stores the position stream alone) and switches custom streams on.
    void SetActiveVertexStreams(const int32_t* streams, int32_t count);
    /// The entries before the terminator (45 when there is none).
    int32_t GetActiveVertexStreamsCount() const;
    /// Copies up to `capacity` entries; answers how many were copied.
    int32_t GetActiveVertexStreams(int32_t* out, int32_t capacity) const;
    /// What custom-stream switch the vertex layout was last built for; a layout is rebuilt when it
    /// differs from the current switch.
    bool GetAppliedCustomStreams() const { return m_AppliedCustomStreams; }
    void SetAppliedCustomStreams(bool applied) { m_AppliedCustomStreams = applied; }
    /// Rebuilds the active list and its layout when the custom list or switch changed since the
    /// last build (in mesh mode without custom streams, every call); answers whether it did.
    /// Position always leads the active list, since the generators write it first whatever the
    /// list says. Main thread, before the geometry jobs start.
    bool UpdateVertexStreams();
    /// The list the current layout was built from (46 bytes).
    const uint8_t* GetActiveStreams() const { return m_ActiveStreams; }
    const ParticleVertexStreamLayout& GetVertexStreamLayout() const { return m_StreamLayout; }
    /// The batch key of the active list with custom streams on, else 0.
    uint32_t GetStreamListHash() const { return m_StreamListHash; }

    // Bounds the particle system hands over after each update.
    /// Stores the box and asks for a transform update, so the scene's bounds follow.
    void SetBounds(const AABB& worldBounds);
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

private:
    void SetDefaults();
    template<class TransferFunction>
    void TransferVertexStreams(TransferFunction& transfer);

    uint16_t m_RenderMode = 0;
    uint16_t m_SortMode = 0;
    float m_MinParticleSize = 0.0f;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int32_t m_RenderAlignment = 0;
    Vector3f m_Pivot{0.0f, 0.0f, 0.0f};
    bool m_UseCustomVertexStreams = false;
    bool m_AppliedCustomStreams = true;
    uint8_t m_VertexStreams[kMaxParticleVertexStreams + 1] = {0, 1, 3, 4, kParticleVertexStreamEnd};
    // The custom list the active one was last built from.
    uint8_t m_BuiltFromStreams[kMaxParticleVertexStreams + 1] = {kParticleVertexStreamEnd};
    uint8_t m_ActiveStreams[kMaxParticleVertexStreams + 1] = {kParticleVertexStreamEnd};
    ParticleVertexStreamLayout m_StreamLayout;
    uint32_t m_StreamListHash = 0;
    int32_t m_Meshes[4] = {0, 0, 0, 0};
    AABB m_WorldBounds;
    int32_t m_MaskInteraction = 0;
    ParticleRenderData m_RenderData;
};

/// Registers class 199 into its catalogue record (the particle module's registration calls it).
void RegisterParticleSystemRendererClass();
