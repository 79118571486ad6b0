// The internal calls of the managed RenderSettings class, over the active scene's render settings:
// every setter stores through the settings' own operation, which re-applies what the value
// touches (the fog, the ambient light and probe, the default reflection, halos and flares) or
// runs the consistency check, and skips an unchanged reflection intensity or an ambient probe
// within 0.00001 of the stored one. Ambient light and ambient sky colour are one field. Static
// calls without a receiver; while no scene's render settings exist the getters read zero, false or
// null and the setters change nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// Reads `read` of the settings, or `absent` while there are none.
template<class Value, class Read>
Value RenderSettingsRead(Read&& read, Value absent)
{
    // The settings are looked up afresh on each call and never kept, so a getter follows whichever
    // settings object GetRenderSettings returns at that moment. The pointer is tested before
    // `read` gets a reference, so the readers need no null test of their own.
    const RenderSettings* settings = GetRenderSettings();
    // Value is deduced from `absent` alone, so the literal at the call site fixes the return type.
    // A float getter must pass 0.0f: with a plain 0, Value would be int and a stored 0.75 would
    // come back as 0.
    return settings != nullptr ? read(*settings) : absent;
}

/// Runs `write` on the settings while there are some.
template<class Write>
void RenderSettingsWrite(Write&& write)
{
    // `write` runs at most once and before this function returns. That is why the setters can
    // capture their parameters by reference, including pointers into the caller's memory;
    // deferring the call would leave those references dangling.
    if (RenderSettings* settings = GetRenderSettings())
        write(*settings);
}

/// Copies a stored colour out (zero while there are no settings).
template<class Read>
void RenderSettingsColorOut(ColorRGBAf* value, Read&& read)
{
    // The pointer is checked before the settings are looked up, so a null argument raises whether
    // or not settings exist. The assignment below relies on the raise not returning.
    RaiseArgumentNullIfNull(value, "value");
    // Both outcomes assign `*value`, so the caller's struct never keeps its earlier contents. The
    // fallback has zero alpha as well, which makes it differ from opaque black.
    const RenderSettings* settings = GetRenderSettings();
    *value = settings != nullptr ? read(*settings) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

ScriptingObjectPtr RenderSettings_GetRenderSettings()
{
    // The pointer goes on untested here, unlike in the object getters further down, which must
    // dereference the settings first. The null result therefore depends on how
    // GetOrCreateManagedWrapper treats a null pointer.
    return GetOrCreateManagedWrapper(GetRenderSettings());
}

void RenderSettings_Reset()
{
    RenderSettingsWrite([](RenderSettings& settings) {
        // Reset has to come first so that ApplyLoadedState works from the reset values. In the
        // opposite order it would act on the values that are about to be replaced.
        settings.Reset();
        settings.ApplyLoadedState(0);
    });
}

// Fog

bool RenderSettings_get_fog()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetFog(); }, false);
}

void RenderSettings_set_fog(bool fog)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFog(fog); });
}

int32_t RenderSettings_get_fogMode()
{
    // The mode crosses as a plain integer. A result of 0 can be a stored 0 or the fallback, and
    // the caller cannot tell the two apart.
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetFogMode(); }, 0);
}

void RenderSettings_set_fogMode(int32_t mode)
{
    // The integer is handed over as given; any limit on its range is up to SetFogMode.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFogMode(mode); });
}

void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetFogColor(); });
}

void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* value)
{
    // This check stands outside the lambda on purpose: inside it, a null colour would raise only
    // while settings exist and would otherwise pass unnoticed.
    RaiseArgumentNullIfNull(value, "value");
    // `*value` is read only when the lambda runs, so the colour is not touched at all while there
    // are no settings.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFogColor(*value); });
}

float RenderSettings_get_fogDensity()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetFogDensity(); }, 0.0f);
}

void RenderSettings_set_fogDensity(float density)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFogDensity(density); });
}

float RenderSettings_get_fogStartDistance()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetLinearFogStart(); }, 0.0f);
}

void RenderSettings_set_fogStartDistance(float start)
{
    // The start is passed on without being compared with the end distance, and the end setter does
    // likewise. A script can therefore move the two in either order as far as this layer is
    // concerned.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetLinearFogStart(start); });
}

float RenderSettings_get_fogEndDistance()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetLinearFogEnd(); }, 0.0f);
}

void RenderSettings_set_fogEndDistance(float end)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetLinearFogEnd(end); });
}

// Ambient light

int32_t RenderSettings_get_ambientMode()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetAmbientMode(); }, 0);
}

void RenderSettings_set_ambientMode(int32_t mode)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientMode(mode); });
}

// The flat ambient light is the sky colour: both names read and write the one field.
void RenderSettings_INTERNAL_get_ambientLight(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetAmbientSkyColor(); });
}

void RenderSettings_INTERNAL_set_ambientLight(const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // Because the field is shared, a script that writes ambientLight and then ambientSkyColor
    // keeps only the second colour, and ambientLight then reads back that second colour.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientSkyColor(*value); });
}

void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetAmbientSkyColor(); });
}

void RenderSettings_INTERNAL_set_ambientSkyColor(const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientSkyColor(*value); });
}

void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetAmbientEquatorColor(); });
}

void RenderSettings_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientEquatorColor(*value); });
}

void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetAmbientGroundColor(); });
}

void RenderSettings_INTERNAL_set_ambientGroundColor(const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientGroundColor(*value); });
}

float RenderSettings_get_ambientIntensity()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetAmbientIntensity(); }, 0.0f);
}

void RenderSettings_set_ambientIntensity(float intensity)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientIntensity(intensity); });
}

void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const RenderSettings* settings = GetRenderSettings();
    // The colour helper handles only ColorRGBAf, so the probe has its own branch. SetZero clears
    // the caller's probe in place, which keeps the rule that the output is written in both cases.
    if (settings != nullptr)
        *value = settings->GetAmbientProbe();
    else
        value->SetZero();
}

void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The tolerance is measured against the stored probe, not the last one passed in. If one
    // coefficient rises by 0.000004 per call, the first two calls (0.000004, 0.000008) are skipped
    // and the getter still returns the old probe; the third, at 0.000012, is stored.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetAmbientProbe(*value); });
}

void RenderSettings_INTERNAL_get_subtractiveShadowColor(ColorRGBAf* value)
{
    RenderSettingsColorOut(value, [](const RenderSettings& settings) { return settings.GetSubtractiveShadowColor(); });
}

void RenderSettings_INTERNAL_set_subtractiveShadowColor(const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetSubtractiveShadowColor(*value); });
}

// Reflections

float RenderSettings_get_reflectionIntensity()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetReflectionIntensity(); }, 0.0f);
}

void RenderSettings_set_reflectionIntensity(float intensity)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetReflectionIntensity(intensity); });
}

int32_t RenderSettings_get_reflectionBounces()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetReflectionBounces(); }, 0);
}

void RenderSettings_set_reflectionBounces(int32_t bounces)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetReflectionBounces(bounces); });
}

int32_t RenderSettings_get_defaultReflectionMode()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetDefaultReflectionMode(); }, 0);
}

void RenderSettings_set_defaultReflectionMode(int32_t mode)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetDefaultReflectionMode(mode); });
}

int32_t RenderSettings_get_defaultReflectionResolution()
{
    // The fallback is 0, so a caller that divides by the resolution or sizes a buffer from it has
    // to allow for zero.
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetDefaultReflectionResolution(); }, 0);
}

void RenderSettings_set_defaultReflectionResolution(int32_t resolution)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetDefaultReflectionResolution(resolution); });
}

ScriptingObjectPtr RenderSettings_get_customReflection()
{
    const RenderSettings* settings = GetRenderSettings();
    // The settings must be tested before GetCustomReflection is called on them, and the null arm
    // needs no wrapper lookup.
    return settings != nullptr ? GetOrCreateManagedWrapper(settings->GetCustomReflection()) : nullptr;
}

void RenderSettings_set_customReflection(ScriptingObjectPtr cubemap)
{
    // NativeOrNull is used instead of the raising form, so a null reference reaches
    // SetCustomReflection as a null texture. The wrapper is resolved as a Texture, and this
    // function makes no cubemap test of its own.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetCustomReflection(NativeOrNull<Texture>(cubemap)); });
}

// Halos and flares

float RenderSettings_get_haloStrength()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetHaloStrength(); }, 0.0f);
}

void RenderSettings_set_haloStrength(float strength)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetHaloStrength(strength); });
}

float RenderSettings_get_flareStrength()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetFlareStrength(); }, 0.0f);
}

void RenderSettings_set_flareStrength(float strength)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFlareStrength(strength); });
}

float RenderSettings_get_flareFadeSpeed()
{
    return RenderSettingsRead([](const RenderSettings& settings) { return settings.GetFlareFadeSpeed(); }, 0.0f);
}

void RenderSettings_set_flareFadeSpeed(float speed)
{
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetFlareFadeSpeed(speed); });
}

// Skybox and sun

ScriptingObjectPtr RenderSettings_get_skybox()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? GetOrCreateManagedWrapper(settings->GetSkyboxMaterial()) : nullptr;
}

void RenderSettings_set_skybox(ScriptingObjectPtr material)
{
    // The wrapper is resolved inside the lambda, so without settings the argument is not even
    // looked at. A null material is passed on as null and does not raise.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetSkybox(NativeOrNull<Material>(material)); });
}

ScriptingObjectPtr RenderSettings_get_sun()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? GetOrCreateManagedWrapper(settings->GetSun()) : nullptr;
}

void RenderSettings_set_sun(ScriptingObjectPtr light)
{
    // The sun is passed on as a plain Object, so nothing at this level depends on the light type.
    // A null reference goes through as null, as with the skybox.
    RenderSettingsWrite([&](RenderSettings& settings) { settings.SetSun(NativeOrNull<Object>(light)); });
}
} // namespace

#include "RenderSettingsBindings.gen.h"
