#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"

Material* GetDefaultMaterialFromRenderPipeline(int32_t kind)
{
    (void)kind;
    return nullptr;
}
