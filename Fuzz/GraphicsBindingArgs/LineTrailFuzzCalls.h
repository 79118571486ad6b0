#pragma once
// The fuzzer's line and trail renderer bindings, the array-taking ones first: position arrays of
// fuzzed length or null, fuzzed point counts and indices, width curves of fuzzed keys (none among
// them), infinities and rotation orders, gradients of fuzzed bytes (key counts past the eight
// slots among them), fuzzed widths, multipliers and colours, on null, gone and live renderers.
// The recording renderers of the bindings' tests stand in for the components, installed once;
// the two lines start sharing one record, so the first setter copies it. The curve and gradient
// copies the getters make are freed after each call, as their managed clean-up would.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/Graphics/Renderers/Tests/RecordingLineTrailRenderers.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace LineTrailFuzzCalls
{
template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

/// The live renderers of these calls, made once.
struct Objects
{
    RecordingLineTrailRenderers renderers;
    Object* line = nullptr;
    Object* secondLine = nullptr;
    Object* trail = nullptr;
};

inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

/// Null, a gone line, the live line, the second line or the trail (no line renderer).
inline ScriptingObjectPtr Line(GraphicsFuzzInput& in)
{
    ScriptingClassPtr klass = in.runtime.EngineClass("LineRenderer");
    switch (in.reader.Byte() % 4)
    {
    case 0:
        return in.Receiver(klass, Get().line);
    case 1:
        return in.runtime.NewWrapper(klass, Get().secondLine);
    case 2:
        return in.runtime.NewWrapper(klass, Get().trail);
    default:
        return in.runtime.NewWrapper(klass, Get().line);
    }
}

/// Null, a gone trail, the live trail or the line (no trail renderer).
inline ScriptingObjectPtr Trail(GraphicsFuzzInput& in)
{
    ScriptingClassPtr klass = in.runtime.EngineClass("TrailRenderer");
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return in.Receiver(klass, Get().trail);
    case 1:
        return in.runtime.NewWrapper(klass, Get().line);
    default:
        return in.runtime.NewWrapper(klass, Get().trail);
    }
}

inline ScriptingArrayPtr Points(GraphicsFuzzInput& in)
{
    return in.Array(in.runtime.EngineClass("Vector3"), sizeof(Vector3f));
}

/// A width curve of 0 to 8 fuzzed keys with fuzzed infinities and rotation order.
inline void FillCurve(GraphicsFuzzInput& in, AnimationCurveFloat& curve)
{
    const uint32_t count = in.reader.Below(9);
    for (uint32_t i = 0; i < count; ++i)
    {
        Keyframe<float> key;
        in.reader.Fill(&key, sizeof(key));
        curve.AddKey(key);
    }
    curve.m_PreInfinity = in.Int();
    curve.m_PostInfinity = in.Int();
    curve.m_RotationOrder = in.Int();
}

/// Frees the native copy behind a managed curve or gradient a getter returned.
template<class Native>
void FreeCopy(ScriptingObjectPtr managed, MemLabelIdentifier label)
{
    auto* native = static_cast<Native*>(GetWrapperNativePointer(managed));
    if (native == nullptr)
        return;
    native->~Native();
    FreeMemory(native, label);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void SetWidthCurve(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    AnimationCurveFloat curve;
    ScriptingObjectPtr managed = nullptr;
    switch (in.reader.Byte() % 3)
    {
    case 0:
        break;
    case 1:
        managed = in.runtime.NewWrapper(in.runtime.EngineClass("AnimationCurve"), nullptr);
        break;
    default:
        FillCurve(in, curve);
        managed = in.runtime.NewWrapper(in.runtime.EngineClass("AnimationCurve"), &curve);
        break;
    }
    As<void(ScriptingObjectPtr, ScriptingObjectPtr)>(function)(self, managed);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void SetColorGradient(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    Gradient gradient;
    ScriptingObjectPtr managed = nullptr;
    switch (in.reader.Byte() % 3)
    {
    case 0:
        break;
    case 1:
        managed = in.runtime.NewWrapper(in.runtime.EngineClass("Gradient"), nullptr);
        break;
    default:
        in.reader.Fill(&gradient, sizeof(gradient));
        managed = in.runtime.NewWrapper(in.runtime.EngineClass("Gradient"), &gradient);
        break;
    }
    As<void(ScriptingObjectPtr, ScriptingObjectPtr)>(function)(self, managed);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void GetWidthCurve(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    FreeCopy<AnimationCurveFloat>(As<ScriptingObjectPtr(ScriptingObjectPtr)>(function)(self), kMemAnimation);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void GetColorGradient(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    FreeCopy<Gradient>(As<ScriptingObjectPtr(ScriptingObjectPtr)>(function)(self), kMemNewDelete);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void GetPositions(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    As<int32_t(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(self, Points(in));
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void GetPosition(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    Vector3f point;
    As<void(ScriptingObjectPtr, int32_t, Vector3f*)>(function)(self, in.Int(), &point);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void SetColor(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    ColorRGBAf color;
    in.reader.Fill(&color, sizeof(color));
    As<void(ScriptingObjectPtr, const ColorRGBAf*)>(function)(self, &color);
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void GetColor(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    ColorRGBAf color;
    As<void(ScriptingObjectPtr, ColorRGBAf*)>(function)(self, &color);
}

/// A getter answering a scalar (or nothing, for a call without arguments).
template<class Result, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void Scalar(const void* function, GraphicsFuzzInput& in)
{
    As<Result(ScriptingObjectPtr)>(function)(Receiver(in));
}

inline float FuzzFloat(GraphicsFuzzInput& in)
{
    return in.Float();
}

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto FloatSetter = &RendererFuzzSetter<float, Receiver, &FuzzFloat>;

template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
constexpr auto IntSetter = &RendererFuzzSetter<int32_t, Receiver, &RendererFuzzInt>;

/// The calls both classes share, for the class whose receivers `Receiver` gives.
template<ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void AddShared(std::vector<GraphicsFuzzCall>& calls, const char* klass)
{
    // The names live as long as the process: the table keeps pointers to them.
    static std::vector<std::string> s_Names;
    const std::pair<const char*, void (*)(const void*, GraphicsFuzzInput&)> shared[] = {
        {"GetPositions", &GetPositions<Receiver>},
        {"set_widthCurve", &SetWidthCurve<Receiver>},
        {"set_colorGradient", &SetColorGradient<Receiver>},
        {"INTERNAL_CALL_GetPosition", &GetPosition<Receiver>},
        {"set_startWidth", FloatSetter<Receiver>},
        {"set_endWidth", FloatSetter<Receiver>},
        {"set_widthMultiplier", FloatSetter<Receiver>},
        {"get_startWidth", &Scalar<float, Receiver>},
        {"get_endWidth", &Scalar<float, Receiver>},
        {"get_widthCurve", &GetWidthCurve<Receiver>},
        {"get_colorGradient", &GetColorGradient<Receiver>},
        {"INTERNAL_set_startColor", &SetColor<Receiver>},
        {"INTERNAL_set_endColor", &SetColor<Receiver>},
        {"INTERNAL_get_startColor", &GetColor<Receiver>},
        {"INTERNAL_get_endColor", &GetColor<Receiver>},
        {"set_numCornerVertices", IntSetter<Receiver>},
        {"get_positionCount", &Scalar<int32_t, Receiver>},
    };
    s_Names.reserve(s_Names.size() + std::size(shared));
    for (const auto& [member, call] : shared)
    {
        s_Names.push_back(std::string("QueltEngine.") + klass + "::" + member);
        calls.push_back(GraphicsFuzzCall{s_Names.back().c_str(), call});
    }
}
} // namespace LineTrailFuzzCalls

/// Appends this family's calls.
inline void AddLineTrailFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = LineTrailFuzzCalls;
    using Object = ScriptingObjectPtr;
    const GraphicsFuzzCall lineOnly[] = {
        {"QueltEngine.LineRenderer::SetPositions",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Line(in);
                F::As<void(Object, ScriptingArrayPtr)>(f)(self, F::Points(in));
            }},
        {"QueltEngine.LineRenderer::set_positionCount", F::IntSetter<F::Line>},
        {"QueltEngine.LineRenderer::INTERNAL_CALL_SetPosition",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Line(in);
                const int32_t index = in.Int();
                Vector3f point;
                in.reader.Fill(&point, sizeof(point));
                F::As<void(Object, int32_t, const Vector3f*)>(f)(self, index, &point);
            }},
        {"QueltEngine.LineRenderer::Simplify", F::FloatSetter<F::Line>},
    };
    calls.insert(calls.end(), std::begin(lineOnly), std::end(lineOnly));
    F::AddShared<F::Line>(calls, "LineRenderer");
    F::AddShared<F::Trail>(calls, "TrailRenderer");
    calls.push_back({"QueltEngine.TrailRenderer::Clear", &F::Scalar<void, F::Trail>});
}

/// Installs the recording renderers and makes the two lines (sharing one record) and the trail;
/// once.
inline void PrepareLineTrailFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
    namespace F = LineTrailFuzzCalls;
    F::Objects& objects = F::Get();
    objects.line = &CreateGameObject("Fuzz Line");
    objects.secondLine = &CreateGameObject("Fuzz Second Line");
    objects.trail = &CreateGameObject("Fuzz Trail");
    LineParameters* shared = LineParameters::Create(kMemRenderer);
    shared->widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    shared->m_RefCount.fetch_add(1);
    objects.renderers.AddLine(*objects.line, shared);
    objects.renderers.AddLine(*objects.secondLine, shared);
    LineParameters* trail = LineParameters::Create(kMemRenderer);
    trail->widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    objects.renderers.AddTrail(*objects.trail, trail);
    objects.renderers.SetRecording(false);
    SetLineTrailRendererServices(&objects.renderers);
}
