// The internal calls of the ParticleSystem component: thin conversions over its operations. Each
// finds its system (or raises an empty NullReferenceException) and waits for the system's
// simulation and geometry jobs before anything else, so no job reads a value while it changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Scripting/ParticleBindingRegistrars.h"
#include "Runtime/Particles/Scripting/ParticleModuleBindingSupport.h"
#include "Runtime/Particles/Scripting/ParticleScriptingCurves.h"
#include "Runtime/Particles/Scripting/ParticleSystemBindings.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptingClasses.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemHierarchy.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// The system behind the wrapper, its jobs done.
ParticleSystem& SyncedSystem(ScriptingObjectPtr self)
{
    // NativeOrRaise comes first because the wait needs a live system, and a wrapper without one
    // raises here. Callers therefore get a reference they need not test for null.
    ParticleSystem& system = NativeOrRaise<ParticleSystem>(self);
    // The wait happens before the reference is handed out, so whatever the caller reads or writes
    // through it next can't overlap a job of this system. Code that takes the system straight from
    // NativeOrRaise doesn't get this.
    system.SyncJobs(true);
    return system;
}

ParticleSystemReadOnlyState& Settings(ScriptingObjectPtr self)
{
    // The reference points at the system's own state and not at a copy, so the setters below
    // assign through it directly.
    return SyncedSystem(self).GetReadOnlyState();
}

InitialModule& Main(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetModules().initial;
}

// The hierarchy actions start at the system's Transform; a system whose GameObject lost it acts
// on nothing.
Transform* TransformOf(ParticleSystem& system)
{
    // A system can be without a GameObject, and a GameObject can be without a Transform. Both
    // cases end as null, which the hierarchy calls test before they act.
    GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(FindComponentOfType(*gameObject, *Transform::GetClassTypeRecord()))
                                 : nullptr;
}

float ParticleSystem_get_startDelay(ScriptingObjectPtr self)
{
    // The delay is a curve but the property is one float, so this answers the curve's scalar. For
    // a curve mode that is the multiplier and not the delay sampled at some time.
    return Settings(self).startDelay.GetScalar();
}

void ParticleSystem_set_startDelay(ScriptingObjectPtr self, float value)
{
    Settings(self).startDelay.SetScalar(value);
}

bool ParticleSystem_get_isPlaying(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsPlaying();
}

bool ParticleSystem_get_isEmitting(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsEmitting();
}

bool ParticleSystem_get_isStopped(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsStopped();
}

bool ParticleSystem_get_isPaused(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsPaused();
}

bool ParticleSystem_get_loop(ScriptingObjectPtr self)
{
    return Settings(self).looping;
}

void ParticleSystem_set_loop(ScriptingObjectPtr self, bool value)
{
    Settings(self).looping = value;
}

bool ParticleSystem_get_playOnAwake(ScriptingObjectPtr self)
{
    return Settings(self).playOnAwake;
}

void ParticleSystem_set_playOnAwake(ScriptingObjectPtr self, bool value)
{
    // The flag is written through the system's own setter, although the getter reads the field
    // directly. Assigning the field here would skip whatever else that setter does.
    SyncedSystem(self).SetPlayOnAwake(value);
}

float ParticleSystem_get_time(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetState().time;
}

void ParticleSystem_set_time(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetTime(value);
}

float ParticleSystem_get_duration(ScriptingObjectPtr self)
{
    return Settings(self).lengthInSec;
}

float ParticleSystem_get_playbackSpeed(ScriptingObjectPtr self)
{
    // The speed is main-thread data: no job writes it, so no wait.
    return NativeOrRaise<ParticleSystem>(self).GetReadOnlyState().simulationSpeed;
}

// Unlike its getter, the setter goes through Settings and waits, because a running job could be
// reading the speed while it changes.
void ParticleSystem_set_playbackSpeed(ScriptingObjectPtr self, float value)
{
    Settings(self).simulationSpeed = value;
}

int32_t ParticleSystem_get_particleCount(ScriptingObjectPtr self)
{
    const size_t count = SyncedSystem(self).GetParticles().GetParticleCount();
    // The native count is a size_t and the managed property a signed int, so larger counts are
    // capped, not wrapped. 3,000,000,000 particles would be reported as 2,147,483,647 and not as a
    // negative number.
    return count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
}

float ParticleSystem_get_startSpeed(ScriptingObjectPtr self)
{
    // The start values are curves in the initial module, and each of these getters answers the
    // scalar of one of them. The matching setters go through a method of the system and don't
    // write the module here.
    return Main(self).startSpeed.GetScalar();
}

void ParticleSystem_set_startSpeed(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartSpeed(value);
}

float ParticleSystem_get_startSize(ScriptingObjectPtr self)
{
    return Main(self).startSize.GetScalar();
}

void ParticleSystem_set_startSize(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartSize(value);
}

float ParticleSystem_get_startRotation(ScriptingObjectPtr self)
{
    return Main(self).startRotation.GetScalar();
}

void ParticleSystem_set_startRotation(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartRotation(value);
}

float ParticleSystem_get_startLifetime(ScriptingObjectPtr self)
{
    return Main(self).startLifetime.GetScalar();
}

void ParticleSystem_set_startLifetime(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartLifetime(value);
}

float ParticleSystem_get_gravityModifier(ScriptingObjectPtr self)
{
    return Main(self).gravityModifier.GetScalar();
}

void ParticleSystem_set_gravityModifier(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetGravityModifier(value);
}

void ParticleSystem_INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // The colour is read before the output pointer is tested, so a missing system raises ahead of
    // a null argument. The start colour may be a gradient or a pair of colours, and this property
    // stands for its maximum colour.
    const ColorRGBAf color = Main(self).startColor.GetMaxColor();
    RaiseNullReferenceIfNull(value);
    *value = color;
}

void ParticleSystem_INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    InitialModule& main = Main(self);
    RaiseNullReferenceIfNull(value);
    // This replaces the maximum colour alone through SetMaxColor. The gradient's mode isn't set
    // here, so code that needs another mode must set it separately.
    main.startColor.SetMaxColor(*value);
}

void ParticleSystem_INTERNAL_get_startRotation3D(ScriptingObjectPtr self, Vector3f* value)
{
    // The Z angle lives in startRotation, the same curve the single-value startRotation property
    // reads, while X and Y have curves of their own. The vector is therefore put together from
    // three separate scalars.
    const InitialModule& main = Main(self);
    RaiseNullReferenceIfNull(value);
    *value = Vector3f(main.startRotationX.GetScalar(), main.startRotationY.GetScalar(), main.startRotation.GetScalar());
}

void ParticleSystem_INTERNAL_set_startRotation3D(ScriptingObjectPtr self, const Vector3f* value)
{
    InitialModule& main = Main(self);
    // The test stands before the first write, so a null argument leaves all three curves as they
    // were and can't change one axis without the others.
    RaiseNullReferenceIfNull(value);
    main.startRotationX.SetScalar(value->x);
    main.startRotationY.SetScalar(value->y);
    // Z goes to startRotation, so the single-value property sees it too. Setting (10, 20, 30)
    // gives startRotationX 10, startRotationY 20 and startRotation 30, and
    // ParticleSystem_get_startRotation then reads that third curve.
    main.startRotation.SetScalar(value->z);
}

int32_t ParticleSystem_get_maxParticles(ScriptingObjectPtr self)
{
    return Main(self).maxNumParticles;
}

void ParticleSystem_set_maxParticles(ScriptingObjectPtr self, int32_t value)
{
    // The limit is changed through the module's method and not by assigning maxNumParticles, so
    // any handling that method gives the value also applies to values from scripts.
    Main(self).SetMaxNumParticles(value);
}

int32_t ParticleSystem_get_simulationSpace(ScriptingObjectPtr self)
{
    // The simulation space is kept in moveWithTransform as the integer scripts pass. Neither the
    // getter nor the setter translates it or checks its range, so the numbering of the managed
    // enumeration must agree with the native one.
    return Settings(self).moveWithTransform;
}

void ParticleSystem_set_simulationSpace(ScriptingObjectPtr self, int32_t value)
{
    Settings(self).moveWithTransform = value;
}

int32_t ParticleSystem_get_scalingMode(ScriptingObjectPtr self)
{
    return Settings(self).scalingMode;
}

void ParticleSystem_set_scalingMode(ScriptingObjectPtr self, int32_t value)
{
    Settings(self).scalingMode = value;
}

uint32_t ParticleSystem_get_randomSeed(ScriptingObjectPtr self)
{
    return Settings(self).randomSeed;
}

void ParticleSystem_set_randomSeed(ScriptingObjectPtr self, uint32_t value)
{
    // The seed goes through the system's setter, while the automatic-seed switch below is a plain
    // field. Setting a seed here doesn't itself write that switch.
    SyncedSystem(self).SetRandomSeed(value);
}

bool ParticleSystem_get_useAutoRandomSeed(ScriptingObjectPtr self)
{
    return Settings(self).autoRandomSeed;
}

void ParticleSystem_set_useAutoRandomSeed(ScriptingObjectPtr self, bool value)
{
    Settings(self).autoRandomSeed = value;
}

void ParticleSystem_Play(ScriptingObjectPtr self, bool withChildren)
{
    // SyncedSystem runs inside the condition, so a missing system raises and the jobs are waited
    // for even when there turns out to be no Transform to act on.
    if (Transform* transform = TransformOf(SyncedSystem(self)))
        PlayParticleSystems(*transform, withChildren);
}

void ParticleSystem_Stop(ScriptingObjectPtr self, bool withChildren, int32_t behavior)
{
    // The behaviour arrives as a raw integer and is reduced to two cases: a value equal to
    // kParticleStopEmitting keeps the live particles, and any other value, even one outside the
    // enumeration, stops and clears.
    if (Transform* transform = TransformOf(SyncedSystem(self)))
        StopParticleSystems(*transform, withChildren,
            behavior == kParticleStopEmitting ? kParticleStopEmitting : kParticleStopEmittingAndClear);
}

void ParticleSystem_Pause(ScriptingObjectPtr self, bool withChildren)
{
    if (Transform* transform = TransformOf(SyncedSystem(self)))
        PauseParticleSystems(*transform, withChildren);
}

void ParticleSystem_Clear(ScriptingObjectPtr self, bool withChildren)
{
    if (Transform* transform = TransformOf(SyncedSystem(self)))
        ClearParticleSystems(*transform, withChildren);
}

bool ParticleSystem_IsAlive(ScriptingObjectPtr self, bool withChildren)
{
    Transform* transform = TransformOf(SyncedSystem(self));
    // A system without a Transform counts as not alive, so a script polling this to learn when an
    // effect has ended gets false and doesn't wait for ever.
    return transform != nullptr && AreParticleSystemsAlive(*transform, withChildren);
}

void ParticleSystem_Simulate(ScriptingObjectPtr self, float t, bool withChildren, bool restart, bool fixedTimeStep)
{
    if (Transform* transform = TransformOf(SyncedSystem(self)))
        SimulateParticleSystems(*transform, withChildren, t, restart, fixedTimeStep);
}

void ParticleSystem_INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count)
{
    SyncedSystem(self).Emit(count);
}

// The managed EmitParams: the particle, then one byte a switch, in this order.
static_assert(sizeof(ParticleEmitParameters) == 132, "the managed emission parameters are 132 bytes");

void ParticleSystem_Internal_Emit(ScriptingObjectPtr self, const ParticleEmitParameters* parameters, int32_t count)
{
    ParticleSystem& system = SyncedSystem(self);
    // The system has been resolved and its jobs are done by now, so a call with both a missing
    // system and null parameters reports the system. Nothing has been emitted when this raises.
    RaiseNullReferenceIfNull(parameters);
    system.EmitWithParameters(*parameters, count);
}

void ParticleSystem_Internal_EmitOld(ScriptingObjectPtr self, const ParticleRecord* particle)
{
    ParticleSystem& system = SyncedSystem(self);
    RaiseNullReferenceIfNull(particle);
    system.EmitParticle(*particle);
}

// A null array counts as an empty one.
ParticleRecord* RecordsOf(ScriptingArrayPtr array, int32_t& length)
{
    // The length is set before the null test, so a caller that gets null also gets a length of 0
    // and can use it as a bound without a test of its own.
    length = 0;
    if (array == nullptr)
        return nullptr;
    // The elements are handed out in place, not copied. The two callers below read from or write
    // into the managed array itself, so the pointer must not be kept beyond the call.
    return ScriptingArrayElements<ParticleRecord>(array, length);
}

void ParticleSystem_SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size)
{
    ParticleSystem& system = SyncedSystem(self);
    int32_t length = 0;
    const ParticleRecord* records = RecordsOf(particles, length);
    // A negative or too large size means the whole array. With 10 records, -1 and 25 both become
    // 10, while 4 stays 4. For a null array the length is 0, so any size ends as 0 and no record
    // is read through the null pointer.
    if (size < 0 || size > length)
        size = length;
    system.SetParticles(records, size);
}

int32_t ParticleSystem_GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& system = SyncedSystem(self);
    int32_t length = 0;
    ParticleRecord* records = RecordsOf(particles, length);
    // A null or empty array has no room for a particle, so the answer is 0 and the system isn't
    // asked to copy. Otherwise the array's length goes along as the limit on what may be written.
    if (records == nullptr || length <= 0)
        return 0;
    return system.GetParticles(records, length);
}

// The stream checks of both custom-data calls, before anything is written.
void CheckCustomDataArguments(ScriptingObjectPtr list, int32_t stream)
{
    // The list is tested before the stream, so a call with both wrong reports the null list. Both
    // callers run this after the system was resolved, so a missing system is reported ahead of
    // either.
    if (list == nullptr)
        RaiseNullReferenceExceptionMessage("customData is null");
    // The cast lets one comparison cover both ends of the range: -1 becomes 4,294,967,295, which
    // is above 1. Only streams 0 and 1 get past this.
    if (uint32_t(stream) > 1u)
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", stream, 1);
}

void ParticleSystem_SetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t stream)
{
    ParticleSystem& system = SyncedSystem(self);
    CheckCustomDataArguments(customData, stream);
    // The count comes from the list and not from its backing array, because a managed list usually
    // keeps spare capacity. A list holding 3 vectors in an array of 4 must hand over 3, or a
    // leftover element would be stored as data.
    const int32_t count = GetScriptingListSize(customData);
    ScriptingArrayPtr items = ExtractArrayFromList(customData);
    // An empty list has no element 0 to point at, so the address is taken only when there is one.
    // Otherwise the pointer is null and the count below is forced to 0, which keeps the two in
    // agreement.
    const Vector4f* values = items != nullptr && count > 0
        ? static_cast<const Vector4f*>(GetScriptingArrayElementPtr(items, 0, sizeof(Vector4f)))
        : nullptr;
    system.SetCustomParticleData(stream, values, values != nullptr ? count : 0);
}

int32_t ParticleSystem_GetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t stream)
{
    ParticleSystem& system = SyncedSystem(self);
    CheckCustomDataArguments(customData, stream);
    // The jobs were waited for above, so the number of live particles can't change between this
    // read and the copy below. The list is sized from it and the copy is limited by it.
    const size_t live = system.GetParticles().GetParticleCount();
    const uint32_t count = live > size_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(live);
    // The fill is given the element class and size so that it can refuse a list of another type
    // before native vectors are written into it. IsValid must be asked before ElementPtr is used.
    ManagedListFill fill(customData, GetCoreScriptingClasses().Class(kCoreRowVector4), int(sizeof(Vector4f)), count);
    // A list of another element type is left as it was.
    if (!fill.IsValid())
        return 0;
    // With no live particles there is no first element to address, so the copy is skipped. Finish
    // still runs with 0, so the empty result goes through the same completion as a filled one.
    if (count != 0)
        system.GetCustomParticleData(stream, static_cast<Vector4f*>(fill.ElementPtr(0)), int32_t(count));
    fill.Finish(count);
    return int32_t(count);
}

float ParticleRecord_GetCurrentSize(ScriptingObjectPtr system, const ParticleRecord* particle)
{
    const ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    RaiseNullReferenceIfNull(particle);
    float size[3];
    // The false asks for the single size, and only the first of the three floats is used
    // afterwards. The 3D variant below passes true and returns all three.
    GetParticleRecordCurrentSize(native.GetModules(), native.GetParticles().UsesSize3D(), *particle, false, size);
    return size[0];
}

void ParticleRecord_INTERNAL_CALL_GetCurrentSize3D(ScriptingObjectPtr system, const ParticleRecord* particle, Vector3f* value)
{
    const ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    RaiseNullReferenceIfNull(particle);
    // Both pointers are tested before the size is worked out, so a null particle is reported
    // before a null result, and the result isn't touched when either raises.
    RaiseNullReferenceIfNull(value);
    float size[3];
    GetParticleRecordCurrentSize(native.GetModules(), native.GetParticles().UsesSize3D(), *particle, true, size);
    *value = Vector3f(size[0], size[1], size[2]);
}

void ParticleRecord_INTERNAL_CALL_GetCurrentColor(ScriptingObjectPtr system, const ParticleRecord* particle, ColorRGBA32* value)
{
    const ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    RaiseNullReferenceIfNull(particle);
    RaiseNullReferenceIfNull(value);
    const ParticleSystemModules& modules = native.GetModules();
    // The record keeps its colour packed. It is unpacked into a local that the colour modules
    // change in turn, so the particle itself stays as it was. With both modules disabled the
    // answer is the stored colour.
    ColorRGBA32 color = ColorRGBA32::FromPacked(particle->color);
    if (modules.color.GetEnabled())
        modules.color.ApplyCurrentColor(*particle, color);
    // This runs after the colour-over-lifetime module and works on what that module left in the
    // local, so with both enabled their effects combine. Keep the two steps in this order.
    if (modules.colorBySpeed.GetEnabled())
        modules.colorBySpeed.ApplyCurrentColor(*particle, color);
    *value = color;
}
// The stream is tested before the system, as scripts see the index error first.
CustomDataModule& CustomDataStream(ScriptingObjectPtr system, int32_t stream, bool sync)
{
    // The unsigned comparison also refuses negative streams, as -1 turns into a very large number.
    // Callers index the two-element arrays of the module with this same stream and rely on the
    // test made here.
    if (uint32_t(stream) > 1u)
        RaiseIndexOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, 1);
    ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    // Waiting is the caller's choice. The getters of the plain integers pass false and read at
    // once, while the setters and the calls that touch a curve or gradient pass true.
    if (sync)
        native.SyncJobs(true);
    return native.GetModules().customData;
}

// A plain module value: the setter refuses a module value made by script, waits for the jobs,
// writes and marks the system as changed by script; the getter answers `absent` without a system.
template<class Write>
void SetModuleValue(ScriptingObjectPtr system, Write&& write)
{
    // A system that can't be used raises here, before the callback runs, so a failed call neither
    // writes a value nor reaches the mark below.
    ParticleSystem& native = ModuleSystemOrRaise(system);
    write(native.GetModules());
    // The mark is set after the write and for each call, even if the new value equals the old one.
    // A setter that doesn't go through this helper must set it itself if it is wanted.
    native.GetState().scriptModified = true;
}

template<class Value, class Read>
Value GetModuleValue(ScriptingObjectPtr system, Value absent, Read&& read)
{
    // This looks the system up without raising and without waiting for jobs, unlike the setter.
    // The callback is given constant modules, so a getter can't change anything by mistake.
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    // The result type is taken from `absent`, not from the callback. An integer 0 passed for a
    // float field would make the answer an integer, turning 0.5 into 0, which is why callers pass
    // 0.0f or cast to the exact type.
    return native != nullptr ? read(native->GetModules()) : absent;
}

void CustomDataModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.customData.SetEnabled(value); });
}

bool CustomDataModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleValue(system, false, [](const ParticleSystemModules& m) { return m.customData.GetEnabled(); });
}

void ExternalForcesModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.externalForces.SetEnabled(value); });
}

bool ExternalForcesModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleValue(system, false, [](const ParticleSystemModules& m) { return m.externalForces.GetEnabled(); });
}

void ExternalForcesModule_SetMultiplier(ScriptingObjectPtr system, float value)
{
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.externalForces.multiplier = value; });
}

float ExternalForcesModule_GetMultiplier(ScriptingObjectPtr system)
{
    return GetModuleValue(system, 0.0f, [](const ParticleSystemModules& m) { return m.externalForces.multiplier; });
}

void CustomDataModule_SetMode(ScriptingObjectPtr system, int32_t stream, int32_t mode)
{
    // CustomDataStream has refused any stream but 0 and 1 by the time the array is indexed, so the
    // subscript needs no test of its own. The mode is stored as passed.
    CustomDataStream(system, stream, true).mode[stream] = mode;
}

void CustomDataModule_SetVectorComponentCount(ScriptingObjectPtr system, int32_t stream, int32_t count)
{
    CustomDataStream(system, stream, true).vectorComponentCount[stream] = count;
}

int32_t CustomDataModule_GetMode(ScriptingObjectPtr system, int32_t stream)
{
    return CustomDataStream(system, stream, false).mode[stream];
}

int32_t CustomDataModule_GetVectorComponentCount(ScriptingObjectPtr system, int32_t stream)
{
    return CustomDataStream(system, stream, false).vectorComponentCount[stream];
}

// One of the stream's four component curves; a component outside them has no curve to touch.
MinMaxCurve& CustomDataComponent(CustomDataModule& module, int32_t stream, int32_t component)
{
    // Negative components are refused by the same unsigned comparison. The stream isn't tested
    // here: callers obtain the module from CustomDataStream, which runs first as an argument and
    // has checked it.
    if (uint32_t(component) > 3u)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", component, 3);
    // The eight curves are separate members, so a small table of addresses turns the two indices
    // into one of them. Stream 1 with component 2 picks vector1Z. The rows must stay in stream
    // order and the columns in X, Y, Z, W order.
    MinMaxCurve* const curves[2][4] = {{&module.vector0X, &module.vector0Y, &module.vector0Z, &module.vector0W},
        {&module.vector1X, &module.vector1Y, &module.vector1Z, &module.vector1W}};
    return *curves[stream][component];
}

MinMaxGradient& CustomDataColor(CustomDataModule& module, int32_t stream)
{
    // Any stream but 0 selects the second gradient. This is enough because CustomDataStream lets
    // through just 0 and 1, so don't call this with an unchecked stream.
    return stream == 0 ? module.color0 : module.color1;
}

void CustomDataModule_SetVector(ScriptingObjectPtr system, int32_t stream, int32_t component, const ScriptingMinMaxCurve* curve)
{
    // Errors come out in a fixed order: the stream, the system, the component and last the null
    // curve. The target has been found by then but not written, so each of these failures leaves
    // the module unchanged.
    MinMaxCurve& target = CustomDataComponent(CustomDataStream(system, stream, true), stream, component);
    RaiseNullReferenceIfNull(curve);
    // The returned optimized flag can be ignored because the conversion also stores it in the
    // native curve.
    MinMaxCurveFromScripting(*curve, target);
}

void CustomDataModule_GetVector(ScriptingObjectPtr system, int32_t stream, int32_t component, ScriptingMinMaxCurve* curve)
{
    // Reading a curve waits for the jobs, unlike reading the stream's mode or component count,
    // because a whole curve with its keys is copied out here.
    const MinMaxCurve& source = CustomDataComponent(CustomDataStream(system, stream, true), stream, component);
    RaiseNullReferenceIfNull(curve);
    // The record is filled in place, and fields the curve's mode doesn't use keep the caller's
    // values. A caller that compares or stores the whole record should therefore pass in an
    // initialized one.
    MinMaxCurveToScripting(source, *curve);
}

void CustomDataModule_SetColor(ScriptingObjectPtr system, int32_t stream, const ScriptingMinMaxGradient* gradient)
{
    MinMaxGradient& target = CustomDataColor(CustomDataStream(system, stream, true), stream);
    RaiseNullReferenceIfNull(gradient);
    // The conversion sets the mode before it copies colours and gradients, since the gradients a
    // mode needs must exist before they can be filled. A null gradient inside the record is
    // accepted, but a null record has raised above.
    MinMaxGradientFromScripting(*gradient, target);
}

void CustomDataModule_GetColor(ScriptingObjectPtr system, int32_t stream, ScriptingMinMaxGradient* gradient)
{
    const MinMaxGradient& source = CustomDataColor(CustomDataStream(system, stream, true), stream);
    RaiseNullReferenceIfNull(gradient);
    MinMaxGradientToScripting(source, *gradient);
}

// Each use makes one setter and one getter for a plain field: Inside gives TriggerModule_SetInside
// and TriggerModule_GetInside. The cast of `absent` to Type fixes the getter's result type, so it
// can't follow the type of the literal.
#define QUELT_TRIGGER_MODULE_VALUE(Name, Type, field, absent)                                                   \
    void TriggerModule_Set##Name(ScriptingObjectPtr system, Type value)                                        \
    {                                                                                                          \
        SetModuleValue(system, [&](ParticleSystemModules& m) { m.trigger.field = value; });                    \
    }                                                                                                          \
    Type TriggerModule_Get##Name(ScriptingObjectPtr system)                                                    \
    {                                                                                                          \
        return GetModuleValue(system, Type(absent), [](const ParticleSystemModules& m) { return m.trigger.field; }); \
    }
// The four integers are stored as passed, with no range check. A getter called without a system
// answers the last argument and doesn't raise.
QUELT_TRIGGER_MODULE_VALUE(Inside, int32_t, inside, 0)
QUELT_TRIGGER_MODULE_VALUE(Outside, int32_t, outside, 0)
QUELT_TRIGGER_MODULE_VALUE(Enter, int32_t, enter, 0)
QUELT_TRIGGER_MODULE_VALUE(Exit, int32_t, exit, 0)
QUELT_TRIGGER_MODULE_VALUE(RadiusScale, float, radiusScale, 0.0f)
#undef QUELT_TRIGGER_MODULE_VALUE

void TriggerModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    // The enabled switch is written out by hand because it is reached through SetEnabled and
    // GetEnabled, which the macro's plain field access can't express.
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.trigger.SetEnabled(value); });
}

bool TriggerModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleValue(system, false, [](const ParticleSystemModules& m) { return m.trigger.GetEnabled(); });
}

// Scripts index the six slots loosely: an index outside them takes the nearest.
int32_t ClampedColliderSlot(int32_t index)
{
    // With six slots the valid range is 0 to 5, so -3 takes slot 0 and 9 takes slot 5. The setter
    // and getter share this function, so a value set through an index outside the range is read
    // back through the same index.
    return std::clamp<int32_t>(index, 0, TriggerModule::kMaxColliders - 1);
}

// Reads the argument before anything can raise, so no object is held across a raise.
void TriggerModule_SetCollider(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr collider)
{
    const int32_t id = InstanceIDOfWrapper(collider);
    ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    native.SyncJobs(true);
    // The slot holds an instance ID and no pointer, so it doesn't keep the collider alive. Whether
    // the collider still exists is found out when the slot is read.
    native.GetModules().trigger.colliders[ClampedColliderSlot(index)] = id;
}

ScriptingObjectPtr TriggerModule_GetCollider(ScriptingObjectPtr system, int32_t index)
{
    const ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    const int32_t id = native.GetModules().trigger.colliders[ClampedColliderSlot(index)];
    // An ID of 0 marks an empty slot and isn't looked up. An ID that no longer resolves to a live
    // component also gives null, so scripts see the same answer for an empty slot and for a
    // collider that is gone.
    Object* object = id != 0 ? ResolveReferenceOfClass(id, Component::GetClassTypeRecord()) : nullptr;
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

int32_t TriggerModule_GetMaxColliderCount(ScriptingObjectPtr system)
{
    // The limit is a constant of the module, so the system isn't resolved and a missing one
    // doesn't raise.
    return TriggerModule::kMaxColliders;
}

// This follows the same pattern as the trigger values, applied to the collision module. Setters
// wait and mark the system through SetModuleValue, and getters fall back to `absent`. It suits
// fields that can simply be assigned without conversion.
#define QUELT_COLLISION_MODULE_VALUE(Name, Type, field, absent)                                                 \
    void CollisionModule_Set##Name(ScriptingObjectPtr system, Type value)                                      \
    {                                                                                                          \
        SetModuleValue(system, [&](ParticleSystemModules& m) { m.collision.field = value; });                  \
    }                                                                                                          \
    Type CollisionModule_Get##Name(ScriptingObjectPtr system)                                                  \
    {                                                                                                          \
        return GetModuleValue(system, Type(absent), [](const ParticleSystemModules& m) { return m.collision.field; }); \
    }
// The first argument names the script call and the third the native field, and the two may differ:
// Mode is kept in collisionMode and EnableDynamicColliders in collidesWithDynamic.
QUELT_COLLISION_MODULE_VALUE(Type, int32_t, type, 0)
QUELT_COLLISION_MODULE_VALUE(Mode, int32_t, collisionMode, 0)
QUELT_COLLISION_MODULE_VALUE(MinKillSpeed, float, minKillSpeed, 0.0f)
QUELT_COLLISION_MODULE_VALUE(MaxKillSpeed, float, maxKillSpeed, 0.0f)
QUELT_COLLISION_MODULE_VALUE(EnableDynamicColliders, bool, collidesWithDynamic, false)
QUELT_COLLISION_MODULE_VALUE(EnableInteriorCollisions, bool, interiorCollisions, false)
QUELT_COLLISION_MODULE_VALUE(MaxCollisionShapes, int32_t, maxCollisionShapes, 0)
QUELT_COLLISION_MODULE_VALUE(Quality, int32_t, quality, 0)
QUELT_COLLISION_MODULE_VALUE(VoxelSize, float, voxelSize, 0.0f)
QUELT_COLLISION_MODULE_VALUE(RadiusScale, float, radiusScale, 0.0f)
QUELT_COLLISION_MODULE_VALUE(UsesCollisionMessages, bool, collisionMessages, false)
QUELT_COLLISION_MODULE_VALUE(ColliderForce, float, colliderForce, 0.0f)
QUELT_COLLISION_MODULE_VALUE(MultiplyColliderForceByCollisionAngle, bool, multiplyColliderForceByCollisionAngle, false)
QUELT_COLLISION_MODULE_VALUE(MultiplyColliderForceByParticleSpeed, bool, multiplyColliderForceByParticleSpeed, false)
QUELT_COLLISION_MODULE_VALUE(MultiplyColliderForceByParticleSize, bool, multiplyColliderForceByParticleSize, false)
#undef QUELT_COLLISION_MODULE_VALUE

// The layer mask crosses as a signed int; every bit is a layer.
void CollisionModule_SetCollidesWith(ScriptingObjectPtr system, int32_t value)
{
    // The bits pass through unchanged. A mask of -1, which is every layer, is stored as
    // 0xFFFFFFFF, and the getter's cast turns it back into -1.
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.collision.collidesWith = uint32_t(value); });
}

int32_t CollisionModule_GetCollidesWith(ScriptingObjectPtr system)
{
    return GetModuleValue(system, int32_t(0), [](const ParticleSystemModules& m) { return int32_t(m.collision.collidesWith); });
}

void CollisionModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    SetModuleValue(system, [&](ParticleSystemModules& m) { m.collision.SetEnabled(value); });
}

bool CollisionModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleValue(system, false, [](const ParticleSystemModules& m) { return m.collision.GetEnabled(); });
}

// A multiplier is the curve's scalar; the curve's optimized form depends on it, so it is rebuilt.
#define QUELT_COLLISION_MODULE_MULTIPLIER(Name, curve)                                                          \
    void CollisionModule_Set##Name##Multiplier(ScriptingObjectPtr system, float value)                         \
    {                                                                                                          \
        SetModuleValue(system, [&](ParticleSystemModules& m) {                                                 \
            m.collision.curve.SetScalar(value);                                                                \
            m.collision.curve.RefreshOptimizedFlag();                                                          \
        });                                                                                                    \
    }                                                                                                          \
    float CollisionModule_Get##Name##Multiplier(ScriptingObjectPtr system)                                     \
    {                                                                                                          \
        return GetModuleValue(system, 0.0f, [](const ParticleSystemModules& m) { return m.collision.curve.GetScalar(); }); \
    }
// These change the scale of a response curve and not its keys or mode. LifetimeLoss works on
// energyLossOnCollision, the same curve its full curve calls use, so a multiplier set here shows
// in the record read back there.
QUELT_COLLISION_MODULE_MULTIPLIER(Dampen, dampen)
QUELT_COLLISION_MODULE_MULTIPLIER(Bounce, bounce)
QUELT_COLLISION_MODULE_MULTIPLIER(LifetimeLoss, energyLossOnCollision)
#undef QUELT_COLLISION_MODULE_MULTIPLIER

// The response curves cross as copies, as every module curve does.
#define QUELT_COLLISION_MODULE_CURVE(Name, curve)                                                               \
    MinMaxCurve& Collision##Name##Field(ParticleSystem& s) { return s.GetModules().collision.curve; }           \
    const MinMaxCurve& Collision##Name##ConstField(const ParticleSystem& s) { return s.GetModules().collision.curve; } \
    void CollisionModule_Set##Name(ScriptingObjectPtr system, const ScriptingMinMaxCurve* value)               \
    {                                                                                                          \
        SetModuleCurve(system, value, &Collision##Name##Field);                                                \
    }                                                                                                          \
    void CollisionModule_Get##Name(ScriptingObjectPtr system, ScriptingMinMaxCurve* value)                     \
    {                                                                                                          \
        GetModuleCurve(system, value, &Collision##Name##ConstField);                                           \
    }
QUELT_COLLISION_MODULE_CURVE(Dampen, dampen)
QUELT_COLLISION_MODULE_CURVE(Bounce, bounce)
QUELT_COLLISION_MODULE_CURVE(LifetimeLoss, energyLossOnCollision)
#undef QUELT_COLLISION_MODULE_CURVE

int32_t ClampedPlaneSlot(int32_t index)
{
    // This is the same rule as for the collider slots: an index below 0 takes the first plane and
    // one past the end takes the last, so the array access can't leave the array.
    return std::clamp<int32_t>(index, 0, CollisionModule::kMaxPlanes - 1);
}

// Reads the argument before anything can raise, so no object is held across a raise.
void CollisionModule_SetPlane(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr transform)
{
    const int32_t id = InstanceIDOfWrapper(transform);
    ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    native.SyncJobs(true);
    native.GetModules().collision.planes[ClampedPlaneSlot(index)] = id;
    // This write doesn't go through SetModuleValue, so the mark that helper would set has to be
    // set here by hand.
    native.GetState().scriptModified = true;
}

ScriptingObjectPtr CollisionModule_GetPlane(ScriptingObjectPtr system, int32_t index)
{
    const ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    const int32_t id = native.GetModules().collision.planes[ClampedPlaneSlot(index)];
    // The plane is resolved as a Transform, so an ID that names no live Transform is answered with
    // null, just like an empty slot.
    Object* object = id != 0 ? ResolveReferenceOfClass(id, Transform::GetClassTypeRecord()) : nullptr;
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

int32_t CollisionModule_GetMaxPlaneCount(ScriptingObjectPtr)
{
    return CollisionModule::kMaxPlanes;
}

ParticleSystemRenderer& RendererOf(ScriptingObjectPtr self)
{
    // The renderer calls work on the renderer component and not on the system, so they raise for a
    // missing one but wait for no particle jobs here.
    return NativeOrRaise<ParticleSystemRenderer>(self);
}

int32_t ParticleSystemRenderer_get_renderMode(ScriptingObjectPtr self)
{
    return RendererOf(self).GetRenderMode();
}

void ParticleSystemRenderer_set_renderMode(ScriptingObjectPtr self, int32_t mode)
{
    // The mode is cut to its low 16 bits because the renderer's setter takes a 16-bit value. The
    // step through uint32_t makes negative input well defined: 65537 becomes 1 and -1 becomes
    // 65535.
    RendererOf(self).SetRenderMode(uint16_t(uint32_t(mode) & 0xFFFFu));
}

int32_t ParticleSystemRenderer_get_sortMode(ScriptingObjectPtr self)
{
    return RendererOf(self).GetSortMode();
}

void ParticleSystemRenderer_set_sortMode(ScriptingObjectPtr self, int32_t mode)
{
    RendererOf(self).SetSortMode(uint16_t(uint32_t(mode) & 0xFFFFu));
}

// The renderer's floats are reached through its accessors and not as fields, so each use names
// both. The value is handed over as it is, and any limit on it is the setter's business.
#define QUELT_PARTICLE_RENDERER_FLOAT(name, Getter, Setter)                             \
    float ParticleSystemRenderer_get_##name(ScriptingObjectPtr self)                   \
    {                                                                                  \
        return RendererOf(self).Getter();                                              \
    }                                                                                  \
    void ParticleSystemRenderer_set_##name(ScriptingObjectPtr self, float value)       \
    {                                                                                  \
        RendererOf(self).Setter(value);                                                \
    }
QUELT_PARTICLE_RENDERER_FLOAT(lengthScale, GetLengthScale, SetLengthScale)
QUELT_PARTICLE_RENDERER_FLOAT(velocityScale, GetVelocityScale, SetVelocityScale)
QUELT_PARTICLE_RENDERER_FLOAT(cameraVelocityScale, GetCameraVelocityScale, SetCameraVelocityScale)
QUELT_PARTICLE_RENDERER_FLOAT(normalDirection, GetNormalDirection, SetNormalDirection)
QUELT_PARTICLE_RENDERER_FLOAT(sortingFudge, GetSortingFudge, SetSortingFudge)
QUELT_PARTICLE_RENDERER_FLOAT(minParticleSize, GetMinParticleSize, SetMinParticleSize)
QUELT_PARTICLE_RENDERER_FLOAT(maxParticleSize, GetMaxParticleSize, SetMaxParticleSize)
#undef QUELT_PARTICLE_RENDERER_FLOAT

int32_t ParticleSystemRenderer_get_alignment(ScriptingObjectPtr self)
{
    return RendererOf(self).GetRenderAlignment();
}

void ParticleSystemRenderer_set_alignment(ScriptingObjectPtr self, int32_t alignment)
{
    RendererOf(self).SetRenderAlignment(alignment);
}

void ParticleSystemRenderer_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector3f* value)
{
    // Taking a copy first lets a missing renderer raise before the null test of the output, the
    // same order the system's vector properties follow.
    const Vector3f pivot = RendererOf(self).GetPivot();
    RaiseNullReferenceIfNull(value);
    *value = pivot;
}

void ParticleSystemRenderer_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector3f* value)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    RaiseNullReferenceIfNull(value);
    renderer.SetPivot(*value);
}

// The wrapper of the live mesh an instance ID names; null for an empty slot or a mesh that is gone.
ScriptingObjectPtr MeshWrapper(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The lookup is by class as well as ID, so an ID that belongs to something other than a mesh
    // gives null and no wrapper is made.
    Object* mesh = ResolveReferenceOfClass(instanceID, Mesh::GetClassTypeRecord());
    return mesh != nullptr ? GetOrCreateManagedWrapper(mesh) : nullptr;
}

ScriptingObjectPtr ParticleSystemRenderer_get_mesh(ScriptingObjectPtr self)
{
    // The single-mesh property stands for slot 0 of the four. Its setter writes that slot alone
    // and leaves the others in place, while SetMeshes replaces all four.
    return MeshWrapper(RendererOf(self).GetMeshID(0));
}

void ParticleSystemRenderer_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // The scheduler resolves the slots for every batch: nothing else to refresh.
    RendererOf(self).SetMeshID(0, InstanceIDOfWrapper(mesh));
}

int32_t ParticleSystemRenderer_Internal_GetMeshCount(ScriptingObjectPtr self)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    int32_t count = 0;
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        const int32_t id = renderer.GetMeshID(slot);
        // A slot counts only if its mesh still exists, so the result can be lower than the number
        // of slots that hold an ID. With IDs in three slots and one of those meshes destroyed, the
        // count is 2.
        if (id != 0 && ResolveReferenceOfClass(id, Mesh::GetClassTypeRecord()) != nullptr)
            ++count;
    }
    return count;
}

int32_t ParticleSystemRenderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    RaiseNullReferenceIfNull(meshes);
    // The count is limited by the array as well, so a short array isn't written past its end: with
    // room for 2 and three live meshes, two elements are written and 2 is returned.
    const int32_t count = std::min(GetScriptingArrayLength(meshes), ParticleSystemRenderer_Internal_GetMeshCount(self));
    int32_t written = 0;
    for (int32_t slot = 0; slot < 4 && written < count; ++slot)
    {
        const int32_t id = renderer.GetMeshID(slot);
        // Empty slots are skipped and `written` moves separately from `slot`, so the array is
        // filled without gaps. Live meshes in slots 0 and 2 land in elements 0 and 1.
        if (id == 0)
            continue;
        SetScriptingArrayElementObject(meshes, written++, MeshWrapper(id));
    }
    return count;
}

void ParticleSystemRenderer_SetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes, int32_t size)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    RaiseNullReferenceIfNull(meshes);
    const int32_t length = GetScriptingArrayLength(meshes);
    // A negative or too large size means the whole array, as in ParticleSystem_SetParticles. This
    // has to come before the limit of four, or the loop below could read past the end of a short
    // array.
    if (size < 0 || size > length)
        size = length;
    const int32_t count = std::min(size, 4);
    // All four slots are written on each call, so meshes from an earlier, longer list don't
    // linger. With a size of 2, slots 2 and 3 are set to 0, the empty value, and the array isn't
    // read for them.
    for (int32_t slot = 0; slot < 4; ++slot)
        renderer.SetMeshID(slot, slot < count ? InstanceIDOfWrapper(GetScriptingArrayElementObject(meshes, slot)) : 0);
}

ScriptingObjectPtr ParticleSystemRenderer_get_trailMaterial(ScriptingObjectPtr self)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    // The trail material is the renderer's second material, at index 1. With fewer than two there
    // is nothing at that index to read, so the answer is null.
    if (renderer.GetMaterialCount() < 2)
        return nullptr;
    Object* material = ResolveReferenceOfClass(renderer.GetMaterial(1), Material::GetClassTypeRecord());
    return material != nullptr ? GetOrCreateManagedWrapper(material) : nullptr;
}

void ParticleSystemRenderer_set_trailMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // The list is grown first so that index 1 exists when it is written. A renderer that already
    // has two or more keeps its count, so no further material is dropped.
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(2);
    renderer.SetMaterial(InstanceIDOfWrapper(material), 1);
}

int32_t ParticleSystemRenderer_get_activeVertexStreamsCount(ScriptingObjectPtr self)
{
    return RendererOf(self).GetActiveVertexStreamsCount();
}

void ParticleSystemRenderer_SetActiveVertexStreamsInternal(ScriptingObjectPtr self, ScriptingObjectPtr streams)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    RaiseNullReferenceIfNull(streams);
    const int32_t count = GetScriptingListSize(streams);
    ScriptingArrayPtr items = ExtractArrayFromList(streams);
    // As with custom data, the element address is taken only when the list holds something, and
    // the list's size, not the backing array's capacity, limits the read. An empty list passes
    // null with 0.
    const int32_t* values = items != nullptr && count > 0
        ? static_cast<const int32_t*>(GetScriptingArrayElementPtr(items, 0, sizeof(int32_t)))
        : nullptr;
    renderer.SetActiveVertexStreams(values, values != nullptr ? count : 0);
}

void ParticleSystemRenderer_GetActiveVertexStreamsInternal(ScriptingObjectPtr self, ScriptingObjectPtr streams)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    RaiseNullReferenceIfNull(streams);
    // The streams are gathered in a fixed local buffer first, and its capacity goes along with the
    // call. The count is then known before the managed list is prepared to take it.
    int32_t values[kMaxParticleVertexStreams];
    const int32_t count = renderer.GetActiveVertexStreams(values, kMaxParticleVertexStreams);
    ScriptingClassPtr element = GetParticleSystemScriptingClasses().particleSystemVertexStream;
    ManagedListFill fill(streams, element, int(sizeof(int32_t)), uint32_t(count));
    // Without the element class the list's type can't be checked, so the call gives up just as it
    // does for a list of another type. In both cases no stream value is written and Finish isn't
    // reached.
    if (element == nullptr || !fill.IsValid())
        return;
    for (int32_t i = 0; i < count; ++i)
        *static_cast<int32_t*>(fill.ElementPtr(uint32_t(i))) = values[i];
    // Finish comes after the elements are in place and takes the same count the fill was created
    // with. Keep it as the last step, and keep the early return above it.
    fill.Finish(uint32_t(count));
}

// The constant -1 is in place before any constructor runs at startup, so the object below finds an
// initialized variable to pass on whatever order other source files start up in.
int32_t s_MaskInteractionEnabledProperty = -1;
// The type exists for its constructor: the one static instance hands the property name over during
// static initialization, before any script can call the mask setter below.
struct ParticleRendererPropertyNames
{
    ParticleRendererPropertyNames() { InternPropertyName(s_MaskInteractionEnabledProperty, "_MaskInteractionEnabled"); }
} s_ParticleRendererPropertyNames;

int32_t ParticleSystemRenderer_get_maskInteraction(ScriptingObjectPtr self)
{
    return RendererOf(self).GetMaskInteraction();
}

void ParticleSystemRenderer_set_maskInteraction(ScriptingObjectPtr self, int32_t interaction)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    renderer.SetMaskInteraction(interaction);
    // The sprite shaders test the mask only where the renderer asks for it.
    ShaderParameterSheet& block = renderer.GetWritablePropertyBlock();
    // The switch is taken from the renderer after the set and not from the argument, so the shader
    // follows the value the renderer really holds. A held 0 gives 0.0, and any other value, such
    // as 2, gives 1.0.
    block.SetFloat(s_MaskInteractionEnabledProperty, renderer.GetMaskInteraction() != 0 ? 1.0f : 0.0f);
    // The hash is worked out again after the float is written. Done earlier, it would still
    // describe the sheet's former contents.
    block.ComputeHash();
}
} // namespace

#include "ParticleSystemBindings.gen.h"

// The module classes first, in the modules' order, then the particle record, the component, the
// renderer and the collision and trigger copies.
void RegisterParticleSystemBindings()
{
    RegisterMainModuleBindings();
    RegisterEmissionModuleBindings();
    RegisterShapeModuleBindings();
    RegisterVelocityOverLifetimeModuleBindings();
    RegisterLimitVelocityOverLifetimeModuleBindings();
    RegisterInheritVelocityModuleBindings();
    RegisterForceOverLifetimeModuleBindings();
    RegisterColorOverLifetimeModuleBindings();
    RegisterColorBySpeedModuleBindings();
    RegisterSizeOverLifetimeModuleBindings();
    RegisterSizeBySpeedModuleBindings();
    RegisterRotationOverLifetimeModuleBindings();
    RegisterRotationBySpeedModuleBindings();
    // The script calls of this module, and those of the collision, trigger and custom data
    // modules, are defined above in the unnamed namespace, so a call added there also needs its
    // registration.
    RegisterExternalForcesModuleBindings();
    RegisterNoiseModuleBindings();
    RegisterCollisionModuleBindings();
    RegisterTriggerModuleBindings();
    RegisterSubEmittersModuleBindings();
    RegisterTextureSheetAnimationModuleBindings();
    RegisterLightsModuleBindings();
    RegisterTrailModuleBindings();
    RegisterCustomDataModuleBindings();
    RegisterParticleRecordBindings();
    RegisterParticleSystemComponentBindings();
    RegisterParticleSystemRendererBindings();
    RegisterParticleCollisionEventBindings();
    RegisterParticleSystemExtensionsBindings();
}
