// The internal calls of SkinnedMeshRenderer: the mesh and the skeleton (bones as instance IDs,
// answered as the wrappers of their Transforms, loaded on demand), the quality and update flags,
// the local bounds, the blend-shape weights and baking the current pose into a mesh.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
SkinnedMeshRenderer& SkinnedMeshRendererOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<SkinnedMeshRenderer>(self);
}

ScriptingObjectPtr SkinnedMeshRenderer_get_sharedMesh(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(SkinnedMeshRendererOrRaise(self).GetMesh());
}

// The renderer refuses a mesh without skinning information with its own error and keeps its mesh.
void SkinnedMeshRenderer_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    SkinnedMeshRendererOrRaise(self).SetMesh(NativeOrNull<Mesh>(mesh));
}

ScriptingObjectPtr SkinnedMeshRenderer_get_rootBone(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(SkinnedMeshRendererOrRaise(self).GetRootBone());
}

void SkinnedMeshRenderer_set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone)
{
    SkinnedMeshRendererOrRaise(self).SetRootBone(NativeOrNull<Transform>(bone));
}

ScriptingArrayPtr SkinnedMeshRenderer_get_bones(ScriptingObjectPtr self)
{
    const dynamic_array<int32_t>& bones = SkinnedMeshRendererOrRaise(self).GetBones();
    const uint32_t count = static_cast<uint32_t>(bones.size());
    ScriptingArrayPtr array = NewScriptingArray(GetScriptingClassForNativeClass(Transform::GetClassTypeRecord()),
        sizeof(ScriptingObjectPtr), count);
    // Reading the list again each time: loading a bone may run code that changes the renderer.
    for (uint32_t index = 0; index < count && index < bones.size(); ++index)
        SetScriptingArrayElementObject(array, static_cast<int>(index), GetManagedWrapperForInstanceID(bones[index]));
    return array;
}

// A null array empties the bones; a null element, or one whose Transform is gone, stands as ID 0.
void SkinnedMeshRenderer_set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones)
{
    SkinnedMeshRenderer& renderer = SkinnedMeshRendererOrRaise(self);
    const int32_t length = bones != nullptr ? GetScriptingArrayLength(bones) : 0;
    dynamic_array<int32_t> ids(kMemDynamicArray);
    if (length > 0)
    {
        ids.resize_initialized(static_cast<size_t>(length), 0);
        for (int32_t index = 0; index < length; ++index)
            ids[static_cast<size_t>(index)] = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(bones, index));
    }
    renderer.SetBones(ids.data(), ids.size());
}

int32_t SkinnedMeshRenderer_get_quality(ScriptingObjectPtr self)
{
    return SkinnedMeshRendererOrRaise(self).GetQuality();
}

void SkinnedMeshRenderer_set_quality(ScriptingObjectPtr self, int32_t quality)
{
    SkinnedMeshRendererOrRaise(self).SetQuality(quality);
}

bool SkinnedMeshRenderer_get_updateWhenOffscreen(ScriptingObjectPtr self)
{
    return SkinnedMeshRendererOrRaise(self).GetUpdateWhenOffscreen();
}

void SkinnedMeshRenderer_set_updateWhenOffscreen(ScriptingObjectPtr self, uint8_t value)
{
    SkinnedMeshRendererOrRaise(self).SetUpdateWhenOffscreen(value != 0);
}

bool SkinnedMeshRenderer_get_skinnedMotionVectors(ScriptingObjectPtr self)
{
    return SkinnedMeshRendererOrRaise(self).GetSkinnedMotionVectors();
}

void SkinnedMeshRenderer_set_skinnedMotionVectors(ScriptingObjectPtr self, uint8_t value)
{
    SkinnedMeshRendererOrRaise(self).SetSkinnedMotionVectors(value != 0);
}

// With update-when-offscreen the bounds follow the current pose, brought up to date first.
void SkinnedMeshRenderer_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SkinnedMeshRenderer& renderer = SkinnedMeshRendererOrRaise(self);
    if (renderer.GetUpdateWhenOffscreen())
        renderer.UpdateTransformInfo();
    *value = renderer.GetLocalAABB();
}

void SkinnedMeshRenderer_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SkinnedMeshRendererOrRaise(self).SetLocalAABB(*value);
}

// A negative index names no blend shape: 0, as for an index past them.
float SkinnedMeshRenderer_GetBlendShapeWeight(ScriptingObjectPtr self, int32_t index)
{
    const SkinnedMeshRenderer& renderer = SkinnedMeshRendererOrRaise(self);
    if (index < 0)
        return 0.0f;
    return renderer.GetBlendShapeWeight(static_cast<uint32_t>(index));
}

// The renderer reports an index outside the mesh's blend shapes (a negative one among them).
void SkinnedMeshRenderer_SetBlendShapeWeight(ScriptingObjectPtr self, int32_t index, float value)
{
    SkinnedMeshRendererOrRaise(self).SetBlendShapeWeight(static_cast<uint32_t>(index), value);
}

void SkinnedMeshRenderer_BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    Mesh& target = NativeOrRaise<Mesh>(mesh);
    SkinnedMeshRendererOrRaise(self).BakeMesh(target);
}
} // namespace

#include "SkinnedMeshRendererBindings.gen.h"
