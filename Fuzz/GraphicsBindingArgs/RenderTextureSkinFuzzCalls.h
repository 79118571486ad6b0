#pragma once
// The fuzzer's render texture, custom render texture and skinned mesh renderer bindings, the
// array- and list-taking ones first: update zones of fuzzed bytes in and out of fuzzed lists, bone
// arrays of null, gone and live Transforms, blend-shape indices, descriptors and the creation
// parameters. Calls that make device surfaces or pooled textures are left out: the fuzzer has no
// device, and every input would add textures.
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace RenderTextureSkinFuzzCalls
{
constexpr int32_t kZoneSize = 36;

template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

/// The live objects of these calls, made once.
struct Objects
{
    RenderTexture* texture = nullptr;
    CustomRenderTexture* custom = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    Transform* bone = nullptr;
    Mesh* mesh = nullptr;
};

inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

inline ScriptingObjectPtr Texture(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("RenderTexture"), Get().texture);
}

inline ScriptingObjectPtr Custom(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("CustomRenderTexture"), Get().custom);
}

inline ScriptingObjectPtr Renderer(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("SkinnedMeshRenderer"), Get().renderer);
}

/// A list of zones of fuzzed capacity and size (or null).
inline ScriptingObjectPtr ZoneList(GraphicsFuzzInput& in)
{
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    const int32_t capacity = static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
    const int32_t size = static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1));
    return in.runtime.NewList(in.runtime.EngineClass("CustomRenderTextureUpdateZone"), kZoneSize, capacity, size);
}

/// A Transform array of fuzzed length (or null) whose elements are null, gone or the live bone.
inline ScriptingArrayPtr Bones(GraphicsFuzzInput& in)
{
    ScriptingClassPtr transformClass = in.runtime.EngineClass("Transform");
    ScriptingArrayPtr array = in.Array(transformClass, sizeof(ScriptingObjectPtr));
    const int32_t length = GetScriptingArrayLength(array);
    for (int32_t i = 0; i < length; ++i)
        SetScriptingArrayElementObject(array, i, in.Receiver(transformClass, Get().bone));
    return array;
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void IntSetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    As<void(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void UIntSetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    As<void(ScriptingObjectPtr, uint32_t)>(function)(self, static_cast<uint32_t>(in.Int()));
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void BoolSetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    As<void(ScriptingObjectPtr, uint8_t)>(function)(self, in.Bool() ? 1 : 0);
}

template<class Result, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void Getter(const void* function, GraphicsFuzzInput& in)
{
    As<Result(ScriptingObjectPtr)>(function)(Receiver(in));
}

inline void Descriptor(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Texture(in);
    RenderTextureDescriptor desc;
    in.reader.Fill(&desc, sizeof(desc));
    As<void(ScriptingObjectPtr, const RenderTextureDescriptor*)>(function)(self, &desc);
}
} // namespace RenderTextureSkinFuzzCalls

/// Appends this family's calls.
inline void AddRenderTextureSkinFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = RenderTextureSkinFuzzCalls;
    using Object = ScriptingObjectPtr;
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.CustomRenderTexture::SetUpdateZonesInternal",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Custom(in);
                F::As<void(Object, ScriptingArrayPtr)>(f)(self, in.Array(in.runtime.EngineClass("CustomRenderTextureUpdateZone"), F::kZoneSize));
            }},
        {"QueltEngine.CustomRenderTexture::GetUpdateZonesInternal",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Custom(in);
                F::As<void(Object, Object)>(f)(self, F::ZoneList(in));
            }},
        {"QueltEngine.CustomRenderTexture::ClearUpdateZones", &F::Getter<void, F::Custom>},
        {"QueltEngine.SkinnedMeshRenderer::set_bones",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                F::As<void(Object, ScriptingArrayPtr)>(f)(self, F::Bones(in));
            }},
        {"QueltEngine.SkinnedMeshRenderer::get_bones", &F::Getter<ScriptingArrayPtr, F::Renderer>},
        {"QueltEngine.SkinnedMeshRenderer::GetBlendShapeWeight",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                F::As<float(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.SkinnedMeshRenderer::SetBlendShapeWeight",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                const int32_t index = in.Int();
                F::As<void(Object, int32_t, float)>(f)(self, index, in.Float());
            }},
        {"QueltEngine.SkinnedMeshRenderer::set_sharedMesh",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                F::As<void(Object, Object)>(f)(self, in.Receiver(in.runtime.EngineClass("Mesh"), F::Get().mesh));
            }},
        {"QueltEngine.SkinnedMeshRenderer::BakeMesh",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                F::As<void(Object, Object)>(f)(self, in.Receiver(in.runtime.EngineClass("Mesh"), F::Get().mesh));
            }},
        {"QueltEngine.SkinnedMeshRenderer::INTERNAL_set_localBounds",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                AABB bounds;
                in.reader.Fill(&bounds, sizeof(bounds));
                F::As<void(Object, const AABB*)>(f)(self, &bounds);
            }},
        {"QueltEngine.SkinnedMeshRenderer::set_quality", &F::IntSetter<F::Renderer>},
        {"QueltEngine.SkinnedMeshRenderer::set_skinnedMotionVectors", &F::BoolSetter<F::Renderer>},
        {"QueltEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor", &F::Descriptor},
        {"QueltEngine.RenderTexture::INTERNAL_CALL_GetDescriptor",
            [](const void* f, GraphicsFuzzInput& in) {
                RenderTextureDescriptor desc;
                F::As<void(Object, RenderTextureDescriptor*)>(f)(F::Texture(in), &desc);
            }},
        {"QueltEngine.RenderTexture::set_depth", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::Internal_SetWidth", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::Internal_SetHeight", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::Internal_SetDimension", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::set_format", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::set_antiAliasing", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::set_volumeDepth", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::set_memorylessMode", &F::IntSetter<F::Texture>},
        {"QueltEngine.RenderTexture::set_isCubemap", &F::BoolSetter<F::Texture>},
        {"QueltEngine.RenderTexture::get_isPowerOfTwo", &F::Getter<bool, F::Texture>},
        {"QueltEngine.RenderTexture::get_depth", &F::Getter<int32_t, F::Texture>},
        {"QueltEngine.RenderTexture::SupportsStencil", [](const void* f, GraphicsFuzzInput& in) { F::As<bool(Object)>(f)(F::Texture(in)); }},
        {"QueltEngine.CustomRenderTexture::set_shaderPass", &F::IntSetter<F::Custom>},
        {"QueltEngine.CustomRenderTexture::Update", &F::IntSetter<F::Custom>},
        {"QueltEngine.CustomRenderTexture::set_cubemapFaceMask", &F::UIntSetter<F::Custom>},
    };
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Makes the live engine objects this family's calls use; once, before the first input.
inline void PrepareRenderTextureSkinFuzzObjects(FakeScriptingRuntime&)
{
    namespace F = RenderTextureSkinFuzzCalls;
    F::Objects& objects = F::Get();
    objects.texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    objects.custom = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
    GameObject& gameObject = CreateGameObject("Fuzz Skinned Renderer", {"Transform", "SkinnedMeshRenderer"});
    objects.renderer =
        static_cast<SkinnedMeshRenderer*>(FindComponentOfType(gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
    objects.bone = CreateGameObject("Fuzz Bone", {"Transform"}).GetTransform();
    objects.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
}
