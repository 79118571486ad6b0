#pragma once
// The renderer-type update of the flat sprite components (sprite renderers, sprite masks): for each
// changed Transform the component of its GameObject gets the world matrix, the previous one, the
// transform type and the world bounds of its local bounds, also written into the scene's bounds
// array. Sprites are drawn from both sides, so a renderer may drop the mirrored bit to keep the
// culling winding. Runs on the renderer update's jobs; writes only those fields.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"

template<class Component>
void UpdateSpriteComponentTransforms(void* jobData, const TransformHandle* handles, int32_t count, uint32_t clearedTypeBits)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        auto* component = static_cast<Component*>(FindComponentOfType(*gameObject, *Component::GetClassTypeRecord()));
        if (component == nullptr)
            continue;
        Matrix4x4f world;
        changed->ComputeWorldMatrix(world);
        AABB worldBox;
        TransformAABB(component->GetRendererData().m_LocalBounds, world, worldBox);
        const uint32_t type = uint32_t(changed->ComputeTransformType()) & ~clearedTypeBits;
        component->SetTransformInfo(data.m_Stamp, world, type, worldBox);
        if (data.m_Bounds != nullptr && component->GetSceneHandle() >= 0)
            data.m_Bounds[component->GetSceneHandle()] = worldBox;
    }
}
