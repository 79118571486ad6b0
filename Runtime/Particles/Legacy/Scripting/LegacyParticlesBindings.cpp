// The internal calls of the legacy particle components: thin conversions over their operations.
// Array arguments that must not be null are checked before the component is found; every call then
// finds its component (or raises an empty NullReferenceException) before any native work.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesBindings.h"
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesScriptingClasses.h"

namespace
{
// The argument record of Emit3 (56 bytes), as the managed side lays it out.
struct EmitParticleArguments
{
    // Read directly through the pointer that Emit3 receives, so order, types and padding are a
    // contract with the managed struct: 12 + 12 + 4 + 4 + 16 + 4 + 4 = 56 bytes.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    float color[4];
    float rotation;        // degrees
    float angularVelocity; // degrees per second
};
// Catches a change of size, but not two fields of equal size that trade places; those must be
// compared with the managed side by hand.
static_assert(sizeof(EmitParticleArguments) == 56, "the managed argument record is 56 bytes");

// Returns a reference, so callers use the result without a null check; a missing component raises
// before any of their work.
ParticleEmitter& EmitterOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<ParticleEmitter>(self);
}
ParticleAnimator& AnimatorOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<ParticleAnimator>(self);
}
ParticleRenderer& RendererOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<ParticleRenderer>(self);
}

uint8_t ColorByte(float channel)
{
    // Clamps to 0..1 first, since a larger value would not fit the byte.
    const float clamped = channel < 0.0f ? 0.0f : std::min(channel, 1.0f);
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 128, and 1 becomes 255.5,
    // cut to 255.
    return uint8_t(clamped * 255.0f + 0.5f);
}

float NotNegative(float value)
{
    // The argument order matters: with 0 first, a NaN compares false and the result is 0. With the
    // arguments swapped, the NaN would be kept.
    return std::max(0.0f, value);
}

bool ParticleEmitter_get_emit(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetEmit();
}

void ParticleEmitter_set_emit(ScriptingObjectPtr self, bool value)
{
    EmitterOrRaise(self).SetEmit(value);
}

float ParticleEmitter_get_minSize(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().minSize;
}

void ParticleEmitter_set_minSize(ScriptingObjectPtr self, float value)
{
    // The settings come back by reference, so the assignment changes the emitter itself. The
    // minimum and maximum are not compared, here or in the setters for the other ranges, so a
    // script may set them in either order.
    EmitterOrRaise(self).GetSpawnSettings().minSize = NotNegative(value);
}

float ParticleEmitter_get_maxSize(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().maxSize;
}

void ParticleEmitter_set_maxSize(ScriptingObjectPtr self, float value)
{
    EmitterOrRaise(self).GetSpawnSettings().maxSize = NotNegative(value);
}

float ParticleEmitter_get_minEnergy(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().minEnergy;
}

void ParticleEmitter_set_minEnergy(ScriptingObjectPtr self, float value)
{
    EmitterOrRaise(self).GetSpawnSettings().minEnergy = NotNegative(value);
}

float ParticleEmitter_get_maxEnergy(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().maxEnergy;
}

void ParticleEmitter_set_maxEnergy(ScriptingObjectPtr self, float value)
{
    EmitterOrRaise(self).GetSpawnSettings().maxEnergy = NotNegative(value);
}

float ParticleEmitter_get_minEmission(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetMinEmission();
}

void ParticleEmitter_set_minEmission(ScriptingObjectPtr self, float value)
{
    ParticleEmitter& emitter = EmitterOrRaise(self);
    // The emitter sets both ends of the range at once, so the end that is not being changed is
    // read and passed back as it is.
    emitter.SetEmissionRange(NotNegative(value), emitter.GetMaxEmission());
}

float ParticleEmitter_get_maxEmission(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetMaxEmission();
}

void ParticleEmitter_set_maxEmission(ScriptingObjectPtr self, float value)
{
    ParticleEmitter& emitter = EmitterOrRaise(self);
    emitter.SetEmissionRange(emitter.GetMinEmission(), NotNegative(value));
}

float ParticleEmitter_get_emitterVelocityScale(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetEmitterVelocityScale();
}

void ParticleEmitter_set_emitterVelocityScale(ScriptingObjectPtr self, float value)
{
    // Stored with its sign, without the clamp to 0 that sizes, energies and emission rates get.
    EmitterOrRaise(self).SetEmitterVelocityScale(value);
}

// Vectors cross the managed boundary by pointer: getters write into the caller's storage and
// setters read from it. If the component is missing, the raise comes before the write.
void ParticleEmitter_INTERNAL_get_worldVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = EmitterOrRaise(self).GetWorldVelocity();
}

void ParticleEmitter_INTERNAL_set_worldVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    EmitterOrRaise(self).SetWorldVelocity(*value);
}

void ParticleEmitter_INTERNAL_get_localVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = EmitterOrRaise(self).GetLocalVelocity();
}

void ParticleEmitter_INTERNAL_set_localVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    EmitterOrRaise(self).SetLocalVelocity(*value);
}

void ParticleEmitter_INTERNAL_get_rndVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = EmitterOrRaise(self).GetSpawnSettings().rndVelocity;
}

void ParticleEmitter_INTERNAL_set_rndVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    // Stored per axis as given, negative components included.
    EmitterOrRaise(self).GetSpawnSettings().rndVelocity = *value;
}

bool ParticleEmitter_get_useWorldSpace(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetUseWorldSpace();
}

void ParticleEmitter_set_useWorldSpace(ScriptingObjectPtr self, bool value)
{
    // Changes the setting alone and converts no live particle here. The renderer reads the flag
    // from the emitter's update data, not from this setting.
    EmitterOrRaise(self).SetUseWorldSpace(value);
}

bool ParticleEmitter_get_rndRotation(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().rndRotation;
}

void ParticleEmitter_set_rndRotation(ScriptingObjectPtr self, bool value)
{
    EmitterOrRaise(self).GetSpawnSettings().rndRotation = value;
}

float ParticleEmitter_get_angularVelocity(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().angularVelocity;
}

void ParticleEmitter_set_angularVelocity(ScriptingObjectPtr self, float value)
{
    // Keeps its sign, unlike the random part below, which is clamped to 0 or more.
    EmitterOrRaise(self).GetSpawnSettings().angularVelocity = value;
}

float ParticleEmitter_get_rndAngularVelocity(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetSpawnSettings().rndAngularVelocity;
}

void ParticleEmitter_set_rndAngularVelocity(ScriptingObjectPtr self, float value)
{
    EmitterOrRaise(self).GetSpawnSettings().rndAngularVelocity = NotNegative(value);
}

// Builds a new managed array on each call, so a script that edits the elements must assign the
// array back to change the particles.
ScriptingArrayPtr ParticleEmitter_get_particles(ScriptingObjectPtr self)
{
    const ParticleEmitter& emitter = EmitterOrRaise(self);
    ScriptingClassPtr particleClass = GetLegacyParticlesScriptingClasses().particle;
    // Without the managed particle class no array can be created, and the script receives null
    // rather than an empty array.
    if (particleClass == nullptr)
        return nullptr;
    const int32_t count = int32_t(emitter.GetParticles().size());
    // The element size is that of the native record, which must match the managed struct because
    // ReadParticles writes the records straight into the array.
    ScriptingArrayPtr array = NewScriptingArray(particleClass, sizeof(LegacyScriptParticle), uint32_t(count));
    // An empty array has no element 0 whose address could be taken.
    if (count > 0)
        emitter.ReadParticles(static_cast<LegacyScriptParticle*>(GetScriptingArrayElementPtr(array, 0, sizeof(LegacyScriptParticle))),
            0, count);
    return array;
}

// A null array has no elements and leaves no particle.
void ParticleEmitter_set_particles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    int32_t count = 0;
    // The records are read in place from the managed array and handed on at once; the pointer is
    // not kept here.
    const LegacyScriptParticle* records = ScriptingArrayElements<LegacyScriptParticle>(particles, count);
    EmitterOrRaise(self).WriteParticles(records, count);
}

int32_t ParticleEmitter_get_particleCount(ScriptingObjectPtr self)
{
    // Reads the size alone, so asking for the count avoids the array that the particles getter
    // allocates.
    return int32_t(EmitterOrRaise(self).GetParticles().size());
}

void ParticleEmitter_INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    EmitterOrRaise(self).ClearParticles();
}

void ParticleEmitter_Emit2(ScriptingObjectPtr self, int32_t count)
{
    ParticleEmitter& emitter = EmitterOrRaise(self);
    // Comes before the count check, so a call with 0 or a negative count still resets the emitter
    // position.
    emitter.ResetEmitterPosition();
    // A count of 0 or less emits nothing (a negative one would wrap in the particle count).
    if (count > 0)
        emitter.EmitParticles(count, 0.0f);
}

void ParticleEmitter_Emit3(ScriptingObjectPtr self, const EmitParticleArguments* arguments)
{
    // Size and energy go on as given, without the clamp of the range setters. The angles stay in
    // degrees because EmitOne takes degrees.
    ParticleEmitter& emitter = EmitterOrRaise(self);
    const ColorRGBA32 color(ColorByte(arguments->color[0]), ColorByte(arguments->color[1]), ColorByte(arguments->color[2]),
        ColorByte(arguments->color[3]));
    emitter.EmitOne(arguments->position, arguments->velocity, arguments->size, arguments->energy, color, arguments->rotation,
        arguments->angularVelocity);
}

void ParticleEmitter_Simulate(ScriptingObjectPtr self, float deltaTime)
{
    // Runs one whole step at once: emission, then the animator, collider and renderer. It bypasses
    // UpdateAllParticleEmitters, so that function's conditions on a playing world and a minimum
    // frame length are not applied on this path.
    EmitterOrRaise(self).UpdateParticleSystem(deltaTime);
}

bool ParticleEmitter_get_enabled(ScriptingObjectPtr self)
{
    return EmitterOrRaise(self).GetEnabled();
}

void ParticleEmitter_set_enabled(ScriptingObjectPtr self, bool value)
{
    // ParticleEmitter's own SetEnabled stores the flag and does nothing else, so disabling does
    // not clear the live particles.
    EmitterOrRaise(self).SetEnabled(value);
}

bool ParticleAnimator_get_doesAnimateColor(ScriptingObjectPtr self)
{
    // The animator exposes most of its settings as public fields, so these calls read and write
    // them directly, without a setter that could check the value.
    return AnimatorOrRaise(self).doesAnimateColor;
}

void ParticleAnimator_set_doesAnimateColor(ScriptingObjectPtr self, bool value)
{
    AnimatorOrRaise(self).doesAnimateColor = value;
}

void ParticleAnimator_INTERNAL_get_worldRotationAxis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).worldRotationAxis;
}

void ParticleAnimator_INTERNAL_set_worldRotationAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).worldRotationAxis = *value;
}

void ParticleAnimator_INTERNAL_get_localRotationAxis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).localRotationAxis;
}

void ParticleAnimator_INTERNAL_set_localRotationAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).localRotationAxis = *value;
}

float ParticleAnimator_get_sizeGrow(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).sizeGrow;
}

void ParticleAnimator_set_sizeGrow(ScriptingObjectPtr self, float value)
{
    // Not clamped, so a negative growth reaches the animator as given.
    AnimatorOrRaise(self).sizeGrow = value;
}

void ParticleAnimator_INTERNAL_get_rndForce(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).rndForce;
}

void ParticleAnimator_INTERNAL_set_rndForce(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).rndForce = *value;
}

void ParticleAnimator_INTERNAL_get_force(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).force;
}

void ParticleAnimator_INTERNAL_set_force(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).force = *value;
}

float ParticleAnimator_get_damping(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).damping;
}

// Stored as given: the stored form clamps it.
void ParticleAnimator_set_damping(ScriptingObjectPtr self, float value)
{
    AnimatorOrRaise(self).damping = value;
}

bool ParticleAnimator_get_autodestruct(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetAutodestruct();
}

void ParticleAnimator_set_autodestruct(ScriptingObjectPtr self, bool value)
{
    AnimatorOrRaise(self).SetAutodestruct(value);
}

ScriptingArrayPtr ParticleAnimator_get_colorAnimation(ScriptingObjectPtr self)
{
    // Five entries, the same fixed number the setter demands. They are copied into a new array, so
    // changing an element has no effect on the animator until the array is assigned back.
    ColorRGBAf colors[5];
    AnimatorOrRaise(self).GetColorAnimation(colors);
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowColor), colors, 5);
}

void ParticleAnimator_set_colorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    // The array is checked for null, then for length, and the component is looked up last. A wrong
    // length on a missing component is therefore reported as a wrong length.
    RaiseNullReferenceIfNull(colors);
    int32_t count = 0;
    const ColorRGBAf* values = ScriptingArrayElements<ColorRGBAf>(colors, count);
    // SetColorAnimation receives no count, so the length has to be settled here; a shorter array
    // would be read past its end.
    if (count != 5)
        RaiseQueltException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    AnimatorOrRaise(self).SetColorAnimation(values);
}

int32_t ParticleRenderer_get_particleRenderMode(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetRenderMode();
}

void ParticleRenderer_set_particleRenderMode(ScriptingObjectPtr self, int32_t mode)
{
    // The mode is a plain integer with no range check. It goes unchanged into the render node, and
    // the bounds update compares it with the stretched mode.
    RendererOrRaise(self).SetRenderMode(mode);
}

float ParticleRenderer_get_lengthScale(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetLengthScale();
}

void ParticleRenderer_set_lengthScale(ScriptingObjectPtr self, float value)
{
    // Takes part in the tail length of stretched particles. The setter schedules no update, so the
    // bounds take up the new value when they are next computed.
    RendererOrRaise(self).SetLengthScale(value);
}

float ParticleRenderer_get_velocityScale(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetVelocityScale();
}

void ParticleRenderer_set_velocityScale(ScriptingObjectPtr self, float value)
{
    RendererOrRaise(self).SetVelocityScale(value);
}

float ParticleRenderer_get_cameraVelocityScale(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetCameraVelocityScale();
}

void ParticleRenderer_set_cameraVelocityScale(ScriptingObjectPtr self, float value)
{
    // Copied into the node data when a camera's node is built, so nodes already in a queue keep
    // the former value.
    RendererOrRaise(self).SetCameraVelocityScale(value);
}

float ParticleRenderer_get_maxParticleSize(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetMaxParticleSize();
}

void ParticleRenderer_set_maxParticleSize(ScriptingObjectPtr self, float value)
{
    // Stored as given; CheckConsistency, not this call, replaces a negative or NaN limit with 0.
    RendererOrRaise(self).SetMaxParticleSize(value);
}

int32_t ParticleRenderer_get_uvAnimationXTile(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetUVAnimationXTile();
}

void ParticleRenderer_set_uvAnimationXTile(ScriptingObjectPtr self, int32_t tiles)
{
    // A changed count rebuilds the frame table and so discards frames assigned through uvTiles.
    // Setting the present count again keeps them.
    RendererOrRaise(self).SetUVAnimationXTile(tiles);
}

int32_t ParticleRenderer_get_uvAnimationYTile(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetUVAnimationYTile();
}

void ParticleRenderer_set_uvAnimationYTile(ScriptingObjectPtr self, int32_t tiles)
{
    RendererOrRaise(self).SetUVAnimationYTile(tiles);
}

float ParticleRenderer_get_uvAnimationCycles(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetUVAnimationCycles();
}

void ParticleRenderer_set_uvAnimationCycles(ScriptingObjectPtr self, float cycles)
{
    // Needs no rebuild: the cycles are multiplied by the frame count when a node is built, and the
    // table does not depend on them.
    RendererOrRaise(self).SetUVAnimationCycles(cycles);
}

ScriptingArrayPtr ParticleRenderer_get_uvTiles(ScriptingObjectPtr self)
{
    const ParticleRenderer& renderer = RendererOrRaise(self);
    // A renderer with a single tile keeps no table, so this asks for an array of 0 elements, not
    // one holding the full rectangle.
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowRect), renderer.GetUVFrames(), renderer.GetUVFrameCount());
}

void ParticleRenderer_set_uvTiles(ScriptingObjectPtr self, ScriptingArrayPtr tiles)
{
    // Null raises, but an empty array is accepted and removes the table.
    RaiseNullReferenceIfNull(tiles);
    int32_t count = 0;
    const Rectf* frames = ScriptingArrayElements<Rectf>(tiles, count);
    // The renderer copies the frames, so the managed array may change afterwards. The tile counts
    // stay as they were and need not match the number of frames given.
    RendererOrRaise(self).SetUVFrames(frames, count);
}
} // namespace

#include "LegacyParticlesBindings.gen.h"

void RegisterLegacyParticlesBindings()
{
    // The generated include stands after the anonymous namespace so that the calls defined there
    // are already visible to it.
    RegisterParticleEmitterBindings();
    RegisterParticleAnimatorBindings();
    RegisterParticleRendererBindings();
}
