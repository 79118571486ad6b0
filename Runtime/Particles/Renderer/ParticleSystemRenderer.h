#pragma once
// The renderer of a particle system (class 199, renderer type 8): every particle system's
// GameObject carries one. It has no stored fields of its own yet and adds no render node, so a
// scene with particle systems draws exactly what it draws without them. Main thread.
#include <cstdint>

#include "Runtime/Rendering/Renderers/Renderer.h"

class ParticleSystemRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)

public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    /// kNoRenderNode: the particle geometry is not built yet.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
};

/// Registers class 199 into its catalogue record (the particle module's registration calls it).
void RegisterParticleSystemRendererClass();
