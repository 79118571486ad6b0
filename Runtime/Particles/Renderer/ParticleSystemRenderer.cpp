#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Core/RendererInterface.h"

namespace
{
constexpr PersistentTypeID kParticleSystemRendererClassID = 199;
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleSystemRenderer, kParticleSystemRendererClassID)

void RegisterParticleSystemRendererClass()
{
    RegisterCatalogueClass(kParticleSystemRendererClassID, &ParticleSystemRenderer::CreateInstance,
        int32_t(sizeof(ParticleSystemRenderer)), ClassCallbacks{nullptr, nullptr, nullptr});
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
}

uint32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue&, const RenderNodeFlattenContext&)
{
    return kNoRenderNode;
}
