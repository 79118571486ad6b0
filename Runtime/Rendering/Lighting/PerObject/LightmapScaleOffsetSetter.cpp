/*
 * Sends an object's lightmap rectangles, or the whole-map default when it does not read its own.
 * One test decides this for both the vector setter and the matrix form. The setter remembers
 * whether the defaults are current, so a run of objects without rectangles sends them at most
 * once; own rectangles and the matrix are sent on each call.
 */
#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
const Vector4f kWholeLightmap(1.0f, 1.0f, 0.0f, 0.0f);
// Indices above this (0xFFFE, 0xFFFF) name no lightmap.
constexpr uint16_t kLastLightmapIndex = 0xFFFD;
} // namespace

bool UsesLightmapScaleOffset(const RenderNode& node)
{
    const RendererData& data = node.m_RendererData;
    // One usable index is enough: (0xFFFF, 2) counts as lightmapped, and Apply then sends both
    // vectors as the node stores them.
    const bool lightmapped = data.m_LightmapIndex[0] <= kLastLightmapIndex || data.m_LightmapIndex[1] <= kLastLightmapIndex;
    return lightmapped && data.m_StaticBatchSubMeshCount == 0;
}

void LightmapScaleOffsetSetter::Init(RenderBatcher& batcher)
{
    m_Batcher = &batcher;
    m_DefaultsCurrent = true;
    if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
    {
        builtins->GetWritableVectorParam(kBuiltinVecLightmapST) = kWholeLightmap;
        builtins->GetWritableVectorParam(kBuiltinVecDynamicLightmapST) = kWholeLightmap;
    }
}

void LightmapScaleOffsetSetter::Apply(const RenderNode& node)
{
    if (!UsesLightmapScaleOffset(node))
    {
        if (m_DefaultsCurrent)
            return;
        m_Batcher->WriteBuiltinVector(kBuiltinVecLightmapST, kWholeLightmap);
        m_Batcher->WriteBuiltinVector(kBuiltinVecDynamicLightmapST, kWholeLightmap);
        m_DefaultsCurrent = true;
        return;
    }
    m_Batcher->WriteBuiltinVector(kBuiltinVecLightmapST, node.m_RendererData.m_LightmapST[0]);
    m_Batcher->WriteBuiltinVector(kBuiltinVecDynamicLightmapST, node.m_RendererData.m_LightmapST[1]);
    // Makes the next object without its own rectangles send the defaults again; if this stayed
    // true, that object would read this node's rectangles.
    m_DefaultsCurrent = false;
}

void ApplyLightmapMatrix(RenderBatcher& batcher, const RenderNode& node)
{
    const Vector4f st = UsesLightmapScaleOffset(node) ? node.m_RendererData.m_LightmapST[0] : kWholeLightmap;
    // With st = (0.5, 0.25, 0.1, 0.2), the point (0.5, 0.4) maps to (0.5 * 0.5 + 0.1, 0.25 * 0.4 +
    // 0.2) = (0.35, 0.3).
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    batcher.WriteBuiltinMatrix(kBuiltinMatLightmapMatrix, matrix);
}
