#pragma once
// The fuzzer's LOD group, culling group and light bindings, the array-taking ones first: bounding
// spheres of fuzzed bytes (held by the live group until the next set), result arrays of fuzzed
// length with fuzzed first indices, bounding distances, LOD arrays of fuzzed heights with renderer
// arrays of null, gone and live renderers, and falloff tables. No light operations are installed,
// so the light calls go as far as their checks before the light lookup.
#include <cstring>
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace CullingLightFuzzCalls
{
/// A managed LOD as the bindings read it.
struct Level
{
    float height;
    float fadeWidth;
    ScriptingArrayPtr renderers;
};

template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

/// The live objects of these calls, made once.
struct Objects
{
    ScriptingObjectPtr group = nullptr;
    LODGroup* lodGroup = nullptr;
    Object* renderer = nullptr;
};

inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

/// Null, a wrapper without a group, or the live group.
inline ScriptingObjectPtr Group(GraphicsFuzzInput& in)
{
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return nullptr;
    case 1:
        return in.runtime.NewWrapper(in.runtime.EngineClass("CullingGroup"), nullptr);
    default:
        return Get().group;
    }
}

inline ScriptingObjectPtr LODGroupReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("LODGroup"), Get().lodGroup);
}

/// A light-less Light wrapper or null: no Light component exists.
inline ScriptingObjectPtr Light(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Light"), nullptr);
}

/// An LOD array of fuzzed length (up to 12, past the level limit) or null: fuzzed heights and
/// widths, each level's renderers null or an array of null, gone and live renderers.
inline ScriptingArrayPtr Levels(GraphicsFuzzInput& in)
{
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    const int32_t length = static_cast<int32_t>(in.reader.Below(13));
    ScriptingArrayPtr array = in.runtime.NewArray(in.runtime.EngineClass("LOD"), sizeof(Level), length);
    ScriptingClassPtr rendererClass = in.runtime.EngineClass("MeshRenderer");
    for (int32_t i = 0; i < length; ++i)
    {
        Level level{in.Float(), in.Float(), nullptr};
        if ((in.reader.Byte() & 3) != 0)
        {
            const int32_t count = static_cast<int32_t>(in.reader.Below(5));
            level.renderers = in.runtime.NewArray(rendererClass, sizeof(ScriptingObjectPtr), count);
            for (int32_t r = 0; r < count; ++r)
                SetScriptingArrayElementObject(level.renderers, r, in.Receiver(rendererClass, Get().renderer));
        }
        std::memcpy(GetScriptingArrayElementPtr(array, i, sizeof(Level)), &level, sizeof(level));
    }
    return array;
}

inline float FuzzFloat(GraphicsFuzzInput& in)
{
    return in.Float();
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto IntSetter = &RendererFuzzSetter<int32_t, Receiver, &RendererFuzzInt>;

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto FloatSetter = &RendererFuzzSetter<float, Receiver, &FuzzFloat>;

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void FloatArraySetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    As<void(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(self, in.Array(in.runtime.Class("System", "Single"), sizeof(float)));
}
} // namespace CullingLightFuzzCalls

/// Appends this family's calls.
inline void AddCullingLightFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = CullingLightFuzzCalls;
    using Object = ScriptingObjectPtr;
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.CullingGroup::SetBoundingSpheres",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                F::As<void(Object, ScriptingArrayPtr)>(f)(self, in.Array(in.runtime.EngineClass("BoundingSphere"), sizeof(Sphere)));
            }},
        {"QueltEngine.CullingGroup::QueryIndices",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                const bool visible = in.Bool();
                const int32_t distance = in.Int();
                const int32_t options = in.Int();
                ScriptingArrayPtr result = in.Array(in.runtime.Class("System", "Int32"), sizeof(int32_t));
                F::As<int32_t(Object, uint8_t, int32_t, int32_t, ScriptingArrayPtr, int32_t)>(f)(
                    self, visible ? 1 : 0, distance, options, result, in.Int());
            }},
        {"QueltEngine.CullingGroup::SetBoundingDistances", &F::FloatArraySetter<F::Group>},
        {"QueltEngine.CullingGroup::SetBoundingSphereCount", F::IntSetter<F::Group>},
        {"QueltEngine.CullingGroup::EraseSwapBack", F::IntSetter<F::Group>},
        {"QueltEngine.CullingGroup::IsVisible",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                F::As<bool(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.CullingGroup::GetDistance",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                F::As<int32_t(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                Vector3f point;
                in.reader.Fill(&point, sizeof(point));
                F::As<void(Object, const Vector3f*)>(f)(self, &point);
            }},
        {"QueltEngine.CullingGroup::set_enabled",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                F::As<void(Object, uint8_t)>(f)(self, in.Bool() ? 1 : 0);
            }},
        {"QueltEngine.LODGroup::SetLODs",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::LODGroupReceiver(in);
                F::As<void(Object, ScriptingArrayPtr)>(f)(self, F::Levels(in));
            }},
        {"QueltEngine.LODGroup::GetLODs", &RendererFuzzGetter<ScriptingArrayPtr, F::LODGroupReceiver>},
        {"QueltEngine.LODGroup::ForceLOD", F::IntSetter<F::LODGroupReceiver>},
        {"QueltEngine.LODGroup::set_fadeMode", F::IntSetter<F::LODGroupReceiver>},
        {"QueltEngine.LODGroup::set_size", F::FloatSetter<F::LODGroupReceiver>},
        {"QueltEngine.LODGroup::set_crossFadeAnimationDuration",
            [](const void* f, GraphicsFuzzInput& in) { F::As<void(float)>(f)(in.Float()); }},
        {"QueltEngine.Light::SetFalloffTable", &F::FloatArraySetter<F::Light>},
        {"QueltEngine.Light::set_shadowStrength", F::FloatSetter<F::Light>},
        {"QueltEngine.Light::set_renderMode", F::IntSetter<F::Light>},
        {"QueltEngine.Light::set_shadows", F::IntSetter<F::Light>},
        {"QueltEngine.Light::set_shadowResolution", F::IntSetter<F::Light>},
        {"QueltEngine.Light::GetLights",
            [](const void* f, GraphicsFuzzInput& in) {
                const int32_t type = in.Int();
                F::As<ScriptingArrayPtr(int32_t, int32_t)>(f)(type, in.Int());
            }},
    };
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Makes the live culling group, LOD group and renderer this family's calls use; once.
inline void PrepareCullingLightFuzzObjects(FakeScriptingRuntime& runtime)
{
    namespace F = CullingLightFuzzCalls;
    F::Objects& objects = F::Get();
    objects.group = runtime.NewWrapper(runtime.EngineClass("CullingGroup"), nullptr);
    ConnectWrapperToNative(objects.group, CullingGroup::Init(objects.group));
    GameObject& gameObject = CreateGameObject("Fuzz LOD Group", {"Transform", "LODGroup", "MeshRenderer"});
    objects.lodGroup = static_cast<LODGroup*>(FindComponentOfType(gameObject, *LODGroup::GetClassTypeRecord()));
    objects.renderer = FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord());
}
