/*
 * Puts a light record on each flagged particle and offers those records to camera views. In each
 * step RefreshTemplate fixes which light is imitated, then Place recycles the earlier records and
 * fills one per flagged particle; Cull may then run for several views and light types. A record
 * moves between the placed, held and free lists, and its reference count decides where it goes: a
 * count of one means no view uses it, so it may be rewritten. Place writes records only after that
 * check, which keeps a view's lights unchanged while it still draws them.
 */
#include "Runtime/Particles/Lights/ParticleLightInstances.h"

#include <cmath>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
/// The per-particle draws of the range and intensity curves.
constexpr uint32_t kParticleLightRangeRandom = 2862651434u;
// Differs from the range constant so that one particle seed gives the two curves separate draws.
constexpr uint32_t kParticleLightIntensityRandom = 1532700938u;
/// Below this an instance lights nothing and is not handed to a view.
constexpr float kParticleLightNegligible = 0.000001f;

/// The template's settings an instance follows every step; its count, owner, matrices, colour,
/// intensity, range and falloff table stay its own.
void CopyParticleLightTemplateSettings(SharedLightData& to, const SharedLightData& from)
{
    // Because the type is copied too, a reused instance can turn from point to spot without being
    // created again.
    to.m_Type = from.m_Type;
    to.m_CullingMask = from.m_CullingMask;
    to.m_SpotAngle = from.m_SpotAngle;
    to.m_AreaSize = from.m_AreaSize;
    to.m_CookieSize = from.m_CookieSize;
    to.m_RenderMode = from.m_RenderMode;
    to.m_BakingOutput = from.m_BakingOutput;
    to.m_Lightmapping = from.m_Lightmapping;
    to.hasCookie = from.hasCookie;
    to.m_DrawHalo = from.m_DrawHalo;
    to.m_Cookie = from.m_Cookie;
    to.cookieTextureID = from.cookieTextureID;
    to.cookieDimension = from.cookieDimension;
    to.cookieVRUsage = from.cookieVRUsage;
    to.cookieTexelSize = from.cookieTexelSize;
    to.cookieWidth = from.cookieWidth;
    to.cookieHeight = from.cookieHeight;
    to.cookieHDRDecodeValues = from.cookieHDRDecodeValues;
    to.m_ColorTemperature = from.m_ColorTemperature;
    to.m_UseColorTemperature = from.m_UseColorTemperature;
    to.m_Shadows = from.m_Shadows;
    to.m_BounceIntensity = from.m_BounceIntensity;
    for (int32_t i = 0; i < kLightFalloffSampleCount; ++i)
        to.falloff.samples[i] = from.falloff.samples[i];
}

float ParticleLightSize(const ParticleSystemParticles& p, size_t i, bool cubeRoot)
{
    // Sizes 1, 2 and 4 give 2 by cube root, and about 1.414 by square root, which leaves z out.
    // Without 3D sizes only x is read.
    const ParticleFloat3Arrays& size = p.UsesCurrentSize() ? p.currentSize : p.size;
    if (!p.UsesSize3D())
        return size.x[i];
    if (cubeRoot)
        return std::pow(size.x[i] * size.y[i] * size.z[i], 0.33333334f);
    return std::sqrt(size.x[i] * size.y[i]);
}
} // namespace

void ParticleLightInstances::RefreshTemplate(SharedLightData* light, int32_t lightInstanceID, bool cubeRootSizes)
{
    // The caller must hold its own reference to `light`: if the same record comes in again, the
    // old reference is dropped before the new one is taken.
    if (m_Template != nullptr)
    {
        m_Template->Release();
        m_Template = nullptr;
    }
    m_CubeRootSizes = cubeRootSizes;
    // Returns before the ID comparison, so instances outlive a step without a template and serve
    // again if the same light comes back.
    if (light == nullptr)
        return;
    light->AddReference();
    m_Template = light;
    // Compares the light's ID, not the record's address: a new record of the same light keeps the
    // instances.
    if (lightInstanceID != m_TemplateInstanceID)
    {
        // Instances of another light carry settings the new one does not have: start afresh.
        for (SharedLightData* instance : m_Placed)
            instance->Release();
        for (SharedLightData* instance : m_Held)
            instance->Release();
        // Entries before the head were already handed out and are owned by the other lists.
        // Releasing them here would drop their reference twice.
        for (size_t i = m_FreeHead; i < m_Free.size(); ++i)
            m_Free[i]->Release();
        m_Placed.resize_uninitialized(0);
        m_Held.resize_uninitialized(0);
        m_Free.resize_uninitialized(0);
        m_FreeHead = 0;
        m_TemplateInstanceID = lightInstanceID;
    }
}

void ParticleLightInstances::Recycle()
{
    // The taken front of the free list is given back to its storage first, so that returning
    // instances never grows it past the most the system ever had.
    if (m_FreeHead != 0)
    {
        const size_t left = m_Free.size() - m_FreeHead;
        // Copying forwards is fine because the source lies ahead of the target. With five entries
        // and the head at 3, entries 3 and 4 move to 0 and 1.
        for (size_t i = 0; i < left; ++i)
            m_Free[i] = m_Free[m_FreeHead + i];
        m_Free.resize_uninitialized(left);
        m_FreeHead = 0;
    }
    // An instance a view still holds sits where its particle was a step ago: it waits aside,
    // never handed to a view again, until the view lets go.
    size_t kept = 0;
    for (SharedLightData* instance : m_Held)
    {
        // A count of 1 is the system's own reference. Views can only let go while this runs, so a
        // count read too early merely keeps the instance aside one step longer.
        if (instance->GetReferenceCount() == 1)
            m_Free.push_back(instance);
        else
            m_Held[kept++] = instance;
    }
    m_Held.resize_uninitialized(kept);
    for (SharedLightData* instance : m_Placed)
    {
        // If a view took three of eight placed instances, five go to the free list and three to
        // the held list.
        if (instance->GetReferenceCount() == 1)
            m_Free.push_back(instance);
        else
            m_Held.push_back(instance);
    }
    m_Placed.resize_uninitialized(0);
}

SharedLightData* ParticleLightInstances::TakeInstance()
{
    if (m_FreeHead < m_Free.size())
    {
        SharedLightData* instance = m_Free[m_FreeHead++];
        if (m_FreeHead == m_Free.size())
        {
            // The last entry was taken, so the list restarts at the front and the next Recycle has
            // nothing to shift.
            m_Free.resize_uninitialized(0);
            m_FreeHead = 0;
        }
        return instance;
    }
    SharedLightData* instance = SharedLightData::CreateCopy(*m_Template, kMemParticles);
    // Given once at creation. The ID stays with the instance through reuse, as the settings copy
    // leaves it alone.
    if (instance != nullptr)
        instance->ownerInstanceID = NextRuntimeInstanceID();
    return instance;
}

void ParticleLightInstances::Place(const LightsModule& settings, const ParticleSystemModules& modules,
    const ParticleSystemReadOnlyState& readOnly, const ParticleSystemState& state, const ParticleSystemParticles& p)
{
    // Comes before the early return: otherwise last step's lights would stay placed and Cull would
    // go on handing them out.
    Recycle();
    if (m_Template == nullptr || !p.UsesLightFlags())
        return;
    const SharedLightData& source = *m_Template;
    const bool world = readOnly.moveWithTransform == kParticleSimulationWorld;
    const Matrix4x4f toWorld = world ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f& scale = state.emitterScale;
    // The range follows the cube root of the scale's volume: (1, 8, 1) gives 2. The absolute value
    // keeps a mirrored scale from producing NaN, and the floor keeps the factor above zero.
    const float s = std::fmax(0.00001f, std::pow(std::fabs(scale.x * scale.y * scale.z), 0.33333334f));
    const bool point = source.m_Type == kLightPoint;
    const float templateRange = source.m_Type == kLightArea ? source.areaRange : source.m_Range;
    const bool needsColor = settings.useParticleColor || settings.alphaAffectsIntensity;
    const size_t count = p.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        if (!p.lightFlags.Test(i))
            continue;
        SharedLightData* instance = TakeInstance();
        // If no instance can be made, placing stops here. Those already placed are complete and
        // stay.
        if (instance == nullptr)
            return;
        m_Placed.push_back(instance);
        SharedLightData& light = *instance;
        CopyParticleLightTemplateSettings(light, source);

        const Vector3f position = toWorld.MultiplyPoint3(Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]));
        if (point)
        {
            light.localToWorld.SetTranslate(position);
        }
        else
        {
            Vector3f direction(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
                p.velocity.z[i] + p.moduleVelocity.z[i]);
            const float length = Magnitude(direction);
            // A particle at rest has no direction to normalize, so the x axis of the simulation
            // space stands in.
            direction = length > 0.00001f ? direction / length : Vector3f(1.0f, 0.0f, 0.0f);
            direction = toWorld.MultiplyVector3(direction);
            Quaternionf rotation;
            // Looking straight up or down is parallel to the y up vector and gives no rotation.
            // The x axis then serves as up.
            if (!LookRotationToQuaternion(direction, Vector3f(0.0f, 1.0f, 0.0f), rotation))
                LookRotationToQuaternion(direction, Vector3f(1.0f, 0.0f, 0.0f), rotation);
            // Built from position and rotation alone, so the emitter's scale does not enter the
            // light's matrix.
            light.localToWorld.SetTR(position, rotation);
        }
        light.localToWorld.InvertAffine(light.worldToLocal);

        ParticleRecord record;
        p.CopyToRecords(&record, 1, i);
        // A start lifetime of 2 with 1 remaining gives 0.5. A zero lifetime reads the curves at
        // their start instead of dividing by zero.
        const float age = record.startLifetime != 0.0f
            ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
        // The draw depends only on the particle's seed and a constant, so it stays the same from
        // step to step and the range does not flicker.
        const float rangeFactor =
            s * settings.rangeCurve.Evaluate(age, GetParticleRandomValue(record.randomSeed, kParticleLightRangeRandom));
        const float intensityFactor =
            settings.intensityCurve.Evaluate(age, GetParticleRandomValue(record.randomSeed, kParticleLightIntensityRandom));

        // Colour and intensity start from the template every step, so nothing from an instance's
        // previous use builds up.
        light.m_Color = source.m_Color;
        light.m_Intensity = intensityFactor * source.m_Intensity;
        if (needsColor)
        {
            // Red is in the lowest byte: 0x663300FF unpacks to (255, 0, 51, 102).
            ColorRGBA32 c(uint8_t(record.color), uint8_t(record.color >> 8), uint8_t(record.color >> 16), uint8_t(record.color >> 24));
            // The speed module works on the colour the first module leaves behind, so the order
            // matters.
            if (modules.color.GetEnabled())
                modules.color.ApplyCurrentColor(record, c);
            if (modules.colorBySpeed.GetEnabled())
                modules.colorBySpeed.ApplyCurrentColor(record, c);
            if (settings.useParticleColor)
                light.m_Color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            if (settings.alphaAffectsIntensity)
                light.m_Intensity *= c.a / 255.0f;
        }
        const float range = settings.sizeAffectsRange ? ParticleLightSize(p, i, m_CubeRootSizes) * templateRange * rangeFactor
                                                       : rangeFactor * templateRange;
        if (light.m_Type == kLightArea)
            light.areaRange = range;
        else
            light.m_Range = range;
        // Derived here, while the system holds the only reference: views share the instance from
        // their culling on and only read it.
        light.PrecalcDerivedValues();
    }
}

int32_t ParticleLightInstances::Cull(int32_t maxLights, int32_t lightType, const LightCullingCamera& camera,
    const CullingParameters& parameters, CullResults& results)
{
    // Asks the template once for the whole list instead of each instance.
    if (m_Template == nullptr || m_Template->m_Type != lightType || !IsLightActiveForCamera(*m_Template, camera.m_CullingMask))
        return 0;
    int32_t added = 0;
    for (SharedLightData* instance : m_Placed)
    {
        SharedLightData& light = *instance;
        const float range = light.m_Type == kLightArea ? light.areaRange : light.m_Range;
        // Negative results of the curves are dropped here too.
        if (range < kParticleLightNegligible || light.m_Intensity < kParticleLightNegligible)
            continue;
        CulledLight culled;
        // Rejected lights do not count towards `maxLights`, which limits what the view really
        // receives.
        if (!CullLightForCamera(camera, parameters, light, culled))
            continue;
        AppendVisibleLight(camera, light, culled, results);
        // 0 never equals a count after an addition: no limit.
        if (++added == maxLights)
            break;
    }
    return added;
}

void ParticleLightInstances::Release()
{
    // Pointers and lists are emptied as well, so the destructor can run after an explicit call
    // without releasing anything twice.
    if (m_Template != nullptr)
    {
        m_Template->Release();
        m_Template = nullptr;
    }
    for (SharedLightData* instance : m_Placed)
        instance->Release();
    for (SharedLightData* instance : m_Held)
        instance->Release();
    for (size_t i = m_FreeHead; i < m_Free.size(); ++i)
        m_Free[i]->Release();
    m_Placed.clear();
    m_Held.clear();
    m_Free.clear();
    m_FreeHead = 0;
    m_TemplateInstanceID = 0;
}
