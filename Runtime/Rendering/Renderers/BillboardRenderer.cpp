#include "Runtime/Rendering/Renderers/BillboardRenderer.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(BillboardRenderer, 227)

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeBillboard, label, mode)
{
}

BillboardRenderer::~BillboardRenderer() = default;
