/*
 * Keeps the settings that decide where particles are born and which way they leave, and makes them
 * loadable, animatable and measurable as bounds. Reset writes the defaults, Transfer moves the
 * settings to and from stored data and converts older layouts, and CheckConsistency brings loaded
 * values into range. During play, OnPlay seeds the random stream and zeroes the loop positions,
 * which UpdateSpeedPositions then advances step by step. ExpandBounds derives a box from the same
 * settings. The animation functions address settings by a number whose meaning the name table,
 * ShapeFloatMember and the two switches must share.
 */
#include "Runtime/Particles/Modules/ShapeModule.h"

#include <cmath>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// Needs low <= high. With the range 0 to 17, a value of 20 becomes 17 and -3 becomes 0.
int32_t ClampIndex(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

void ParticleMultiModeParameter::Reset(float defaultValue)
{
    value = defaultValue;
    mode = 0;
    spread = 0.0f;
    // A constant speed of 1, so a looping mode moves on by exactly the elapsed time until another
    // speed is set.
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

template<class TransferFunction>
void ParticleMultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
}

ShapeModule::ShapeModule() : ParticleSystemModule(kParticleModuleShape)
{
    // Reset also runs the seeding and the notification, so a new module and a reset one end in the
    // same state.
    Reset();
}

void ShapeModule::Reset()
{
    // This module starts switched on, since a system without a shape would emit from a single
    // point.
    SetEnabled(true);
    type = kShapeCone;
    angle = 25.0f;
    length = 5.0f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    position = Vector3f(0.0f, 0.0f, 0.0f);
    rotation = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    mesh = 0;
    meshRenderer = 0;
    skinnedMeshRenderer = 0;
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    useMeshMaterialIndex = false;
    useMeshColors = true;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    radius.Reset(1.0f);
    arc.Reset(360.0f);
    // A fixed seed makes the draws repeatable even before OnPlay supplies the system's own seed.
    SeedRandom4(random, 0);
    for (float& value : runningValues)
        value = 0.0f;
    // The mesh references above are now 0, so the tables sampled from the former mesh must go as
    // well.
    meshSource.Clear();
    // Comes last, so that whatever reacts to the reset finds all the defaults in place.
    NotifyReset();
}

void ShapeModule::OnPlay(uint32_t seed)
{
    // The same seed replays the same sequence of draws. The previous positions are zeroed with the
    // current ones, so the first step after a start doesn't span a leftover stretch of the last
    // run.
    SeedRandom4(random, seed);
    for (float& value : runningValues)
        value = 0.0f;
}

void ShapeModule::UpdateSpeedPositions(float t, float deltaTime)
{
    // The upper value of a random speed (the upper constant, the upper curve): the loop moves the
    // same way for every particle.
    const auto speedAt = [t](const MinMaxCurve& speed) {
        const int16_t mode = speed.GetMode();
        const MinMaxCurveObject* upper = speed.GetMaxCurve();
        // A missing upper curve is treated like a constant, which also keeps the line below from
        // following a null pointer.
        if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveTwoScalars || upper == nullptr)
            return speed.GetScalar();
        // Only the unoptimised curve is multiplied by the scalar here; the optimised form is used
        // as evaluated. The optimised flag must therefore be current whenever the scalar changes,
        // which is why SetAnimatedProperty refreshes it.
        return speed.IsOptimized() ? upper->optimized.Evaluate(t) : upper->curve.EvaluateWithoutCache(t) * speed.GetScalar();
    };
    // The old position has to be saved before the advance, because the pair describes the stretch
    // covered in this step. From 0.4, a speed of 2 over 0.1 leaves 0.4 as the previous position
    // and 0.6 as the current one.
    runningValues[kRadiusPrevPosition] = runningValues[kRadiusPosition];
    runningValues[kRadiusPosition] += speedAt(radius.speed) * deltaTime;
    runningValues[kArcPrevPosition] = runningValues[kArcPosition];
    runningValues[kArcPosition] += speedAt(arc.speed) * deltaTime;
}

void ShapeModule::CheckConsistency()
{
    // This limits the number but doesn't replace the obsolete types: a 3 stays 3, and ExpandBounds
    // has to cope with it.
    type = ClampIndex(type, 0, kLastShapeType);
    placementMode = ClampIndex(placementMode, 0, 2);
    angle = ClampToRange(angle, 0.0f, 90.0f);
    // The radius has a floor but no ceiling, and the floor is above zero, so the shape never
    // shrinks to a point through this value.
    radius.value = AtLeast(radius.value, 0.01f);
    radius.spread = ClampToRange(radius.spread, 0.0f, 1.0f);
    radiusThickness = ClampToRange(radiusThickness, 0.0f, 1.0f);
    boxThickness.x = ClampToRange(boxThickness.x, 0.0f, 1.0f);
    boxThickness.y = ClampToRange(boxThickness.y, 0.0f, 1.0f);
    boxThickness.z = ClampToRange(boxThickness.z, 0.0f, 1.0f);
    length = AtLeast(length, 0.0f);
    arc.value = ClampToRange(arc.value, 0.0f, 360.0f);
    arc.spread = ClampToRange(arc.spread, 0.0f, 1.0f);
    donutRadius = AtLeast(donutRadius, 0.01f);
    randomDirectionAmount = ClampToRange(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampToRange(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = AtLeast(randomPositionAmount, 0.0f);
    scale.x = AtLeast(scale.x, 0.0f);
    scale.y = AtLeast(scale.y, 0.0f);
    scale.z = AtLeast(scale.z, 0.0f);
}

void ShapeModule::ExpandBounds(MinMaxAABB& box, const Vector3f& emitterScale, float nearDistance, float farDistance) const
{
    const float r = radius.value;
    // Degrees to radians: the default 25 gives about 0.436, whose sine, about 0.423, is the
    // sideways part of a unit direction on the cone's rim.
    const float angleRadians = angle / 360.0f * 2.0f * 3.14159265358979f;
    const float spread = std::sin(angleRadians);
    switch (type)
    {
        case kShapeSphere: box = MinMaxAABB(Vector3f(-r, -r, -r), Vector3f(r, r, r)); break;
        case kShapeHemisphere: box = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, r)); break;
        // The plain cone emits from its base disc, so the start box is flat; its height comes from
        // the travel distances further down.
        case kShapeCone: box = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, 0.0f)); break;
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge: box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)); break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        {
            // The zero box while no mesh resolves.
            const AABB& bounds = meshSource.GetLocalBounds();
            box = MinMaxAABB(bounds.GetMin(), bounds.GetMax());
            break;
        }
        case kShapeConeVolume:
        {
            // The half-width at the far end of the volume. With angle 25, length 5 and radius 1 it
            // is 0.423 * 5 + 1, about 3.11, and the top lies at 0.906 * 5, about 4.53.
            const float h = spread * length + r;
            box = MinMaxAABB(Vector3f(-h, -h, 0.0f), Vector3f(h, h, std::cos(angleRadians) * length));
            break;
        }
        case kShapeCircle: box = MinMaxAABB(Vector3f(-r, -r, -0.1f), Vector3f(r, r, 0.1f)); break;
        case kShapeLine: box = MinMaxAABB(Vector3f(-r, -0.1f, -0.1f), Vector3f(r, 0.1f, 0.1f)); break;
        case kShapeDonut:
        {
            // The tube's radius adds to the ring's in the plane, while the height is the tube's
            // alone: radius 1 and tube 0.2 reach 1.2 sideways and 0.2 up and down.
            const float outer = r + donutRadius;
            box = MinMaxAABB(Vector3f(-outer, -outer, -donutRadius), Vector3f(outer, outer, donutRadius));
            break;
        }
        // No extent is written for the obsolete types, so the box still holds what the caller
        // passed in.
        default: break;
    }
    // Scaling comes before the widening, so the travel distances added below are not multiplied by
    // either scale.
    box.m_Min = Scale(Scale(box.m_Min, scale), emitterScale);
    box.m_Max = Scale(Scale(box.m_Max, scale), emitterScale);

    // Stops the obsolete odd types such as 7 before the widening. The box type is 5, odd but in
    // use, so it needs its own exception; 13, 15 and 17 pass because the parity test applies only
    // below 12.
    if (type > kLastShapeType || (type < kShapeLine && (type % 2) == 1 && type != kShapeBox))
        return;
    // The lowest and highest component a unit emission direction can have on each axis. The
    // sphere, circle, donut and mesh shapes keep this full range, and the branches below narrow it
    // for the others.
    Vector3f lowest(-1.0f, -1.0f, -1.0f);
    Vector3f highest(1.0f, 1.0f, 1.0f);
    const Vector3f coneLowest(-spread, -spread, 0.0f);
    const Vector3f coneHighest(spread, spread, 1.0f);
    if (randomDirectionAmount > 0.0f)
    {
        // A random direction reaches every way, except from the cone, which tilts its own disc.
        if (type == kShapeCone)
        {
            lowest = coneLowest;
            highest = coneHighest;
        }
        // The sign would spoil the widening here: a far distance of -3 turns the lowest bound of
        // -1 into +3, and Min would then ignore it.
        nearDistance = std::fabs(nearDistance);
        farDistance = std::fabs(farDistance);
    }
    else if (type == kShapeHemisphere)
        lowest.z = 0.0f;
    else if (type == kShapeCone || type == kShapeConeVolume)
    {
        lowest = coneLowest;
        highest = coneHighest;
    }
    else if (type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge)
    {
        // Without random directions, the box types emit along +Z alone, so the box grows on that
        // side only.
        lowest = Vector3f(0.0f, 0.0f, 0.0f);
        highest = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kShapeLine)
    {
        lowest = Vector3f(0.0f, 0.0f, 0.0f);
        highest = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // The old box takes part in Min and Max, so the start positions stay inside. An unscaled box
    // shape with a far distance of 10 reaches z = 0.5 + 10 = 10.5 and keeps -0.5 as its lower end.
    box.m_Min = Min(box.m_Min, box.m_Min + lowest * farDistance);
    box.m_Max = Max(box.m_Max, box.m_Max + highest * farDistance);
    // The particles that fly the shortest distance (a negative start speed flies backwards).
    const Vector3f nearLow = lowest * nearDistance;
    // A negative distance swaps the lower and the higher product, so both are tested against both
    // ends. For the box shape and a near distance of -2, the high product has z = -2 and must
    // extend the minimum.
    const Vector3f nearHigh = highest * nearDistance;
    box.m_Min = Min(box.m_Min, Min(nearLow, nearHigh));
    box.m_Max = Max(box.m_Max, Max(nearLow, nearHigh));
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // The version tests further down depend on this number; a change to the stored layout needs a
    // new one and a branch for the data before it.
    transfer.SetVersion(5);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxThickness, "boxThickness");
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(rotation, "m_Rotation");
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    TransferParticleReference<MeshReferenceNames>(transfer, mesh, "m_Mesh");
    TransferParticleReference<MeshRendererReferenceNames>(transfer, meshRenderer, "m_MeshRenderer");
    TransferParticleReference<SkinnedMeshRendererReferenceNames>(transfer, skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    // The flags before this are single bytes, so the stream is padded before the floats that
    // follow.
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    // The older layouts are handled in the type-checked read only. The other kinds of transfer
    // compile just the current layout, where radius and arc come last.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // The fields to look for depend on the type, so the type must have been transferred before
        // this point.
        if (transfer.IsVersionAtMost(4))
        {
            // The box kept its size, the mesh one uniform scale, before the shape had a scale.
            if (type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge)
            {
                transfer.Transfer(scale.x, "boxX");
                transfer.Transfer(scale.y, "boxY");
                transfer.Transfer(scale.z, "boxZ");
            }
            else if (type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
            {
                // One factor becomes three equal ones: a stored mesh scale of 2 gives (2, 2, 2).
                transfer.Transfer(scale.x, "m_MeshScale");
                scale.y = scale.z = scale.x;
            }
            // The surface-only types became their volumes with no thickness.
            const int32_t volume = type == 1 ? 0 : (type == 3 ? 2 : (type == 7 ? 4 : (type == 9 ? 8 : (type == 11 ? 10 : -1))));
            if (volume >= 0)
            {
                // Type 3 becomes the hemisphere, 2, with zero thickness. This must come after the
                // thickness was transferred above, or the loaded value would overwrite the zero.
                type = volume;
                radiusThickness = 0.0f;
            }
        }
        if (transfer.IsVersionAtMost(3))
        {
            // In this older data the same field names hold plain floats, so the value is read
            // directly and the remaining members get the defaults of
            // ParticleMultiModeParameter::Reset.
            transfer.Transfer(radius.value, "radius");
            radius.mode = 0;
            radius.spread = 0.0f;
            radius.speed.Reset(kMinMaxCurveScalar, 1.0f);
            transfer.Transfer(arc.value, "arc");
            arc.mode = 0;
            arc.spread = 0.0f;
            arc.speed.Reset(kMinMaxCurveScalar, 1.0f);
        }
        else
        {
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
        if (transfer.IsVersionAtMost(2))
        {
            bool randomDirection = false;
            transfer.Transfer(randomDirection, "randomDirection");
            // If the data has no such switch, the amount transferred earlier stays; otherwise the
            // switch becomes all or nothing.
            if (transfer.DidReadLastField())
                randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
}
// The template's body is in this source file, so its instances have to be generated here for
// callers elsewhere.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ShapeModule)

namespace
{
struct ShapePropertyNames
{
    // The position in this list is the property index. Moving or inserting a name means
    // renumbering the flags below, ShapeFloatMember and the switches of the getter and the setter.
    const char* names[ShapeModule::kAnimatedPropertyCount] = {"ShapeModule.enabled", "ShapeModule.radius.value",
        "ShapeModule.radius.spread", "ShapeModule.radius.speed.scalar", "ShapeModule.radius.speed.minScalar",
        "ShapeModule.radiusThickness", "ShapeModule.angle", "ShapeModule.length", "ShapeModule.boxThickness.x",
        "ShapeModule.boxThickness.y", "ShapeModule.boxThickness.z", "ShapeModule.arc.value", "ShapeModule.arc.spread",
        "ShapeModule.arc.speed.scalar", "ShapeModule.arc.speed.minScalar", "ShapeModule.m_MeshMaterialIndex",
        "ShapeModule.m_MeshNormalOffset", "ShapeModule.alignToDirection", "ShapeModule.randomDirectionAmount",
        "ShapeModule.sphericalDirectionAmount", "ShapeModule.randomPositionAmount", "ShapeModule.m_UseMeshMaterialIndex",
        "ShapeModule.m_UseMeshColors", "ShapeModule.m_Position.x", "ShapeModule.m_Position.y", "ShapeModule.m_Position.z",
        "ShapeModule.m_Rotation.x", "ShapeModule.m_Rotation.y", "ShapeModule.m_Rotation.z", "ShapeModule.m_Scale.x",
        "ShapeModule.m_Scale.y", "ShapeModule.m_Scale.z"};
    bool isBoolean[ShapeModule::kAnimatedPropertyCount] = {};
    ShapePropertyNames()
    {
        // The on/off settings: enabled, the alignment and the two mesh flags. The material index,
        // 15, is an integer and stays unmarked.
        isBoolean[0] = isBoolean[17] = isBoolean[21] = isBoolean[22] = true;
    }
};

// The plain float members by property index (null for the others).
float* ShapeFloatMember(ShapeModule& m, uint32_t index)
{
    switch (index)
    {
        case 1: return &m.radius.value;
        case 2: return &m.radius.spread;
        case 5: return &m.radiusThickness;
        case 6: return &m.angle;
        case 7: return &m.length;
        case 8: return &m.boxThickness.x;
        case 9: return &m.boxThickness.y;
        case 10: return &m.boxThickness.z;
        case 11: return &m.arc.value;
        case 12: return &m.arc.spread;
        case 16: return &m.meshNormalOffset;
        case 18: return &m.randomDirectionAmount;
        case 19: return &m.sphericalDirectionAmount;
        case 20: return &m.randomPositionAmount;
        case 23: return &m.position.x;
        case 24: return &m.position.y;
        case 25: return &m.position.z;
        case 26: return &m.rotation.x;
        case 27: return &m.rotation.y;
        case 28: return &m.rotation.z;
        case 29: return &m.scale.x;
        case 30: return &m.scale.y;
        case 31: return &m.scale.z;
        // Flags, curve scalars and the material index end here, as do indices past the list, and
        // the callers handle them in their own switches.
        default: return nullptr;
    }
}
} // namespace

void ShapeModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    static const ShapePropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float ShapeModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    ShapeModule& m = system.GetModules().shape;
    if (const float* member = ShapeFloatMember(m, index))
        return *member;
    switch (index)
    {
        case 0: return m.GetEnabled() ? 1.0f : 0.0f;
        case 3: return m.radius.speed.GetScalar();
        case 4: return m.radius.speed.GetMinScalar();
        case 13: return m.arc.speed.GetScalar();
        case 14: return m.arc.speed.GetMinScalar();
        // A float holds integers exactly up to 16777216, so a larger index may come back rounded.
        case 15: return float(m.meshMaterialIndex);
        case 17: return m.alignToDirection ? 1.0f : 0.0f;
        case 21: return m.useMeshMaterialIndex ? 1.0f : 0.0f;
        case 22: return m.useMeshColors ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void ShapeModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // The jobs are synced before the first write to the module, and after the index test, so an
    // unknown index costs no sync.
    system.SyncJobs(true);
    ShapeModule& m = system.GetModules().shape;
    if (float* member = ShapeFloatMember(m, index))
    {
        *member = value;
        return;
    }
    switch (index)
    {
        case 0: m.SetEnabled(AnimatedPropertyFlag(value)); break;
        case 3:
            // Setting the scalar can change which branch UpdateSpeedPositions takes for the curve,
            // so the flag is refreshed at once.
            m.radius.speed.SetScalar(value);
            m.radius.speed.RefreshOptimizedFlag();
            break;
        case 4: m.radius.speed.SetMinScalar(value); break;
        case 13:
            m.arc.speed.SetScalar(value);
            m.arc.speed.RefreshOptimizedFlag();
            break;
        case 14: m.arc.speed.SetMinScalar(value); break;
        // NaN is the one value unequal to itself and stores 0. The limits are tested before the
        // cast because converting an out-of-range float to an integer is undefined in C++; -3.7
        // stores -3.
        case 15:
            // Truncated towards zero; a value outside the integers stores the nearest end.
            m.meshMaterialIndex = value != value ? 0 : (value >= 2147483520.0f ? INT32_MAX : (value <= -2147483648.0f ? INT32_MIN : int32_t(value)));
            break;
        case 17: m.alignToDirection = AnimatedPropertyFlag(value); break;
        case 21: m.useMeshMaterialIndex = AnimatedPropertyFlag(value); break;
        case 22: m.useMeshColors = AnimatedPropertyFlag(value); break;
        default: break;
    }
}
