/*
 * Brings particle renderers up to date after their transform changed or their system handed them
 * new bounds. For each changed transform it finds the renderer on the same game object, stores the
 * new world matrix with the renderer's existing world box, and derives the local box from the two.
 * The scene's bounds array gets the same world box, so renderer and scene agree after the pass.
 */
#include "Runtime/Particles/Renderer/ParticleRendererTransforms.h"

#include <cmath>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Lines/LineRendering.h"

void UpdateParticleRendererTransforms(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        // The list holds transforms, not renderers, so an entry without a transform, game object
        // or particle renderer is passed over and the rest still update.
        if (gameObject == nullptr)
            continue;
        auto* renderer = static_cast<ParticleSystemRenderer*>(
            FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            continue;
        Matrix4x4f world;
        changed->ComputeWorldMatrix(world);
        // The world box is not moved along with the transform: it is the last one given to
        // SetBounds, and only its local counterpart is worked out anew.
        const AABB& worldBox = renderer->GetWorldBounds();
        const Matrix3x3f inverse = InvertLineMatrix3x3(world);
        // The 3x3 inverse carries no translation, so the position is taken off the centre first.
        const Vector3f offset = worldBox.m_Center - world.GetPosition();
        AABB localBox;
        for (int r = 0; r < 3; ++r)
        {
            float centre = 0.0f;
            float extent = 0.0f;
            for (int c = 0; c < 3; ++c)
            {
                centre += inverse.Get(r, c) * offset[c];
                // Absolute values keep the extent positive and make the local box enclose the
                // turned world box. At scale 2 without rotation an extent of 4 becomes 2; with a
                // 45 degree turn about one axis, extents of 1 become about 1.41 on the other two.
                extent += std::fabs(inverse.Get(r, c)) * worldBox.m_Extent[c];
            }
            localBox.m_Center[r] = centre;
            localBox.m_Extent[r] = extent;
        }
        renderer->SetTransformInfo(data.m_Stamp, world, uint32_t(changed->ComputeTransformType()), worldBox);
        renderer->GetRendererData().m_LocalBounds = localBox;
        // The scene handle indexes the bounds array; a negative one means that the renderer has no
        // entry there.
        if (data.m_Bounds != nullptr && renderer->GetSceneHandle() >= 0)
            data.m_Bounds[renderer->GetSceneHandle()] = worldBox;
    }
}

void RegisterParticleRendererTransforms()
{
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // Comparing the slot's change function makes a second call do nothing; without an update
    // manager nothing is registered.
    if (updates != nullptr && updates->GetSlot(kRendererTypeParticleSystem).m_Change != &UpdateParticleRendererTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeParticleSystem, &UpdateParticleRendererTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
}
