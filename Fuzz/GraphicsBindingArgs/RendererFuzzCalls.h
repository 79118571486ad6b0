#pragma once
// The renderer, mesh filter and mesh renderer bindings the graphics binding fuzz target calls, the array-taking ones first.
// Object arguments are null, a wrapper whose object is gone, or the wrapper of one of the live
// objects made here (a material, a mesh, a Transform, a property sheet); material arrays hold
// such references, never fuzzed bytes.
#include <iterator>
#include <type_traits>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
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

/// The binding's native function with its signature.
template<class Function>
Function* RendererFuzzFunction(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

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
    return in.Block(GetRendererFuzzObjects().sheetBlock);
}

inline ScriptingObjectPtr RendererFuzzMaterial(GraphicsFuzzInput& in)
{
    return RendererFuzzObject(in, "Material", GetRendererFuzzObjects().material);
}

inline ScriptingObjectPtr RendererFuzzMesh(GraphicsFuzzInput& in)
{
    return RendererFuzzObject(in, "Mesh", GetRendererFuzzObjects().mesh);
}

inline ScriptingObjectPtr RendererFuzzRoot(GraphicsFuzzInput& in)
{
    return RendererFuzzObject(in, "Transform", GetRendererFuzzObjects().root);
}

inline ScriptingObjectPtr RendererFuzzFilter(GraphicsFuzzInput& in)
{
    return RendererFuzzObject(in, "MeshFilter", GetRendererFuzzObjects().filter);
}

/// A call of a binding that takes the receiver then one argument: the receiver's choice is read
/// first, then the argument's.
template<class Value, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&), Value (*Make)(GraphicsFuzzInput&)>
void RendererFuzzSetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    RendererFuzzFunction<void(ScriptingObjectPtr, Value)>(function)(self, Make(in));
}

/// A call of a binding that takes the receiver alone and answers or fills a value.
template<class Result, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void RendererFuzzGetter(const void* function, GraphicsFuzzInput& in)
{
    if constexpr (std::is_void_v<Result>)
        RendererFuzzFunction<void(ScriptingObjectPtr)>(function)(Receiver(in));
    else if constexpr (std::is_pointer_v<Result>)
        RendererFuzzFunction<Result(ScriptingObjectPtr)>(function)(Receiver(in));
    else
    {
        Result value;
        RendererFuzzFunction<void(ScriptingObjectPtr, Result*)>(function)(Receiver(in), &value);
    }
}

/// A call of a binding that takes the receiver alone and returns its value (not through an out
/// pointer).
template<class Result, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void RendererFuzzValueGetter(const void* function, GraphicsFuzzInput& in)
{
    RendererFuzzFunction<Result(ScriptingObjectPtr)>(function)(Receiver(in));
}

inline int32_t RendererFuzzInt(GraphicsFuzzInput& in)
{
    return in.Int();
}

inline ScriptingStringPtr RendererFuzzString(GraphicsFuzzInput& in)
{
    return in.String();
}

/// A list of probe blend records of up to 8 (or null).
inline ScriptingObjectPtr RendererFuzzProbeList(GraphicsFuzzInput& in)
{
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    const int32_t capacity = static_cast<int32_t>(in.reader.Below(9));
    const int32_t size = static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1));
    ScriptingClassPtr recordClass = in.runtime.Class("QueltEngine.Rendering", "ReflectionProbeBlendInfo");
    return in.runtime.NewList(recordClass, GetScriptingArrayElementSize(recordClass), capacity, size);
}

/// Appends this family's calls.
inline void AddRendererFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using Object = ScriptingObjectPtr;
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Renderer::set_materials", &RendererFuzzSetter<ScriptingArrayPtr, RendererFuzzSelf, RendererFuzzMaterialArray>},
        {"QueltEngine.Renderer::set_sharedMaterials", &RendererFuzzSetter<ScriptingArrayPtr, RendererFuzzSelf, RendererFuzzMaterialArray>},
        {"QueltEngine.Renderer::get_sharedMaterials", &RendererFuzzGetter<ScriptingArrayPtr, RendererFuzzSelf>},
        {"QueltEngine.Renderer::GetClosestReflectionProbesInternal", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzProbeList>},
        {"QueltEngine.Renderer::set_sortingOrder", &RendererFuzzSetter<int32_t, RendererFuzzSelf, RendererFuzzInt>},
        {"QueltEngine.Renderer::set_lightmapIndex", &RendererFuzzSetter<int32_t, RendererFuzzSelf, RendererFuzzInt>},
        {"QueltEngine.Renderer::set_realtimeLightmapIndex", &RendererFuzzSetter<int32_t, RendererFuzzSelf, RendererFuzzInt>},
        {"QueltEngine.Renderer::set_sortingLayerID", &RendererFuzzSetter<int32_t, RendererFuzzSelf, RendererFuzzInt>},
        {"QueltEngine.Renderer::set_sortingLayerName", &RendererFuzzSetter<ScriptingStringPtr, RendererFuzzSelf, RendererFuzzString>},
        {"QueltEngine.Renderer::set_shadowCastingMode", &RendererFuzzSetter<int32_t, RendererFuzzSelf, RendererFuzzInt>},
        {"QueltEngine.Renderer::SetStaticBatchInfo",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = RendererFuzzSelf(in);
                const int32_t first = in.Int();
                RendererFuzzFunction<void(Object, int32_t, int32_t)>(f)(self, first, in.Int());
            }},
        {"QueltEngine.Renderer::INTERNAL_set_lightmapScaleOffset",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = RendererFuzzSelf(in);
                Vector4f value;
                value.x = in.Float();
                value.y = in.Float();
                value.z = in.Float();
                value.w = in.Float();
                RendererFuzzFunction<void(Object, const Vector4f*)>(f)(self, &value);
            }},
        {"QueltEngine.Renderer::set_material", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzMaterial>},
        {"QueltEngine.Renderer::get_sharedMaterial", &RendererFuzzGetter<Object, RendererFuzzSelf>},
        {"QueltEngine.Renderer::set_staticBatchRootTransform", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzRoot>},
        {"QueltEngine.Renderer::INTERNAL_get_localToWorldMatrix", &RendererFuzzGetter<Matrix4x4f, RendererFuzzSelf>},
        {"QueltEngine.Renderer::INTERNAL_get_bounds", &RendererFuzzGetter<AABB, RendererFuzzSelf>},
        {"QueltEngine.Renderer::SetPropertyBlock", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzBlock>},
        {"QueltEngine.Renderer::GetPropertyBlock", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzBlock>},
        {"QueltEngine.MeshFilter::set_sharedMesh", &RendererFuzzSetter<Object, RendererFuzzFilter, RendererFuzzMesh>},
        {"QueltEngine.MeshRenderer::set_additionalVertexStreams", &RendererFuzzSetter<Object, RendererFuzzSelf, RendererFuzzMesh>},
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
}
