/*
 * Connects animation curves to a light's settings through a table of getter and setter pairs,
 * looked up by property path. Registration builds the table once from a static list and hands it
 * to the animation module; the functions take a target object and exchange plain floats, so
 * switches travel as 0 or 1. Getters read the light's current record even when it is shared, while
 * setters call a Light method or make the record unique before writing. The table pointer is the
 * one piece of state kept here: null until registration succeeds, and null again after clean-up.
 */
#include "Runtime/Rendering/Lighting/Lights/LightAnimatedProperties.h"

#include <algorithm>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Owned here from registration to clean-up. Being non-null also marks the binding as registered,
// which both functions test.
AnimatableFloatProperties* s_LightAnimatedProperties = nullptr;

// The table is registered for the Light class alone, so every target is a light.
Light& AnimatedLight(Object& target)
{
    return static_cast<Light&>(target);
}

// A boolean curve's value: set away from zero.
bool AnimatedLightFlag(float value)
{
    // The small band around zero absorbs rounding in interpolated curves: 0.5 and -1 switch the
    // setting on, while 0.0005 and exactly 0.001 leave it off.
    return value > 0.001f || value < -0.001f;
}

// Returns a reference so that the getter and the setter share one channel mapping. Any index other
// than 0, 1 or 2 selects alpha.
float& AnimatedLightColorChannel(ColorRGBAf& color, int channel)
{
    switch (channel)
    {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        default: return color.a;
    }
}

template<int Channel>
float GetAnimatedLightColor(Object& target)
{
    // Works on a copy because the helper needs a mutable colour and the record may be shared with
    // a frame in flight.
    ColorRGBAf color = AnimatedLight(target).GetLightData().m_Color;
    return AnimatedLightColorChannel(color, Channel);
}

template<int Channel>
void SetAnimatedLightColor(Object& target, float value)
{
    Light& light = AnimatedLight(target);
    // Each channel has its own curve, so the other three must be carried over from the current
    // colour. With (1, 0.5, 0.25, 1) and 0.8 arriving for channel 1, SetColor receives (1, 0.8,
    // 0.25, 1).
    ColorRGBAf color = light.GetLightData().m_Color;
    AnimatedLightColorChannel(color, Channel) = value;
    light.SetColor(color);
}

float GetAnimatedLightCookieSize(Object& target) { return AnimatedLight(target).GetLightData().m_CookieSize; }
void SetAnimatedLightCookieSize(Object& target, float value) { AnimatedLight(target).SetCookieSize(value); }

float GetAnimatedLightDrawHalo(Object& target) { return AnimatedLight(target).GetLightData().m_DrawHalo != 0 ? 1.0f : 0.0f; }
void SetAnimatedLightDrawHalo(Object& target, float value) { AnimatedLight(target).SetDrawHalo(AnimatedLightFlag(value)); }

float GetAnimatedLightIntensity(Object& target) { return AnimatedLight(target).GetLightData().m_Intensity; }
// A curve that dips to -0.5 reads back as 0, because SetIntensity stores 0 for negative values.
void SetAnimatedLightIntensity(Object& target, float value) { AnimatedLight(target).SetIntensity(value); }

float GetAnimatedLightRange(Object& target) { return AnimatedLight(target).GetRange(); }
void SetAnimatedLightRange(Object& target, float value) { AnimatedLight(target).SetRange(value); }

// Shadow settings are stored as they come: the shadow code reads them when it next renders.
float GetAnimatedLightShadowStrength(Object& target) { return AnimatedLight(target).GetLightData().m_Shadows.m_Strength; }
void SetAnimatedLightShadowStrength(Object& target, float value)
{
    // The unique record is fetched for each write and not kept, since a reader may share it again
    // before the next one.
    AnimatedLight(target).EnsureUniqueLightData().m_Shadows.m_Strength = value;
}
float GetAnimatedLightShadowBias(Object& target) { return AnimatedLight(target).GetLightData().m_Shadows.m_Bias; }
void SetAnimatedLightShadowBias(Object& target, float value)
{
    AnimatedLight(target).EnsureUniqueLightData().m_Shadows.m_Bias = value;
}
float GetAnimatedLightNormalBias(Object& target) { return AnimatedLight(target).GetLightData().m_Shadows.m_NormalBias; }
void SetAnimatedLightNormalBias(Object& target, float value)
{
    AnimatedLight(target).EnsureUniqueLightData().m_Shadows.m_NormalBias = value;
}
float GetAnimatedLightNearPlane(Object& target) { return AnimatedLight(target).GetLightData().m_Shadows.m_NearPlane; }
void SetAnimatedLightNearPlane(Object& target, float value)
{
    AnimatedLight(target).EnsureUniqueLightData().m_Shadows.m_NearPlane = value;
}

float GetAnimatedLightSpotAngle(Object& target) { return AnimatedLight(target).GetLightData().m_SpotAngle; }
// The value read back can differ from the curve's, as SetSpotAngle lets the record's checks clamp
// what was stored.
void SetAnimatedLightSpotAngle(Object& target, float value) { AnimatedLight(target).SetSpotAngle(value); }

// The switch and the temperature are two curves: a boolean curve on the temperature itself would
// write 0 or 1 kelvin.
float GetAnimatedLightUseTemperature(Object& target)
{
    return AnimatedLight(target).GetLightData().m_UseColorTemperature != 0 ? 1.0f : 0.0f;
}
void SetAnimatedLightUseTemperature(Object& target, float value)
{
    Light& light = AnimatedLight(target);
    // Written straight into the record, so OnSettingChanged has to follow; without it the derived
    // values would still reflect the old switch.
    light.EnsureUniqueLightData().m_UseColorTemperature = AnimatedLightFlag(value) ? 1 : 0;
    light.OnSettingChanged();
}
float GetAnimatedLightTemperature(Object& target) { return AnimatedLight(target).GetLightData().m_ColorTemperature; }
void SetAnimatedLightTemperature(Object& target, float value)
{
    Light& light = AnimatedLight(target);
    // The temperature is stored even while the switch is off, so the two curves may be applied in
    // either order and end in the same stored settings.
    light.EnsureUniqueLightData().m_ColorTemperature = value;
    light.OnSettingChanged();
}

// One row of the static list. The boolean mark decides the parameter type given to the module; the
// accessors exchange floats either way.
struct LightAnimatedEntry
{
    const char* path;
    bool isBoolean;
    AnimatableFloatProperties::Getter getter;
    AnimatableFloatProperties::Setter setter;
};

// A new animated setting needs a row here and an accessor pair above. The shadow paths join the
// names Light::Transfer stores, such as m_Shadows and m_Strength, so renaming a path breaks clips
// that refer to it.
const LightAnimatedEntry kLightAnimatedEntries[] = {
    {"m_Color.r", false, &GetAnimatedLightColor<0>, &SetAnimatedLightColor<0>},
    {"m_Color.g", false, &GetAnimatedLightColor<1>, &SetAnimatedLightColor<1>},
    {"m_Color.b", false, &GetAnimatedLightColor<2>, &SetAnimatedLightColor<2>},
    {"m_Color.a", false, &GetAnimatedLightColor<3>, &SetAnimatedLightColor<3>},
    {"m_CookieSize", false, &GetAnimatedLightCookieSize, &SetAnimatedLightCookieSize},
    {"m_DrawHalo", true, &GetAnimatedLightDrawHalo, &SetAnimatedLightDrawHalo},
    {"m_Intensity", false, &GetAnimatedLightIntensity, &SetAnimatedLightIntensity},
    {"m_Range", false, &GetAnimatedLightRange, &SetAnimatedLightRange},
    {"m_Shadows.m_Strength", false, &GetAnimatedLightShadowStrength, &SetAnimatedLightShadowStrength},
    {"m_Shadows.m_Bias", false, &GetAnimatedLightShadowBias, &SetAnimatedLightShadowBias},
    {"m_Shadows.m_NormalBias", false, &GetAnimatedLightNormalBias, &SetAnimatedLightNormalBias},
    {"m_Shadows.m_NearPlane", false, &GetAnimatedLightNearPlane, &SetAnimatedLightNearPlane},
    {"m_SpotAngle", false, &GetAnimatedLightSpotAngle, &SetAnimatedLightSpotAngle},
    {"m_UseColorTemperature", true, &GetAnimatedLightUseTemperature, &SetAnimatedLightUseTemperature},
    {"m_ColorTemperature", false, &GetAnimatedLightTemperature, &SetAnimatedLightTemperature},
};
// Stops the build when added rows would exceed the table's capacity, rather than leaving it to
// show at registration.
static_assert(std::size(kLightAnimatedEntries) <= AnimatableFloatProperties::kMaxProperties,
    "the light's table fits one animatable-property table");
} // namespace

void RegisterLightAnimatedProperties()
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    // A repeated call keeps the existing table; making another would lose the pointer that
    // clean-up needs to free the first.
    if (!animation.IsModulePresent() || s_LightAnimatedProperties != nullptr)
        return;
    AnimatableFloatProperties* table = CreateAnimatableFloatProperties();
    if (table == nullptr)
        return;
    for (const LightAnimatedEntry& entry : kLightAnimatedEntries)
        RegisterAnimatableFloatProperty(*table, entry.path,
            MessageParameterType(entry.isBoolean ? kBoolParameterID : kFloatParameterID), entry.getter, entry.setter);
    // Set only once every row has been added, so GetLightAnimatedProperties never returns a
    // half-filled table.
    s_LightAnimatedProperties = table;
    animation.RegisterCustomFloatPropertyBinding(*Light::GetClassTypeRecord(), kLightAnimationBinding, table);
}

void CleanupLightAnimatedProperties()
{
    if (s_LightAnimatedProperties == nullptr)
        return;
    // The module must stop consulting the kind before the table goes.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*Light::GetClassTypeRecord(),
        kLightAnimationBinding);
    DestroyAnimatableFloatProperties(s_LightAnimatedProperties);
    // Clearing the pointer makes a second clean-up harmless and lets a later registration build a
    // new table.
    s_LightAnimatedProperties = nullptr;
}

const AnimatableFloatProperties* GetLightAnimatedProperties()
{
    return s_LightAnimatedProperties;
}
