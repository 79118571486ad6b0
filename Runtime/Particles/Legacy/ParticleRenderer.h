#pragma once
// The legacy particle renderer (class 26, renderer type 5): draws the particles of the legacy
// emitter on its GameObject as camera-facing, stretched or flat quads, with an optional UV
// animation over a grid of tiles. Each camera that sees it gets a render node with its own copy of
// the particles; the quads are built from that copy at draw time. Main thread, except
// AddAsRenderNode, which camera culling may call on its jobs.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class ParticleRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)

public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    /// Billboards, length scale 2, no velocity scales, a size limit of a quarter of the view, one
    /// tile and one cycle.
    void Reset() override;
    void PostReset() override;
    /// Renderer's, then tile counts of at least 1, and size limit and cycles not below 0.
    void CheckConsistency() override;
    /// Renderer's, then the frame table of the tiles.
    void ApplyLoadedState(int32_t mode) override;
    /// Version 2 after the Renderer fields; older data stored only the column count.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// No node when the GameObject has no emitter or the emitter no particle.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    /// After the emitter's step: the bounds are refreshed in the next renderer update.
    void UpdateParticleRenderer() { ScheduleTransformUpdate(); }

    /// A copy of `count` frames (none for 0 or less, or when the bytes would overflow).
    void SetUVFrames(const Rectf* frames, int32_t count);
    const Rectf* GetUVFrames() const { return m_UVFrames; }
    int32_t GetUVFrameCount() const { return m_UVFrameCount; }
    /// Values of 0 or less become 1; a change rebuilds the frame table.
    void SetUVAnimationXTile(int32_t tiles);
    void SetUVAnimationYTile(int32_t tiles);
    /// Below 0 becomes 0.
    void SetUVAnimationCycles(float cycles);
    int32_t GetUVAnimationXTile() const { return m_XTile; }
    int32_t GetUVAnimationYTile() const { return m_YTile; }
    float GetUVAnimationCycles() const { return m_Cycles; }
    /// The tiles as frames, top left first, then left to right and row by row down; one tile
    /// keeps no table (the whole texture).
    void RebuildUVFrames();

    int32_t GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int32_t mode) { m_StretchParticles = mode; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float scale) { m_CameraVelocityScale = scale; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }

private:
    void SetDefaults();
    void FreeUVFrames();

    int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int32_t m_XTile = 1;
    int32_t m_YTile = 1;
    float m_Cycles = 1.0f;
    float m_CameraVelocityScale = 0.0f;
    int32_t m_UVFrameCount = 0;
    Rectf* m_UVFrames = nullptr;
};

/// The world and local bounds and the matrices of a batch of type-5 renderers whose transforms
/// changed: the emitter's particle bounds, grown by the stretched tails and the largest size.
void UpdateParticleRendererBounds(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count);
/// The bounds update of renderer type 5, registered once (the class initialisation calls it).
void RegisterParticleRendererUpdates();
/// Registers class 26 and its bounds update.
void RegisterParticleRendererType();
