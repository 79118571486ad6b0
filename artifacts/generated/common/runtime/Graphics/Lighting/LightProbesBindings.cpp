// The internal calls of the managed LightProbes class over a light probes asset (the receiver;
// a missing asset raises the table style's NullReferenceException): its counts, its positions and
// baked coefficients as new arrays, the coefficients replaced from an array that must hold one set
// per probe, and the probe interpolated at a point through the scene's light probes, starting from
// a renderer's last cell. Where the scene has no probe cell, the ambient probe in use answers.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
static_assert(sizeof(Vector3f) == 12, "a managed Vector3 is three floats");
static_assert(sizeof(SphericalHarmonicsL2) == 108, "a managed SphericalHarmonicsL2 is 27 floats");

constexpr const char* kCoefficientCountMessage =
    "Coefficients array must have the same amount of elements as the probe count.";

ScriptingClassPtr SphericalHarmonicsClass()
{
    return FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine.Rendering", "SphericalHarmonicsL2");
}

int32_t LightProbes_get_count(ScriptingObjectPtr self)
{
    return NativeOrRaise<LightProbes>(self).GetProbeCount();
}

int32_t LightProbes_get_cellCount(ScriptingObjectPtr self)
{
    return NativeOrRaise<LightProbes>(self).GetTetrahedronCount();
}

ScriptingArrayPtr LightProbes_get_positions(ScriptingObjectPtr self)
{
    const dynamic_array<Vector3f>& positions = NativeOrRaise<LightProbes>(self).GetData().m_Positions;
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowVector3), positions.data(), int32_t(positions.size()));
}

ScriptingArrayPtr LightProbes_get_bakedProbes(ScriptingObjectPtr self)
{
    const dynamic_array<SphericalHarmonicsL2>& baked = NativeOrRaise<LightProbes>(self).GetBakedCoefficients();
    return NewScriptingArrayFrom(SphericalHarmonicsClass(), baked.data(), int32_t(baked.size()));
}

void LightProbes_set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes)
{
    LightProbes& asset = NativeOrRaise<LightProbes>(self);
    int32_t count = 0;
    const SphericalHarmonicsL2* coefficients = ScriptingArrayElements<SphericalHarmonicsL2>(probes, count);
    if (count != asset.GetProbeCount())
        RaiseArgumentException("%s", kCoefficientCountMessage);
    asset.SetBakedProbes(coefficients, count);
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr renderer,
    SphericalHarmonicsL2* probe)
{
    RaiseArgumentNullIfNull(position, "position");
    RaiseArgumentNullIfNull(probe, "probe");
    LightProbeContext context;
    InitLightProbeContext(context, GetLightmapSettings(), GetRenderSettings());
    const Renderer* hinted = NativeOrNull<Renderer>(renderer);
    const int32_t hint = hinted != nullptr ? hinted->GetRendererData().m_LightProbeHint : -1;
    LightProbeSample sample;
    InterpolateLightProbes(context, *position, hint, sample);
    if (sample.m_TetrahedronIndex < 0)
        *probe = context.m_AmbientProbe;
    else
        GetInterpolatedLightProbeSH(context, sample, probe->m_Coefficients);
}
} // namespace

#include "LightProbesBindings.gen.h"
