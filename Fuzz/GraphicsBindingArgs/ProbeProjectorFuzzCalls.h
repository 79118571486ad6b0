/*
 * Builds a table that pairs binding names with calls that feed them fuzzed arguments, and appends
 * it to the caller's list. Each entry draws its receiver and values from the fuzz input, then
 * casts the untyped binding pointer to a native signature and calls it. The receivers read their
 * live objects from one shared set of pointers, which the prepare function at the end fills in. It
 * therefore has to run before the first call; until then the pointers are null and no live
 * component is offered. Entries can be appended earlier, since they look the pointers up only when
 * they run.
 */
#pragma once
// The fuzzer's probe, proxy volume, projector, lens flare, skybox and occlusion bindings: vector
// and colour setters of fuzzed bytes (NaNs and infinities among them), plane and zero clamps of
// fuzzed floats, any integer as the 16-bit importance, and object arguments that are null, gone
// or live. No probe or skybox operations are installed, so those calls go as far as their lookup.
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

namespace ProbeProjectorFuzzCalls
{
// The untyped pointer says nothing about the binding's parameters, so Function has to spell its
// native signature exactly. A wrong type here would still compile and then pass or return the
// wrong values.
template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

/// The live components of these calls, made once.
struct Objects
{
    // Plain pointers with no ownership: destroying this struct frees none of the objects. All stay
    // null until the prepare function sets them.
    LightProbeProxyVolume* volume = nullptr;
    Projector* projector = nullptr;
    LensFlare* lensFlare = nullptr;
    Flare* flare = nullptr;
    OcclusionArea* area = nullptr;
    OcclusionPortal* portal = nullptr;
};

// The function-local static in an inline function gives every source file that includes this
// header the same instance, so what the prepare function stores is what the receivers read.
inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

// The receiver helpers share this signature so that they can be template arguments of the setters
// and getters. The pointer is read on each call, not when the table is built.
inline ScriptingObjectPtr Volume(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("LightProbeProxyVolume"), Get().volume);
}
inline ScriptingObjectPtr ProjectorReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Projector"), Get().projector);
}
inline ScriptingObjectPtr LensFlareReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("LensFlare"), Get().lensFlare);
}
// Passed as the value of LensFlare's set_flare rather than as a receiver, but drawn the same way.
inline ScriptingObjectPtr FlareArgument(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Flare"), Get().flare);
}
inline ScriptingObjectPtr Area(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("OcclusionArea"), Get().area);
}
inline ScriptingObjectPtr Portal(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("OcclusionPortal"), Get().portal);
}
/// Null or a probe-less wrapper: no probe component exists.
inline ScriptingObjectPtr Probe(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("ReflectionProbe"), nullptr);
}
// No native skybox is given either, so set_material never gets a live one from here.
inline ScriptingObjectPtr Skybox(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Skybox"), nullptr);
}
// Serves as render target, blend source and blend destination, in each case without a native
// texture behind it.
inline ScriptingObjectPtr TextureArgument(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Texture"), nullptr);
}

// The setter template needs a free function as its value source, and Float is a member of the
// input, hence this wrapper.
inline float FuzzFloat(GraphicsFuzzInput& in)
{
    return in.Float();
}
// The flag crosses to the binding as one byte holding exactly 0 or 1, never another bit pattern.
inline uint8_t FuzzBool(GraphicsFuzzInput& in)
{
    return in.Bool() ? 1 : 0;
}

// These three are already function pointers, so the table names them without the & that the direct
// template uses need. The value type must match the binding's parameter: enum modes, layer masks
// and the importance all go through int32_t.
template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto IntSetter = &RendererFuzzSetter<int32_t, Receiver, &RendererFuzzInt>;
template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto FloatSetter = &RendererFuzzSetter<float, Receiver, &FuzzFloat>;
template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto BoolSetter = &RendererFuzzSetter<uint8_t, Receiver, &FuzzBool>;

/// A setter of a struct passed by pointer, its bytes fuzzed (or a null pointer, which the binding
/// refuses).
template<class Value, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void StructSetter(const void* function, GraphicsFuzzInput& in)
{
    // The receiver, the value bytes and the null choice are drawn in this fixed order. The bytes
    // are consumed even when null is then passed, so the choice does not shift the input that
    // follows.
    ScriptingObjectPtr self = Receiver(in);
    Value value;
    in.reader.Fill(&value, sizeof(value));
    // True for bytes whose low four bits are zero, such as 0, 16 or 240: 16 of the 256 values, or
    // one in sixteen.
    const bool null = (in.reader.Byte() & 15) == 0;
    // The value is a local, so the pointer is good only for the duration of the call.
    As<void(ScriptingObjectPtr, const Value*)>(function)(self, null ? nullptr : &value);
}
} // namespace ProbeProjectorFuzzCalls

/// Appends this family's calls.
inline void AddProbeProjectorFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = ProbeProjectorFuzzCalls;
    using Object = ScriptingObjectPtr;
    // Each name has to match its binding in full, and the template arguments beside it fix the
    // signature it is called with. Update uses the getter with a void result because it takes only
    // the receiver.
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.LightProbeProxyVolume::INTERNAL_set_sizeCustom", &F::StructSetter<Vector3f, F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::INTERNAL_set_originCustom", &F::StructSetter<Vector3f, F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::INTERNAL_get_boundsGlobal", &RendererFuzzGetter<AABB, F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::set_gridResolutionX", F::IntSetter<F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::set_gridResolutionY", F::IntSetter<F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::set_gridResolutionZ", F::IntSetter<F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::set_probeDensity", F::FloatSetter<F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::set_boundingBoxMode", F::IntSetter<F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::Update", &RendererFuzzGetter<void, F::Volume>},
        {"QueltEngine.LightProbeProxyVolume::get_isFeatureSupported",
            [](const void* f, GraphicsFuzzInput&) { F::As<bool()>(f)(); }},
        {"QueltEngine.Projector::set_nearClipPlane", F::FloatSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_farClipPlane", F::FloatSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_fieldOfView", F::FloatSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_aspectRatio", F::FloatSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_orthographicSize", F::FloatSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_orthographic", F::BoolSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_ignoreLayers", F::IntSetter<F::ProjectorReceiver>},
        {"QueltEngine.Projector::set_material", &RendererFuzzSetter<Object, F::ProjectorReceiver, &RendererFuzzMaterial>},
        {"QueltEngine.Projector::get_material", &RendererFuzzGetter<Object, F::ProjectorReceiver>},
        {"QueltEngine.LensFlare::INTERNAL_set_color", &F::StructSetter<ColorRGBAf, F::LensFlareReceiver>},
        {"QueltEngine.LensFlare::set_brightness", F::FloatSetter<F::LensFlareReceiver>},
        {"QueltEngine.LensFlare::set_fadeSpeed", F::FloatSetter<F::LensFlareReceiver>},
        {"QueltEngine.LensFlare::set_flare", &RendererFuzzSetter<Object, F::LensFlareReceiver, &F::FlareArgument>},
        {"QueltEngine.LensFlare::get_flare", &RendererFuzzGetter<Object, F::LensFlareReceiver>},
        {"QueltEngine.OcclusionArea::INTERNAL_set_size", &F::StructSetter<Vector3f, F::Area>},
        {"QueltEngine.OcclusionArea::INTERNAL_set_center", &F::StructSetter<Vector3f, F::Area>},
        {"QueltEngine.OcclusionPortal::set_open", F::BoolSetter<F::Portal>},
        {"QueltEngine.ReflectionProbe::set_importance", F::IntSetter<F::Probe>},
        {"QueltEngine.ReflectionProbe::INTERNAL_set_size", &F::StructSetter<Vector3f, F::Probe>},
        {"QueltEngine.ReflectionProbe::INTERNAL_set_backgroundColor", &F::StructSetter<ColorRGBAf, F::Probe>},
        {"QueltEngine.ReflectionProbe::RenderProbe",
            [](const void* f, GraphicsFuzzInput& in) {
                // Drawn in its own statement because C++ leaves the evaluation order of call
                // arguments open. With one draw left in the call below, the same input gives the
                // same arguments under any compiler.
                Object self = F::Probe(in);
                F::As<int32_t(Object, Object)>(f)(self, F::TextureArgument(in));
            }},
        {"QueltEngine.ReflectionProbe::BlendCubemap",
            [](const void* f, GraphicsFuzzInput& in) {
                // Source, destination and blend are drawn one by one for the same reason; only the
                // last texture is drawn inside the call.
                Object source = F::TextureArgument(in);
                Object destination = F::TextureArgument(in);
                const float blend = in.Float();
                F::As<bool(Object, Object, float, Object)>(f)(source, destination, blend, F::TextureArgument(in));
            }},
        {"QueltEngine.ReflectionProbe::get_defaultTexture", [](const void* f, GraphicsFuzzInput&) { F::As<Object()>(f)(); }},
        {"QueltEngine.ReflectionProbe::INTERNAL_get_defaultTextureHDRDecodeValues",
            [](const void* f, GraphicsFuzzInput&) {
                // The binding writes its result through this local, which is then dropped.
                Vector4f value;
                F::As<void(Vector4f*)>(f)(&value);
            }},
        {"QueltEngine.Skybox::set_material", &RendererFuzzSetter<Object, F::Skybox, &RendererFuzzMaterial>},
    };
    // Copies the entries behind those already in the list, so the local table can go out of scope.
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Makes the live components this family's calls use; once.
inline void PrepareProbeProjectorFuzzObjects(FakeScriptingRuntime&)
{
    namespace F = ProbeProjectorFuzzCalls;
    // A second run would create another holder and flare and overwrite these pointers, leaving the
    // first set unreferenced here.
    F::Objects& objects = F::Get();
    // One object carries all five components. A type looked up below has to be named in this list
    // to be found.
    GameObject& holder = CreateGameObject("Fuzz Probes And Projectors",
        {"Transform", "LightProbeProxyVolume", "Projector", "LensFlare", "OcclusionArea", "OcclusionPortal"});
    objects.volume =
        static_cast<LightProbeProxyVolume*>(FindComponentOfType(holder, *LightProbeProxyVolume::GetClassTypeRecord()));
    objects.projector = static_cast<Projector*>(FindComponentOfType(holder, *Projector::GetClassTypeRecord()));
    objects.lensFlare = static_cast<LensFlare*>(FindComponentOfType(holder, *LensFlare::GetClassTypeRecord()));
    // The one pointer used right here, so the lens flare lookup has to have succeeded by this
    // point.
    objects.lensFlare->SetEnabled(true);
    objects.area = static_cast<OcclusionArea*>(FindComponentOfType(holder, *OcclusionArea::GetClassTypeRecord()));
    objects.portal = static_cast<OcclusionPortal*>(FindComponentOfType(holder, *OcclusionPortal::GetClassTypeRecord()));
    // A flare is not a component of the holder, so it is created on its own from its type record.
    objects.flare = static_cast<Flare*>(CreateObjectOfType(Flare::GetClassTypeRecord()));
}
