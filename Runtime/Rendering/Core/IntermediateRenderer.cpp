/*
 * Sets up short-lived renderers, manages their property sheets and hands them to the list that
 * will own them. Initialize fills in the renderer data, a property block may then be attached, and
 * AddToScene picks one camera's list or the registry's. Sheets are reference counted, so a sheet
 * still in use elsewhere is replaced, not overwritten.
 */
#include "Runtime/Rendering/Core/IntermediateRenderer.h"

#include <new>

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

namespace
{
constexpr float kIntermediateScaleTolerance = 0.00001f;
constexpr int32_t kIntermediateLayerCount = 32;
// Flags A bits 0-3: receive shadows, the renderer-specific bit and the motion-vector mode.
constexpr uint8_t kIntermediateFlagsALowBits = 0x0F;
} // namespace

IntermediateRenderer::IntermediateRenderer() : RendererInterface(kRendererTypeIntermediate) {}

IntermediateRenderer::~IntermediateRenderer()
{
    BecameInvisible();
    // Drops only the renderer's own reference; the one held through the custom properties goes
    // with ReleaseCustomProperties below.
    ReleaseSharedParameterSheet(m_OwnPropertyBlock);
    m_OwnPropertyBlock = nullptr;
    ReleaseCustomProperties();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID,
    int32_t layer, uint64_t sceneCullingMask, uint32_t shadowCastingMode, bool receiveShadows)
{
    m_Material = materialInstanceID;
    // Layers 0 to 31 are kept; -1 or 32 becomes 0.
    m_Layer = layer >= 0 && layer < kIntermediateLayerCount ? layer : 0;
    m_SceneCullingMask = sceneCullingMask;
    SetShadowCastingMode(shadowCastingMode);
    RendererData& data = GetRendererData();
    // Replaces the low four bits and keeps the high four: 0xB7 becomes 0xB0 before the
    // receive-shadows bit is added.
    data.m_FlagsA = static_cast<uint8_t>((data.m_FlagsA & ~kIntermediateFlagsALowBits) |
        (receiveShadows ? kRendererReceiveShadows : 0));
    data.m_WorldMatrix = matrix;
    data.m_TransformType = static_cast<uint32_t>(ComputeTransformScaleKind(matrix, kIntermediateScaleTolerance));
    data.m_LocalBounds = localBounds;
    // World bounds are derived once from this matrix; changing the matrix later means recomputing
    // them and the transform type.
    TransformAABB(localBounds, matrix, data.m_WorldBounds);
    BecameVisible();
}

void IntermediateRenderer::SetPropertyBlock(const ShaderParameterSheet& block)
{
    // Equal hashes count as equal contents, so the copy is skipped.
    const bool sameCopy = m_OwnPropertyBlock != nullptr && m_OwnPropertyBlock->GetHash() == block.GetHash();
    if (!sameCopy)
    {
        if (m_OwnPropertyBlock == nullptr)
        {
            m_OwnPropertyBlock = NewSharedParameterSheet(kMemRenderer);
        }
        else if (m_OwnPropertyBlock->GetRefCount() != 1)
        {
            // A node of this frame still draws with the old copy: it keeps it, the renderer moves on.
            ShaderParameterSheet* shared = m_OwnPropertyBlock;
            // The new sheet is built from the old one before that reference is released, so the
            // source is alive while it is read.
            void* memory = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), kMemRenderer);
            m_OwnPropertyBlock = new (memory) ShaderParameterSheet(kMemRenderer, *shared);
            ReleaseSharedParameterSheet(shared);
        }
        m_OwnPropertyBlock->CopyFrom(block);
    }
    // Done even when the copy was skipped, since SetSharedPropertySheet may have pointed the
    // custom properties at another sheet meanwhile.
    SetSharedPropertySheet(m_OwnPropertyBlock);
}

void IntermediateRenderer::SetSharedPropertySheet(ShaderParameterSheet* sheet)
{
    SetCustomProperties(sheet);
}

bool IntermediateRenderer::AddToScene(IntermediateRenderer& renderer, const int32_t* cameraInstanceID)
{
    // A null pointer and a pointer to 0 both mean every camera. The single-camera path needs no
    // registry, so it succeeds even where the other returns false.
    if (cameraInstanceID != nullptr && *cameraInstanceID != 0)
    {
        GetIntermediateRendererCameraMap().GetOrCreate(*cameraInstanceID).Add(renderer);
        return true;
    }
    if (!HasRendererRegistry())
        return false;
    GetRendererRegistry().GetIntermediateRenderers().Add(renderer);
    return true;
}
