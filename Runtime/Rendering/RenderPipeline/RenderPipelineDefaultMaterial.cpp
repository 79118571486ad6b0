/*
 * Turns a kind number into a method name and calls that method on the pipeline asset.
 */
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"

#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"

namespace
{
// The position is the kind, so kind 3 calls GetDefaultTerrainMaterial; inserting a name earlier
// would shift the later kinds.
constexpr const char* kRenderPipelineDefaultMaterialMethods[] = {"GetDefaultMaterial", "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial", "GetDefaultTerrainMaterial", "GetDefaultUIMaterial", "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial"};
} // namespace

Material* GetDefaultMaterialFromRenderPipeline(int32_t kind)
{
    constexpr int32_t count = int32_t(sizeof(kRenderPipelineDefaultMaterialMethods) / sizeof(kRenderPipelineDefaultMaterialMethods[0]));
    if (kind < 0 || kind >= count)
        return nullptr;
    // A null result or an object that is no Material gives null.
    return dynamic_cast<Material*>(CallRenderPipelineAssetMethod(kRenderPipelineDefaultMaterialMethods[kind]));
}
