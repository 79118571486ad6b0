#pragma once
// The renderer, mesh filter and mesh renderer bindings the graphics binding fuzz target calls, the array-taking ones first.
// Object arguments are null, a wrapper whose object is gone, or the wrapper of one of the live
// objects made here (a material, a mesh, a Transform, a property sheet); material arrays hold
// such references, never fuzzed bytes.
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

/// The live objects of the renderer calls, made once.
struct RendererFuzzObjects
{
    MeshRenderer* renderer = nullptr;
    MeshFilter* filter = nullptr;
    Transform* root = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    ShaderParameterSheet* sheet = nullptr;
    ScriptingObjectPtr sheetBlock = nullptr;
};

inline RendererFuzzObjects& GetRendererFuzzObjects()
{
    static RendererFuzzObjects s_Objects;
    return s_Objects;
}

/// Null, a gone wrapper or the live object's wrapper, for an argument of the class.
inline ScriptingObjectPtr RendererFuzzObject(GraphicsFuzzInput& in, const char* className, Object* live)
{
    return in.Receiver(in.runtime.EngineClass(className), live);
}

inline ScriptingObjectPtr RendererFuzzSelf(GraphicsFuzzInput& in)
{
    return RendererFuzzObject(in, "MeshRenderer", GetRendererFuzzObjects().renderer);
}

/// A material array of fuzzed length (or null) whose elements are null, gone or live materials.
inline ScriptingArrayPtr RendererFuzzMaterialArray(GraphicsFuzzInput& in)
{
    ScriptingClassPtr materialClass = in.runtime.EngineClass("Material");
    ScriptingArrayPtr array = in.Array(materialClass, sizeof(ScriptingObjectPtr));
    const int32_t length = GetScriptingArrayLength(array);
    for (int32_t i = 0; i < length; ++i)
        SetScriptingArrayElementObject(array, i, RendererFuzzObject(in, "Material", GetRendererFuzzObjects().material));
    return array;
}

/// A property block: null, one without a sheet, or the one whose sheet lives.
inline ScriptingObjectPtr RendererFuzzBlock(GraphicsFuzzInput& in)
{
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return nullptr;
    case 1:
        return in.runtime.NewWrapper(in.runtime.EngineClass("MaterialPropertyBlock"), nullptr);
    default:
        return GetRendererFuzzObjects().sheetBlock;
    }
}

/// Appends this family's calls.
inline void AddRendererFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using Self = ScriptingObjectPtr;
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Renderer::set_materials",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingArrayPtr)>(f)(self, RendererFuzzMaterialArray(in));
            }},
        {"QueltEngine.Renderer::set_sharedMaterials",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingArrayPtr)>(f)(self, RendererFuzzMaterialArray(in));
            }},
        {"QueltEngine.Renderer::get_sharedMaterials",
            [](const void* f, GraphicsFuzzInput& in) { reinterpret_cast<ScriptingArrayPtr (*)(Self)>(f)(RendererFuzzSelf(in)); }},
        {"QueltEngine.Renderer::GetClosestReflectionProbesInternal",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                ScriptingObjectPtr list = nullptr;
                if ((in.reader.Byte() & 7) != 0)
                {
                    const int32_t capacity = static_cast<int32_t>(in.reader.Below(9));
                    const int32_t size = static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1));
                    ScriptingClassPtr recordClass = in.runtime.Class("QueltEngine.Rendering", "ReflectionProbeBlendInfo");
                    list = in.runtime.NewList(recordClass, GetScriptingArrayElementSize(recordClass), capacity, size);
                }
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self, list);
            }},
        {"QueltEngine.Renderer::set_sortingOrder",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Renderer::set_lightmapIndex",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Renderer::set_realtimeLightmapIndex",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Renderer::set_sortingLayerID",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Renderer::set_sortingLayerName",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingStringPtr)>(f)(self, in.String());
            }},
        {"QueltEngine.Renderer::set_shadowCastingMode",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Renderer::SetStaticBatchInfo",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                const int32_t first = in.Int();
                reinterpret_cast<void (*)(Self, int32_t, int32_t)>(f)(self, first, in.Int());
            }},
        {"QueltEngine.Renderer::INTERNAL_set_lightmapScaleOffset",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                Vector4f value;
                value.x = in.Float();
                value.y = in.Float();
                value.z = in.Float();
                value.w = in.Float();
                reinterpret_cast<void (*)(Self, const Vector4f*)>(f)(self, &value);
            }},
        {"QueltEngine.Renderer::set_material",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self,
                    RendererFuzzObject(in, "Material", GetRendererFuzzObjects().material));
            }},
        {"QueltEngine.Renderer::get_sharedMaterial",
            [](const void* f, GraphicsFuzzInput& in) { reinterpret_cast<ScriptingObjectPtr (*)(Self)>(f)(RendererFuzzSelf(in)); }},
        {"QueltEngine.Renderer::set_staticBatchRootTransform",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self,
                    RendererFuzzObject(in, "Transform", GetRendererFuzzObjects().root));
            }},
        {"QueltEngine.Renderer::INTERNAL_get_localToWorldMatrix",
            [](const void* f, GraphicsFuzzInput& in) {
                Matrix4x4f value;
                reinterpret_cast<void (*)(Self, Matrix4x4f*)>(f)(RendererFuzzSelf(in), &value);
            }},
        {"QueltEngine.Renderer::INTERNAL_get_bounds",
            [](const void* f, GraphicsFuzzInput& in) {
                AABB value;
                reinterpret_cast<void (*)(Self, AABB*)>(f)(RendererFuzzSelf(in), &value);
            }},
        {"QueltEngine.Renderer::SetPropertyBlock",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self, RendererFuzzBlock(in));
            }},
        {"QueltEngine.Renderer::GetPropertyBlock",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self, RendererFuzzBlock(in));
            }},
        {"QueltEngine.MeshFilter::set_sharedMesh",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzObject(in, "MeshFilter", GetRendererFuzzObjects().filter);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self, RendererFuzzObject(in, "Mesh", GetRendererFuzzObjects().mesh));
            }},
        {"QueltEngine.MeshRenderer::set_additionalVertexStreams",
            [](const void* f, GraphicsFuzzInput& in) {
                Self self = RendererFuzzSelf(in);
                reinterpret_cast<void (*)(Self, ScriptingObjectPtr)>(f)(self, RendererFuzzObject(in, "Mesh", GetRendererFuzzObjects().mesh));
            }},
    };
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareRendererFuzzObjects(FakeScriptingRuntime& runtime)
{
    RendererFuzzObjects& objects = GetRendererFuzzObjects();
    GameObject& gameObject = CreateGameObject("Fuzz Renderer", {"Transform", "MeshFilter", "MeshRenderer"});
    objects.renderer = static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
    objects.filter = static_cast<MeshFilter*>(FindComponentOfType(gameObject, *MeshFilter::GetClassTypeRecord()));
    objects.root = CreateGameObject("Fuzz Batch Root", {"Transform"}).GetTransform();
    objects.material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    objects.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    objects.sheet = new ShaderParameterSheet(kMemShader);
    objects.sheet->SetFloat(1, 0.5f);
    objects.sheetBlock = runtime.NewWrapper(runtime.EngineClass("MaterialPropertyBlock"), objects.sheet);
    // Their wrappers exist before the first input, so a call's freed blocks never include one.
    for (Object* object : {static_cast<Object*>(objects.renderer), static_cast<Object*>(objects.filter),
             static_cast<Object*>(objects.root), static_cast<Object*>(objects.material), static_cast<Object*>(objects.mesh)})
        runtime.WrapperOf(*object);
}
