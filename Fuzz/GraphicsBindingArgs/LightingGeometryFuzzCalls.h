/*
 * Registers lambdas that call lighting and geometry bindings with fuzzed arguments, and sets up
 * the engine state those bindings work on. PrepareLightingGeometryFuzzObjects has to run before
 * any of the calls: it creates the probes, texture and renderer, fills the manager slots and
 * installs KeepingLightmapServices. The lambdas then reach these objects through Get, while the
 * Fuzz helpers build matrices, boxes and lightmap arrays from the input. Probes, settings and the
 * lightmap list outlive a call, so the outcome of a getter can depend on the setters that ran
 * before it.
 */
#pragma once
// The fuzzer's geometry utility, lightmap settings, light probes and render settings bindings, the
// array-taking ones first: plane arrays of fuzzed length and bytes for the box test and the frustum
// planes, point arrays for the bounds, lightmap arrays whose elements are null or hold null, gone
// or live textures, coefficient arrays of fuzzed length for a live probe grid, interpolation at
// fuzzed points from a renderer of fuzzed hint, and fuzzed modes and probes for the settings. The
// lightmap list is kept by stand-in services, so what was set is read back; the render and
// lightmap settings stand in their manager slots (the settings family's lightmap settings).
#include <cstring>
#include <span>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace LightingGeometryFuzzCalls
{
template<class Function>
Function* As(const void* function)
{
    // Function is a function type here, and the result is a pointer to it; the signature given at
    // each call must match the binding's.
    return RendererFuzzFunction<Function>(function);
}

/// Lightmap services that keep whatever list and mode they are given.
class KeepingLightmapServices : public LightmapScriptServices
{
public:
    // The span views the vector's own storage, so it is valid only until the next SetLightmaps.
    std::span<const LightmapEntryIDs> GetLightmaps(const LightmapSettings&) override { return entries; }
    // Copies the entries, so the caller's array need not outlive the call. The count must not be
    // negative, and the source must not lie inside the vector itself, which assign does not allow.
    // A count of 0 empties the list.
    void SetLightmaps(LightmapSettings&, const LightmapEntryIDs* given, int32_t count) override { entries.assign(given, given + count); }
    int32_t GetLightmapsMode(const LightmapSettings&) override { return mode; }
    // Stored as given, with no range check, so a fuzzed mode is returned unchanged by the getter.
    void SetLightmapsMode(LightmapSettings&, int32_t value) override { mode = value; }

    std::vector<LightmapEntryIDs> entries;
    int32_t mode = kDefaultLightmapsMode;
};

/// The live objects of these calls, made once.
struct Objects
{
    LightProbes* probes = nullptr;
    Texture2D* texture = nullptr;
    MeshRenderer* renderer = nullptr;
    KeepingLightmapServices services;
};

inline Objects& Get()
{
    // Static, because the registered services pointer has to stay valid after the prepare step
    // returns.
    static Objects objects;
    return objects;
}

inline Matrix4x4f FuzzMatrix(GraphicsFuzzInput& in)
{
    Matrix4x4f matrix;
    // Raw bit patterns, so the matrix may be singular or hold infinities and NaN.
    for (float& value : matrix.m_Data)
        value = in.Float();
    return matrix;
}

inline AABB FuzzBox(GraphicsFuzzInput& in)
{
    AABB box;
    box.m_Center = Vector3f(in.Float(), in.Float(), in.Float());
    // Extents are not made positive, so the box may be inverted or not finite.
    box.m_Extent = Vector3f(in.Float(), in.Float(), in.Float());
    return box;
}

/// A texture reference of a LightmapData field: null, a gone texture or the live one.
inline ScriptingObjectPtr FuzzTexture(GraphicsFuzzInput& in)
{
    // One byte decides, by its remainder modulo 3: 3 gives null, 4 a gone texture and 5 the live
    // one.
    return in.Receiver(in.runtime.EngineClass("Texture2D"), Get().texture);
}

/// A LightmapData array of fuzzed length whose elements are null (one in four) or hold fuzzed
/// texture references; null (one in eight).
inline ScriptingArrayPtr FuzzLightmaps(GraphicsFuzzInput& in)
{
    // A byte of 16 has its low three bits clear and gives a null array; 17 goes on to draw a
    // length.
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    ScriptingClassPtr klass = in.runtime.EngineClass("LightmapData");
    // Below(9) gives 0 to 8. Small arrays are used because an element that is not null needs a new
    // object and three more choices from the input.
    const int32_t length = int32_t(in.reader.Below(9));
    ScriptingArrayPtr array = in.runtime.NewArray(klass, int32_t(sizeof(ScriptingObjectPtr)), length);
    for (int32_t i = 0; i < length; ++i)
    {
        // Skipping leaves the element as NewArray made it, null. A byte of 4 gives 4 & 3 = 0 and
        // skips; 5 gives 1 and builds an object.
        if ((in.reader.Byte() & 3) == 0)
            continue;
        ScriptingObjectPtr data = NewScriptingObject(klass);
        // Each field draws its own reference, so one element can mix a live lightmap with a gone
        // or null shadow mask. Going through the object setters keeps each reference a real
        // wrapper or null, which raw fuzzed bytes would not be.
        for (const char* field : {"m_Lightmap", "m_DirLightmap", "m_ShadowMask"})
            SetScriptingObjectReferenceField(data, GetScriptingClassFieldByName(klass, field), FuzzTexture(in));
        SetScriptingArrayElementObject(array, i, data);
    }
    return array;
}
} // namespace LightingGeometryFuzzCalls

inline void PrepareLightingGeometryFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
    namespace F = LightingGeometryFuzzCalls;
    F::Objects& objects = F::Get();
    FillGlobalManagerTableTypes();
    objects.probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
    // Loaded up front so that the probe bindings have a filled grid to read, and set_bakedProbes
    // has existing probes to be matched against arrays of other lengths.
    LoadLightProbeTestGrid(*objects.probes, MakeLightProbeTestGrid(3, 2, 2, 1.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    objects.texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    objects.renderer = static_cast<MeshRenderer*>(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
    auto* render = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    // Reset before it goes into its slot, so the bindings find initialised settings there.
    render->Reset();
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, render);
    // Another family may already have put its lightmap settings in the slot; those are kept and
    // shared, and a new object is made only for an empty slot. Either way the call below finds
    // settings to attach the probes to.
    if (GetLightmapSettings() == nullptr)
    {
        Object* lightmaps = CreateObjectOfType(LightmapSettings::GetClassTypeRecord());
        lightmaps->Reset();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps);
    }
    GetLightmapSettings()->SetLightProbes(objects.probes);
    // Registered by address, so from here on lightmap calls reach the entries and mode held in the
    // static object.
    SetLightmapScriptServices(&objects.services);
}

/// Appends this family's calls.
inline void AddLightingGeometryFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = LightingGeometryFuzzCalls;
    calls.push_back({"QueltEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB", [](const void* function, GraphicsFuzzInput& in) {
        // The length is drawn freely from 0 to 64 and is not tied to the six planes of a frustum.
        ScriptingArrayPtr planes = in.Array(in.runtime.EngineClass("Plane"), int32_t(sizeof(Plane)));
        const AABB box = F::FuzzBox(in);
        F::As<bool(ScriptingArrayPtr, const AABB*)>(function)(planes, &box);
    }});
    calls.push_back({"QueltEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes", [](const void* function, GraphicsFuzzInput& in) {
        // Here the array is passed for the planes to be written into, so its length, not its
        // fuzzed content, is the interesting part.
        ScriptingArrayPtr planes = in.Array(in.runtime.EngineClass("Plane"), int32_t(sizeof(Plane)));
        const Matrix4x4f matrix = F::FuzzMatrix(in);
        F::As<void(ScriptingArrayPtr, const Matrix4x4f*)>(function)(planes, &matrix);
    }});
    calls.push_back({"QueltEngine.GeometryUtility::INTERNAL_CALL_Internal_CalculateBounds", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingArrayPtr points = in.Array(in.runtime.EngineClass("Vector3"), int32_t(sizeof(Vector3f)));
        const Matrix4x4f matrix = F::FuzzMatrix(in);
        AABB bounds;
        F::As<void(ScriptingArrayPtr, const Matrix4x4f*, AABB*)>(function)(points, &matrix, &bounds);
    }});
    calls.push_back({"QueltEngine.LightmapSettings::set_lightmaps", [](const void* function, GraphicsFuzzInput& in) {
        // The list set here stays in the services after the call, where get_lightmaps, which reads
        // no input of its own, can find it.
        F::As<void(ScriptingArrayPtr)>(function)(F::FuzzLightmaps(in));
    }});
    calls.push_back({"QueltEngine.LightmapSettings::get_lightmaps", [](const void* function, GraphicsFuzzInput&) {
        F::As<ScriptingArrayPtr()>(function)();
    }});
    calls.push_back({"QueltEngine.LightmapSettings::set_lightmapsMode", [](const void* function, GraphicsFuzzInput& in) {
        F::As<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.LightProbes::set_bakedProbes", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr self = in.Receiver(in.runtime.EngineClass("LightProbes"), F::Get().probes);
        // The array's length is independent of the grid's probe count, so too few, too many or no
        // coefficients can be passed.
        ScriptingArrayPtr coefficients =
            in.Array(in.runtime.Class("QueltEngine.Rendering", "SphericalHarmonicsL2"), int32_t(sizeof(SphericalHarmonicsL2)));
        F::As<void(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(self, coefficients);
    }});
    calls.push_back({"QueltEngine.LightProbes::get_positions", [](const void* function, GraphicsFuzzInput& in) {
        F::As<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(in.Receiver(in.runtime.EngineClass("LightProbes"), F::Get().probes));
    }});
    calls.push_back({"QueltEngine.LightProbes::get_bakedProbes", [](const void* function, GraphicsFuzzInput& in) {
        F::As<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(in.Receiver(in.runtime.EngineClass("LightProbes"), F::Get().probes));
    }});
    calls.push_back({"QueltEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe", [](const void* function, GraphicsFuzzInput& in) {
        const Vector3f position(in.Float(), in.Float(), in.Float());
        // Written to the live renderer even when the choice below yields null or a destroyed one,
        // so the number of values read doesn't depend on that choice. The hint stays on the
        // renderer but is replaced before each interpolation.
        F::Get().renderer->GetRendererData().m_LightProbeHint = in.Int();
        ScriptingObjectPtr renderer = in.Receiver(in.runtime.EngineClass("MeshRenderer"), F::Get().renderer);
        SphericalHarmonicsL2 probe;
        F::As<void(const Vector3f*, ScriptingObjectPtr, SphericalHarmonicsL2*)>(function)(&position, renderer, &probe);
    }});
    calls.push_back({"QueltEngine.RenderSettings::INTERNAL_set_ambientProbe", [](const void* function, GraphicsFuzzInput& in) {
        SphericalHarmonicsL2 probe;
        // Each coefficient is set, so the probe passed on depends on the input alone.
        for (float& coefficient : probe.m_Coefficients)
            coefficient = in.Float();
        F::As<void(const SphericalHarmonicsL2*)>(function)(&probe);
    }});
    calls.push_back({"QueltEngine.RenderSettings::set_fogMode", [](const void* function, GraphicsFuzzInput& in) {
        // Any int32 is passed, including values that name no mode, such as -1.
        F::As<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.RenderSettings::set_ambientMode", [](const void* function, GraphicsFuzzInput& in) {
        F::As<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.RenderSettings::set_reflectionBounces", [](const void* function, GraphicsFuzzInput& in) {
        // Not limited to a sensible number of bounces; negative and very large values get through
        // to the binding.
        F::As<void(int32_t)>(function)(in.Int());
    }});
}
