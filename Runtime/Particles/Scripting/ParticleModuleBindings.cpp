// The internal calls of the module value types, by kind: plain values, curve multipliers, curves,
// colours, object references and the main settings the system keeps itself. Every setter refuses
// a module value made by script and waits for the system's jobs (that includes the main settings,
// which a running update reads), then writes and marks the system as changed by script.
#include <algorithm>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Particles/Scripting/ParticleModuleBindingSupport.h"
#include "Runtime/Particles/Scripting/ParticleScriptingCurves.h"
#include "Runtime/Particles/Scripting/ParticleSystemBindings.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

// Moves particle module properties between script values and a native ParticleSystem. The module
// setters resolve the script's object, finish the system's jobs, write one field and mark the
// state as changed by script; most getters read without waiting, and those for plain values fall
// back to a default when there is no system. Macros stamp out the regular pairs from an expression
// over a system named s, while bursts, sub-emitters and sprites have hand-written calls with their
// own index checks. Referenced objects are held as instance IDs and become wrappers again on
// reading. The generated include stands last, where all these functions are already visible.
ParticleSystem& ModuleSystemOrRaise(ScriptingObjectPtr system)
{
    // Null comes back both for a null wrapper and for one with no native system behind it, so both
    // cases end in the same exception below.
    ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    // The raise must not return: the next statement dereferences the pointer without a further
    // test.
    if (native == nullptr)
        RaiseNullReferenceExceptionMessage("%s", "Do not create your own module instances, get them from a ParticleSystem instance");
    // Wait here, before the reference is handed out. Callers write through it at once, and a job
    // still running on this system could otherwise read a half-changed module.
    native->SyncJobs(true);
    return *native;
}

// Never raises, which lets setters call it before they check their system. The ID is a plain
// integer, so nothing managed has to stay alive between this call and the write.
int32_t InstanceIDOfWrapper(ScriptingObjectPtr wrapper)
{
    // Resolved as the base class Object, so one helper serves lights, meshes, transforms, sprites
    // and systems alike. No class check happens here; the reading side applies one through its
    // type record.
    const Object* object = NativeOrNull<Object>(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The counterpart of InstanceIDOfWrapper. A stored ID may outlive its object, so each read looks
// the object up afresh instead of trusting a kept pointer.
ScriptingObjectPtr WrapperOfStoredObject(int32_t instanceID, const TypeRecord* type)
{
    // ID 0 stands for no object and skips the lookup. Any other ID is resolved against `type`, so
    // what a getter returns depends on the class it asks for as well as on the number.
    Object* object = instanceID != 0 ? ResolveReferenceOfClass(instanceID, type) : nullptr;
    // An object without a wrapper gets one at this point, so a getter that looks like a plain read
    // can create a managed object.
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// The curve and colour getters hand out new objects: without a system there is nothing to copy.
static const ParticleSystem& ModuleSystemForCopyOrRaise(ScriptingObjectPtr system)
{
    // Same test and same message as ModuleSystemOrRaise, but const and without SyncJobs: the
    // callers only copy out of the system, so they do not wait for its jobs.
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    if (native == nullptr)
        RaiseNullReferenceExceptionMessage("%s", "Do not create your own module instances, get them from a ParticleSystem instance");
    // The const reference keeps the copying getters from writing to a system whose jobs have not
    // been waited for.
    return *native;
}

// The managed record is read before anything can raise: a raise frees nothing of the caller's.
void SetModuleCurve(ScriptingObjectPtr system, const ScriptingMinMaxCurve* curve, MinMaxCurve& (*field)(ParticleSystem&))
{
    // The system is checked before the curve. When both are missing, script sees the message about
    // module instances and not the plain null reference.
    ParticleSystem& native = ModuleSystemOrRaise(system);
    // The record is dereferenced in the next statement, so a null pointer has to stop here, before
    // the module is touched.
    RaiseNullReferenceIfNull(curve);
    // Converts straight into the module's own curve. `field` is a plain function pointer that
    // picks the member, which lets one body serve all curve properties; it is called after the
    // jobs are done.
    MinMaxCurveFromScripting(*curve, field(native));
    // The mark comes last, so a call that raised on a missing system or a null curve leaves the
    // system unmarked.
    native.GetState().scriptModified = true;
}

// Raises without a system, whereas GetMultiplier answers 0 for the same property. The caller
// supplies the record, and this fills it in place.
void GetModuleCurve(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve, const MinMaxCurve& (*field)(const ParticleSystem&))
{
    const ParticleSystem& native = ModuleSystemForCopyOrRaise(system);
    RaiseNullReferenceIfNull(curve);
    // `field` is the const accessor here, so the module's curve cannot be changed by reading it,
    // and the system is not marked.
    MinMaxCurveToScripting(field(native), *curve);
}

namespace
{

// Common body of the plain-value setters. `write` runs at most once and before this function
// returns, so lambdas may capture the caller's locals by reference. It does not run at all when
// the system is missing.
template<class Write>
void SetModuleSetting(ScriptingObjectPtr system, Write&& write)
{
    ParticleSystem& native = ModuleSystemOrRaise(system);
    // The jobs have been waited for by now, so the callback can assign members directly and needs
    // no waiting of its own.
    write(native);
    native.GetState().scriptModified = true;
}

// Common body of the plain-value getters. It neither raises nor waits for jobs. Value is deduced
// from `absent`, so callers spell its type out, as in int32_t(0), and the result of `read` is
// converted to that type.
template<class Value, class Read>
Value GetModuleSetting(ScriptingObjectPtr system, Value absent, Read&& read)
{
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    // `read` is called with a live system only; otherwise `absent` is returned untouched. A script
    // therefore cannot tell a missing system from one that really holds the default.
    return native != nullptr ? read(*native) : absent;
}

// Writes just the scalar of a curve and leaves the rest of it to the existing settings, unlike
// SetModuleCurve, which takes over a whole curve from script. It uses the same field accessor, so
// both setters reach the same native curve.
void SetMultiplier(ScriptingObjectPtr system, float value, MinMaxCurve& (*field)(ParticleSystem&))
{
    ParticleSystem& native = ModuleSystemOrRaise(system);
    // Bound by reference: a copy would take the new scalar and be thrown away.
    MinMaxCurve& curve = field(native);
    curve.SetScalar(value);
    // Must follow SetScalar, so that the flag is worked out from the curve with its new scalar.
    // Without this call the flag would still describe the curve as it was before the write.
    curve.RefreshOptimizedFlag();
    native.GetState().scriptModified = true;
}

// Lenient where the curve getter is strict: there is a sensible number to return without a system,
// so this gives 0 instead of raising.
float GetMultiplier(ScriptingObjectPtr system, const MinMaxCurve& (*field)(const ParticleSystem&))
{
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    return native != nullptr ? field(*native).GetScalar() : 0.0f;
}

// The colour twin of SetModuleCurve, with the same order: system, jobs, null test, conversion,
// mark. A change to that order in one of them should be made in the other too.
void SetGradient(ScriptingObjectPtr system, const ScriptingMinMaxGradient* gradient, MinMaxGradient& (*field)(ParticleSystem&))
{
    ParticleSystem& native = ModuleSystemOrRaise(system);
    RaiseNullReferenceIfNull(gradient);
    // Converts into the module's own gradient in place, so the system holds the new colours as
    // soon as this returns.
    MinMaxGradientFromScripting(*gradient, field(native));
    native.GetState().scriptModified = true;
}

// Follows GetModuleCurve: it raises without a system, does not wait for jobs, and fills the record
// that the caller passes.
void GetGradient(ScriptingObjectPtr system, ScriptingMinMaxGradient* gradient, const MinMaxGradient& (*field)(const ParticleSystem&))
{
    const ParticleSystem& native = ModuleSystemForCopyOrRaise(system);
    RaiseNullReferenceIfNull(gradient);
    // A null record has been refused above, so the dereference is covered. The const accessor
    // keeps the module unchanged.
    MinMaxGradientToScripting(field(native), *gradient);
}

// One curve property without a multiplier of its own.
#define QUELT_MODULE_CURVE_ONLY(Prefix, Name, expression)                                                      \
    MinMaxCurve& Prefix##Name##Field(ParticleSystem& s) { return expression; }                                  \
    const MinMaxCurve& Prefix##Name##ConstField(const ParticleSystem& s) { return expression; }                 \
    void Prefix##_Set##Name(ScriptingObjectPtr system, const ScriptingMinMaxCurve* curve)                        \
    {                                                                                                          \
        SetModuleCurve(system, curve, &Prefix##Name##Field);                                                          \
    }                                                                                                          \
    void Prefix##_Get##Name(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve)                              \
    {                                                                                                          \
        GetModuleCurve(system, curve, &Prefix##Name##ConstField);                                                     \
    }

// One curve property: its C setter and getter and its M multiplier pair.
#define QUELT_MODULE_CURVE(Prefix, Name, expression)                                                           \
    QUELT_MODULE_CURVE_ONLY(Prefix, Name, expression)                                                          \
    void Prefix##_Set##Name##Multiplier(ScriptingObjectPtr system, float value)                                 \
    {                                                                                                          \
        SetMultiplier(system, value, &Prefix##Name##Field);                                                     \
    }                                                                                                          \
    float Prefix##_Get##Name##Multiplier(ScriptingObjectPtr system)                                             \
    {                                                                                                          \
        return GetMultiplier(system, &Prefix##Name##ConstField);                                                \
    }

// An object the module keeps as an instance ID; the argument is read before anything can raise.
#define QUELT_MODULE_REFERENCE(Prefix, Name, expression, NativeClass)                                          \
    void Prefix##_Set##Name(ScriptingObjectPtr system, ScriptingObjectPtr object)                               \
    {                                                                                                          \
        const int32_t id = InstanceIDOfWrapper(object);                                                        \
        SetModuleSetting(system, [&](ParticleSystem& s) { expression = id; });                                 \
    }                                                                                                          \
    ScriptingObjectPtr Prefix##_Get##Name(ScriptingObjectPtr system)                                            \
    {                                                                                                          \
        const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);                                   \
        if (native == nullptr)                                                                                 \
            return nullptr;                                                                                    \
        const ParticleSystem& s = *native;                                                                     \
        return WrapperOfStoredObject(expression, NativeClass::GetClassTypeRecord());                           \
    }

// One plain value of the modules block or the main settings.
#define QUELT_MODULE_VALUE(Prefix, Name, Type, expression, absent)                                             \
    void Prefix##_Set##Name(ScriptingObjectPtr system, Type value)                                             \
    {                                                                                                          \
        SetModuleSetting(system, [&](ParticleSystem& s) { expression = value; });                               \
    }                                                                                                          \
    Type Prefix##_Get##Name(ScriptingObjectPtr system)                                                         \
    {                                                                                                          \
        return GetModuleSetting(system, Type(absent), [](const ParticleSystem& s) { return Type(expression); }); \
    }

// A module's switch.
#define QUELT_MODULE_SWITCH(Prefix, member)                                                                     \
    void Prefix##_SetEnabled(ScriptingObjectPtr system, bool value)                                             \
    {                                                                                                          \
        SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().member.SetEnabled(value); });          \
    }                                                                                                          \
    bool Prefix##_GetEnabled(ScriptingObjectPtr system)                                                         \
    {                                                                                                          \
        return GetModuleSetting(system, false, [](const ParticleSystem& s) { return s.GetModules().member.GetEnabled(); }); \
    }

// One colour property.
#define QUELT_MODULE_GRADIENT(Prefix, Name, expression)                                                        \
    MinMaxGradient& Prefix##Name##Field(ParticleSystem& s) { return expression; }                               \
    const MinMaxGradient& Prefix##Name##ConstField(const ParticleSystem& s) { return expression; }              \
    void Prefix##_Set##Name(ScriptingObjectPtr system, const ScriptingMinMaxGradient* gradient)                  \
    {                                                                                                          \
        SetGradient(system, gradient, &Prefix##Name##Field);                                                    \
    }                                                                                                          \
    void Prefix##_Get##Name(ScriptingObjectPtr system, ScriptingMinMaxGradient* gradient)                        \
    {                                                                                                          \
        GetGradient(system, gradient, &Prefix##Name##ConstField);                                               \
    }

// A speed range of the by-speed modules, passed by pointer; zero without a system.
#define QUELT_MODULE_RANGE(Prefix, Name, expression)                                                           \
    void Prefix##_INTERNAL_CALL_Set##Name(ScriptingObjectPtr system, const Vector2f* value)                     \
    {                                                                                                          \
        ParticleSystem& native = ModuleSystemOrRaise(system);                                                   \
        RaiseNullReferenceIfNull(value);                                                                       \
        ParticleSystem& s = native;                                                                            \
        expression = *value;                                                                                   \
        native.GetState().scriptModified = true;                                                               \
    }                                                                                                          \
    void Prefix##_INTERNAL_CALL_Get##Name(ScriptingObjectPtr system, Vector2f* value)                           \
    {                                                                                                          \
        RaiseNullReferenceIfNull(value);                                                                       \
        *value = GetModuleSetting(system, Vector2f(0.0f, 0.0f), [](const ParticleSystem& s) { return Vector2f(expression); }); \
    }

// A vector of the shape, passed by pointer; zero without a system.
#define QUELT_MODULE_VECTOR(Prefix, Name, expression)                                                          \
    void Prefix##_INTERNAL_CALL_Set##Name(ScriptingObjectPtr system, const Vector3f* value)                     \
    {                                                                                                          \
        ParticleSystem& native = ModuleSystemOrRaise(system);                                                   \
        RaiseNullReferenceIfNull(value);                                                                       \
        ParticleSystem& s = native;                                                                            \
        expression = *value;                                                                                   \
        native.GetState().scriptModified = true;                                                               \
    }                                                                                                          \
    void Prefix##_INTERNAL_CALL_Get##Name(ScriptingObjectPtr system, Vector3f* value)                           \
    {                                                                                                          \
        RaiseNullReferenceIfNull(value);                                                                       \
        *value = GetModuleSetting(system, Vector3f(0.0f, 0.0f, 0.0f), [](const ParticleSystem& s) { return Vector3f(expression); }); \
    }

// The sampled mesh and renderers: a new one drops the shape's cached mesh, so the next emission
// looks it up again (and leaves the old mesh's users).
#define QUELT_SHAPE_MESH_REFERENCE(Name, field, NativeClass)                                                   \
    void ShapeModule_Set##Name(ScriptingObjectPtr system, ScriptingObjectPtr object)                            \
    {                                                                                                          \
        const int32_t id = InstanceIDOfWrapper(object);                                                        \
        SetModuleSetting(system, [&](ParticleSystem& s) {                                                      \
            ShapeModule& shape = s.GetModules().shape;                                                         \
            if (shape.field != id)                                                                             \
                shape.meshSource.Clear();                                                                      \
            shape.field = id;                                                                                  \
        });                                                                                                    \
    }                                                                                                          \
    ScriptingObjectPtr ShapeModule_Get##Name(ScriptingObjectPtr system)                                         \
    {                                                                                                          \
        const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);                                   \
        return native != nullptr ? WrapperOfStoredObject(native->GetModules().shape.field, NativeClass::GetClassTypeRecord()) : nullptr; \
    }

// ---- MainModule -------------------------------------------------------------------------------

void MainModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    // The switch goes through SetEnabled on the module, not through a member, as the module
    // switches made by QUELT_MODULE_SWITCH do. The main module's native member is named `initial`,
    // which is the name to search for.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().initial.SetEnabled(value); });
}

// False means either that the module is off or that there is no system behind the value; this
// getter does not tell the two apart.
bool MainModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, false, [](const ParticleSystem& s) { return s.GetModules().initial.GetEnabled(); });
}

// Each line here defines a setter and a getter. Duration, for example, becomes
// MainModule_SetDuration, which assigns lengthInSec, and MainModule_GetDuration, which reads it or
// gives 0 without a system. The expression must name its system `s`, because that is the parameter
// of the lambdas it is pasted into. The getter's lambda captures nothing, so the expression can
// use no local besides `s`.
QUELT_MODULE_VALUE(MainModule, Duration, float, s.GetReadOnlyState().lengthInSec, 0.0f)
QUELT_MODULE_VALUE(MainModule, Loop, bool, s.GetReadOnlyState().looping, false)
QUELT_MODULE_VALUE(MainModule, Prewarm, bool, s.GetReadOnlyState().prewarm, false)
QUELT_MODULE_CURVE(MainModule, StartDelay, s.GetReadOnlyState().startDelay)
QUELT_MODULE_CURVE(MainModule, StartLifetime, s.GetModules().initial.startLifetime)
QUELT_MODULE_CURVE(MainModule, StartSpeed, s.GetModules().initial.startSpeed)
QUELT_MODULE_VALUE(MainModule, StartSize3D, bool, s.GetModules().initial.size3D, false)
QUELT_MODULE_CURVE(MainModule, StartSizeX, s.GetModules().initial.startSize)
QUELT_MODULE_CURVE(MainModule, StartSizeY, s.GetModules().initial.startSizeY)
QUELT_MODULE_CURVE(MainModule, StartSizeZ, s.GetModules().initial.startSizeZ)
QUELT_MODULE_VALUE(MainModule, StartRotation3D, bool, s.GetModules().initial.rotation3D, false)
QUELT_MODULE_CURVE(MainModule, StartRotationX, s.GetModules().initial.startRotationX)
QUELT_MODULE_CURVE(MainModule, StartRotationY, s.GetModules().initial.startRotationY)
QUELT_MODULE_CURVE(MainModule, StartRotationZ, s.GetModules().initial.startRotation)
QUELT_MODULE_VALUE(MainModule, RandomizeRotationDirection, float, s.GetModules().initial.randomizeRotationDirection, 0.0f)

MinMaxGradient& MainModuleStartColorField(ParticleSystem& s)
{
    // Non-const access for SetGradient, which calls it after the jobs are done. Returning a
    // reference is essential, since the conversion writes through it.
    return s.GetModules().initial.startColor;
}

// The const counterpart for GetGradient. It must name the same member as the function above, or
// script would read back a different colour from the one it set.
const MinMaxGradient& MainModuleStartColorConstField(const ParticleSystem& s)
{
    return s.GetModules().initial.startColor;
}

// Spelled out by hand, but equal in form to what QUELT_MODULE_GRADIENT produces; a change to the
// macro's behaviour has to be repeated here.
void MainModule_SetStartColor(ScriptingObjectPtr system, const ScriptingMinMaxGradient* gradient)
{
    SetGradient(system, gradient, &MainModuleStartColorField);
}

void MainModule_GetStartColor(ScriptingObjectPtr system, ScriptingMinMaxGradient* gradient)
{
    // Without a system this raises, as the other colour getters do, so the record is not filled in
    // that case.
    GetGradient(system, gradient, &MainModuleStartColorConstField);
}

// One line defines four calls: the curve setter and getter, and the Multiplier setter and getter
// that touch the scalar alone. All four go through the same pair of field accessors.
QUELT_MODULE_CURVE(MainModule, GravityModifier, s.GetModules().initial.gravityModifier)
QUELT_MODULE_VALUE(MainModule, SimulationSpace, int32_t, s.GetReadOnlyState().moveWithTransform, 0)

// Read before anything can raise, so no object is held across a raise.
void MainModule_SetCustomSimulationSpace(ScriptingObjectPtr system, ScriptingObjectPtr transform)
{
    // A null transform gives ID 0, which clears the reference. Script can therefore remove the
    // custom space by assigning null.
    const int32_t id = InstanceIDOfWrapper(transform);
    // The captured `id` is a local, which is fine because SetModuleSetting runs the lambda before
    // it returns. The ID sits in the read-only state and not in the modules block, so the wait for
    // jobs matters here as well.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetReadOnlyState().moveWithCustomTransform = id; });
}

// Null has three causes: no system, no stored transform, or a stored ID whose object can no longer
// be found as a Transform.
ScriptingObjectPtr MainModule_GetCustomSimulationSpace(ScriptingObjectPtr system)
{
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    return native != nullptr ? WrapperOfStoredObject(native->GetReadOnlyState().moveWithCustomTransform, Transform::GetClassTypeRecord())
                             : nullptr;
}

// These live in the system's read-only state, yet they take the same path as module values: wait,
// assign, mark. A simulation speed read as 0 can also mean that there is no system.
QUELT_MODULE_VALUE(MainModule, SimulationSpeed, float, s.GetReadOnlyState().simulationSpeed, 0.0f)
QUELT_MODULE_VALUE(MainModule, UseUnscaledTime, bool, s.GetReadOnlyState().useUnscaledTime, false)
QUELT_MODULE_VALUE(MainModule, ScalingMode, int32_t, s.GetReadOnlyState().scalingMode, 0)

void MainModule_SetPlayOnAwake(ScriptingObjectPtr system, bool value)
{
    // Goes through the system's own setter instead of assigning the state's field, while the
    // getter below reads the field directly. Keep the call, so that whatever SetPlayOnAwake does
    // besides storing still happens.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.SetPlayOnAwake(value); });
}

bool MainModule_GetPlayOnAwake(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, false, [](const ParticleSystem& s) { return s.GetReadOnlyState().playOnAwake; });
}

void MainModule_SetMaxParticles(ScriptingObjectPtr system, int32_t value)
{
    // The limit is handed to the module's setter and is not assigned here. What script reads back
    // is therefore the stored member, which need not be taken to equal the argument.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().initial.SetMaxNumParticles(value); });
}

int32_t MainModule_GetMaxParticles(ScriptingObjectPtr system)
{
    // Reads the limit that is set, not the number of particles alive. Without a system it is 0.
    return GetModuleSetting(system, int32_t(0), [](const ParticleSystem& s) { return s.GetModules().initial.maxNumParticles; });
}

// The last argument is the getter's answer without a system, and the third is the type seen by
// script. StopAction thus crosses as an int32_t, and the number is assigned without a check
// against known actions.
QUELT_MODULE_VALUE(MainModule, UseRigidbodyForVelocity, bool, s.GetReadOnlyState().useRigidbodyForVelocity, false)
QUELT_MODULE_VALUE(MainModule, StopAction, int32_t, s.GetReadOnlyState().stopAction, 0)

// ---- EmissionModule ---------------------------------------------------------------------------

void EmissionModule_SetEnabled(ScriptingObjectPtr system, bool value)
{
    // Written out instead of using QUELT_MODULE_SWITCH, with the same effect. Switching emission
    // off leaves the rates and bursts as they are, since nothing but the switch is set here.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().emission.SetEnabled(value); });
}

bool EmissionModule_GetEnabled(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, false, [](const ParticleSystem& s) { return s.GetModules().emission.GetEnabled(); });
}

// Gives the number of bursts in use, which is the bound GetBurst works with. SetBurst instead
// accepts any of the fixed slots.
int32_t EmissionModule_GetBurstCount(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, int32_t(0), [](const ParticleSystem& s) { return s.GetModules().emission.burstCount; });
}

// The macro also defines accessors named from prefix and property, such as
// EmissionModuleRateOverTimeField. The two names joined must therefore be unique within this
// namespace, or the definitions collide.
QUELT_MODULE_CURVE(EmissionModule, RateOverTime, s.GetModules().emission.rateOverTime)
QUELT_MODULE_CURVE(EmissionModule, RateOverDistance, s.GetModules().emission.rateOverDistance)

// Scripts ask for more than the eight slots and get all eight; a negative count keeps none.
void EmissionModule_SetBurstCount(ScriptingObjectPtr system, int32_t count)
{
    // Asking for 12 stores 8, and asking for -3 stores 0. Just the count changes: slots beyond it
    // keep their contents, so lowering the count from 5 to 2 and raising it again brings the old
    // bursts 2 to 4 back into use.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().emission.burstCount = std::clamp(count, 0, EmissionModule::kMaxBursts); });
}

/// The managed Burst: time, its count as a managed curve (at byte 8), the cycle count (0 for
/// without limit) and the repeat interval.
struct ScriptingParticleBurst
{
    // Four bytes of padding follow this field, because the curve after it holds references and
    // needs 8-byte alignment. That is what puts the curve at byte 8.
    float time;
    // Embedded by value, not by reference. The curve conversion helpers can therefore work
    // directly on this part of the record.
    ScriptingMinMaxCurve count;
    // The value as script counts it. SetBurst adds one on the way in and GetBurst takes one off on
    // the way out, so this field must not be copied to or from a native slot unchanged.
    int32_t cycleCount;
    float repeatInterval;
};
// Script and native code share this memory layout, so a field added, removed or resized on one
// side would shift the others. The sum is 4 for the time, 4 of padding, 32 for the curve and 4
// each for the last two fields, which makes 48.
static_assert(sizeof(ScriptingParticleBurst) == 48, "the managed Burst is 48 bytes");

// The native slots count a burst's first firing too, one more than scripts say.
void EmissionModule_INTERNAL_CALL_SetBurst(ScriptingObjectPtr system, int32_t index, const ScriptingParticleBurst* burst)
{
    // Uses the lenient lookup: without a system the call does nothing, not even check the index or
    // the record. The module setters raise in that case.
    ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    if (native == nullptr)
        return;
    // Checked against the fixed number of slots and not against burstCount, so a slot can be
    // filled before the count is raised to include it. With eight slots the valid indices are 0 to
    // 7.
    if (index < 0 || index >= EmissionModule::kMaxBursts)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, EmissionModule::kMaxBursts - 1);
    RaiseNullReferenceIfNull(burst);
    // Waits once all checks have passed, so a call with a bad index or a null record raises
    // without stalling on the jobs. From here on the slot is written.
    native->SyncJobs(true);
    // A reference into the module's own array, so the assignments below change the live burst.
    // burstCount is not touched: writing slot 5 while 3 bursts are in use stores the data but does
    // not bring the slot into use.
    ParticleBurst& slot = native->GetModules().emission.bursts[index];
    slot.time = burst->time;
    // A script value of 2 is stored as 3, and 0 is stored as 1. The sum is done unsigned so that
    // it wraps in a defined way: -1 becomes 0 and INT32_MAX becomes 2147483648, where a signed sum
    // would overflow.
    slot.cycleCount = uint32_t(burst->cycleCount) + 1u;
    slot.repeatInterval = burst->repeatInterval;
    // The managed curve is converted straight into the slot, so the slot's former curve settings
    // are replaced along with its time and counts.
    MinMaxCurveFromScripting(burst->count, slot.countCurve);
    native->GetState().scriptModified = true;
}

// An index past the bursts in use reads the last; none in use, or a negative index, has nothing
// to read.
void EmissionModule_INTERNAL_CALL_GetBurst(ScriptingObjectPtr system, int32_t index, ScriptingParticleBurst* burst)
{
    // Comes before the system test because both branches write to the record, including the one
    // that fills in zeros.
    RaiseNullReferenceIfNull(burst);
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    if (native == nullptr)
    {
        // Without a system, each field is written out. The record belongs to the caller and may
        // hold anything, so a field skipped here would pass an old value on to script.
        burst->time = 0.0f;
        burst->count.mode = 0;
        burst->count.curveMultiplier = 0.0f;
        // The two managed references are cleared through the helper and not by plain assignment,
        // unlike the numbers around them. Keep it that way: a reference stored in managed memory
        // may need more than a bare write.
        SetScriptingReferenceAt(&burst->count.curveMin, nullptr);
        SetScriptingReferenceAt(&burst->count.curveMax, nullptr);
        burst->count.constantMin = 0.0f;
        burst->count.constantMax = 0.0f;
        burst->cycleCount = 0;
        burst->repeatInterval = 0.0f;
        return;
    }
    const EmissionModule& emission = native->GetModules().emission;
    // An empty list has to be refused before the clamp below. With burstCount 0 the clamp would
    // give index -1 and read in front of the array.
    if (index < 0 || emission.burstCount <= 0)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, emission.burstCount - 1);
    // With 3 bursts in use, index 1 reads slot 1 and index 7 reads slot 2. A slot written beyond
    // the count is therefore not what this returns until the count has been raised over it.
    const ParticleBurst& slot = emission.bursts[std::min(index, emission.burstCount - 1)];
    burst->time = slot.time;
    MinMaxCurveToScripting(slot.countCurve, burst->count);
    // Undoes the setter's addition: a stored 3 reads as 2, and a stored 1 as 0. A stored 0 wraps
    // to the largest unsigned value and arrives as -1, so a -1 from script survives the round
    // trip.
    burst->cycleCount = int32_t(slot.cycleCount - 1u);
    burst->repeatInterval = slot.repeatInterval;
}

// ---- ShapeModule --------------------------------------------------------------------------------

QUELT_MODULE_SWITCH(ShapeModule, shape)
QUELT_MODULE_VALUE(ShapeModule, ShapeType, int32_t, s.GetModules().shape.type, 0)
QUELT_MODULE_VALUE(ShapeModule, RandomDirectionAmount, float, s.GetModules().shape.randomDirectionAmount, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, SphericalDirectionAmount, float, s.GetModules().shape.sphericalDirectionAmount, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, RandomPositionAmount, float, s.GetModules().shape.randomPositionAmount, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, AlignToDirection, bool, s.GetModules().shape.alignToDirection, false)
QUELT_MODULE_VALUE(ShapeModule, Radius, float, s.GetModules().shape.radius.value, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, RadiusMode, int32_t, s.GetModules().shape.radius.mode, 0)
QUELT_MODULE_VALUE(ShapeModule, RadiusSpread, float, s.GetModules().shape.radius.spread, 0.0f)
QUELT_MODULE_CURVE(ShapeModule, RadiusSpeed, s.GetModules().shape.radius.speed)
QUELT_MODULE_VALUE(ShapeModule, RadiusThickness, float, s.GetModules().shape.radiusThickness, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, Angle, float, s.GetModules().shape.angle, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, Length, float, s.GetModules().shape.length, 0.0f)
QUELT_MODULE_VECTOR(ShapeModule, BoxThickness, s.GetModules().shape.boxThickness)
QUELT_MODULE_VALUE(ShapeModule, MeshShapeType, int32_t, s.GetModules().shape.placementMode, 0)
QUELT_SHAPE_MESH_REFERENCE(Mesh, mesh, Mesh)
QUELT_SHAPE_MESH_REFERENCE(MeshRenderer, meshRenderer, MeshRenderer)
QUELT_SHAPE_MESH_REFERENCE(SkinnedMeshRenderer, skinnedMeshRenderer, SkinnedMeshRenderer)
QUELT_MODULE_VALUE(ShapeModule, UseMeshMaterialIndex, bool, s.GetModules().shape.useMeshMaterialIndex, false)
QUELT_MODULE_VALUE(ShapeModule, MeshMaterialIndex, int32_t, s.GetModules().shape.meshMaterialIndex, 0)
QUELT_MODULE_VALUE(ShapeModule, UseMeshColors, bool, s.GetModules().shape.useMeshColors, false)
QUELT_MODULE_VALUE(ShapeModule, NormalOffset, float, s.GetModules().shape.meshNormalOffset, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, Arc, float, s.GetModules().shape.arc.value, 0.0f)
QUELT_MODULE_VALUE(ShapeModule, ArcMode, int32_t, s.GetModules().shape.arc.mode, 0)
QUELT_MODULE_VALUE(ShapeModule, ArcSpread, float, s.GetModules().shape.arc.spread, 0.0f)
QUELT_MODULE_CURVE(ShapeModule, ArcSpeed, s.GetModules().shape.arc.speed)
QUELT_MODULE_VALUE(ShapeModule, DonutRadius, float, s.GetModules().shape.donutRadius, 0.0f)
QUELT_MODULE_VECTOR(ShapeModule, Position, s.GetModules().shape.position)
QUELT_MODULE_VECTOR(ShapeModule, Rotation, s.GetModules().shape.rotation)
QUELT_MODULE_VECTOR(ShapeModule, Scale, s.GetModules().shape.scale)

// ---- SubEmittersModule -------------------------------------------------------------------------

QUELT_MODULE_SWITCH(SubEmittersModule, sub)

// The sub-emitter list needs a live system but makes no module check and leaves the script-change
// mark alone. Its indices are checked against the module's count, which treats a lone entry naming
// no live system as an empty list.
SubModule& SubEmitterList(ScriptingObjectPtr system, bool sync)
{
    // Raises for a missing system, but not with the text about module instances that
    // ModuleSystemOrRaise gives. The check comes before any waiting.
    ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    // Writers pass true and readers false. A caller that asks for false and then writes has to
    // wait for the jobs itself, as SubEmitterEntry does.
    if (sync)
        native.SyncJobs(true);
    return native.GetModules().sub;
}

// The entry `index` names, or an IndexOutOfRangeException; the jobs are waited for only once the
// index is known to be good.
ParticleSubEmitterEntry& SubEmitterEntry(ScriptingObjectPtr system, int32_t index, bool sync)
{
    // Fetched without waiting, because the index may still prove bad. The reference is to the
    // module inside the system and stays usable across the wait below.
    SubModule& sub = SubEmitterList(system, false);
    // Uses the module's own count instead of the size of the list. The two can differ, since a
    // lone entry that names no live system counts as none; index 0 is then refused although the
    // list holds an entry.
    const int32_t count = int32_t(sub.GetSubEmittersCount());
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    // Waits before the reference is returned, because the setters assign through it in the same
    // statement. The getters pass false and just read.
    if (sync)
        NativeOrRaise<ParticleSystem>(system).SyncJobs(true);
    // The result points into the list and is good for immediate use. Do not hold on to it across a
    // call that adds or removes entries.
    return sub.subEmitters[size_t(index)];
}

// The mild one of the group: it returns 0 without a system, while the calls that take an index
// raise.
int32_t SubEmittersModule_GetSubEmittersCount(ScriptingObjectPtr system)
{
    const ParticleSystem* native = NativeOrNull<ParticleSystem>(system);
    return native != nullptr ? int32_t(native->GetModules().sub.GetSubEmittersCount()) : 0;
}

void SubEmittersModule_AddSubEmitter(ScriptingObjectPtr system, ScriptingObjectPtr subEmitter, int32_t type, int32_t properties)
{
    // Refuses a null reference from script. A wrapper that is not null but has lost its native
    // object passes this test, and the next line turns it into ID 0.
    if (subEmitter == nullptr)
        RaiseNullReferenceExceptionMessage("subEmitter is null");
    const int32_t id = InstanceIDOfWrapper(subEmitter);
    // The ID was taken before this lookup, which can raise. The list is asked for with true,
    // because adding an entry changes what the system's jobs read.
    SubEmitterList(system, true).AddSubEmitter(id, type, properties);
}

void SubEmittersModule_RemoveSubEmitter(ScriptingObjectPtr system, int32_t index)
{
    // Called for its effects: it checks the index and waits for the jobs. The returned entry is
    // ignored, since removal works by position.
    SubEmitterEntry(system, index, true);
    // Passes false because the call above has already waited. Swapping the two lines would remove
    // an entry before its index was checked.
    SubEmitterList(system, false).RemoveSubEmitter(size_t(index));
}

void SubEmittersModule_SetSubEmitterSystem(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr subEmitter)
{
    // Null is accepted here, unlike in AddSubEmitter: it stores ID 0, so the entry stays in the
    // list with its type and properties but names no system.
    const int32_t id = InstanceIDOfWrapper(subEmitter);
    // The right-hand side is a plain integer obtained earlier, so nothing can raise between
    // finding the entry and writing it.
    SubEmitterEntry(system, index, true).emitter = id;
}

void SubEmittersModule_SetSubEmitterType(ScriptingObjectPtr system, int32_t index, int32_t type)
{
    // Stored as given. The type also decides which of the Birth, Collision and Death slots further
    // down will find this entry.
    SubEmitterEntry(system, index, true).type = type;
}

void SubEmittersModule_SetSubEmitterProperties(ScriptingObjectPtr system, int32_t index, int32_t properties)
{
    SubEmitterEntry(system, index, true).properties = properties;
}

ScriptingObjectPtr SubEmittersModule_GetSubEmitterSystem(ScriptingObjectPtr system, int32_t index)
{
    // Null means that the entry is there but its system is not, or that the entry names none. A
    // bad index raises instead, so script can tell the two situations apart.
    return WrapperOfStoredObject(SubEmitterEntry(system, index, false).emitter, ParticleSystem::GetClassTypeRecord());
}

int32_t SubEmittersModule_GetSubEmitterType(ScriptingObjectPtr system, int32_t index)
{
    // Reads without waiting for jobs and without looking up the sub-emitter, so the type is
    // available even when the entry's system is gone.
    return SubEmitterEntry(system, index, false).type;
}

int32_t SubEmittersModule_GetSubEmitterProperties(ScriptingObjectPtr system, int32_t index)
{
    return SubEmitterEntry(system, index, false).properties;
}

// The older scripts' slots: the index-th entry of that type that names a system; the setter
// appends when there is none.
#define QUELT_SUB_EMITTER_SLOT(Name, type)                                                                     \
    void SubEmittersModule_Set##Name(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr subEmitter)  \
    {                                                                                                          \
        const int32_t id = InstanceIDOfWrapper(subEmitter);                                                    \
        SubEmitterList(system, true).SetSubEmitterPtr(type, index, id);                                        \
    }                                                                                                          \
    ScriptingObjectPtr SubEmittersModule_Get##Name(ScriptingObjectPtr system, int32_t index)                    \
    {                                                                                                          \
        const int32_t id = SubEmitterList(system, false).GetSubEmitterPtr(type, index);                        \
        return WrapperOfStoredObject(id, ParticleSystem::GetClassTypeRecord());                                \
    }
// Here the index counts among the entries of one type, whereas SubEmitterEntry counts over the
// whole list. In a list of Death, Birth, Death, the second Death entry is the third one overall.
// No range check is made on this side: the index goes straight to the module. The macro serves
// these three lines and is dropped right after them.
QUELT_SUB_EMITTER_SLOT(Birth, kSubEmitterBirth)
QUELT_SUB_EMITTER_SLOT(Collision, kSubEmitterCollision)
QUELT_SUB_EMITTER_SLOT(Death, kSubEmitterDeath)
#undef QUELT_SUB_EMITTER_SLOT

// ---- TextureSheetAnimationModule ---------------------------------------------------------------

QUELT_MODULE_SWITCH(TextureSheetAnimationModule, uv)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, Mode, int32_t, s.GetModules().uv.mode, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, NumTilesX, int32_t, s.GetModules().uv.tilesX, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, NumTilesY, int32_t, s.GetModules().uv.tilesY, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, AnimationType, int32_t, s.GetModules().uv.animationType, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, UseRandomRow, bool, s.GetModules().uv.randomRow, false)
QUELT_MODULE_CURVE(TextureSheetAnimationModule, FrameOverTime, s.GetModules().uv.frameOverTime)
QUELT_MODULE_CURVE(TextureSheetAnimationModule, StartFrame, s.GetModules().uv.startFrame)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, RowIndex, int32_t, s.GetModules().uv.rowIndex, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, UVChannelMask, int32_t, s.GetModules().uv.uvChannelMask, 0)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, FlipU, float, s.GetModules().uv.flipU, 0.0f)
QUELT_MODULE_VALUE(TextureSheetAnimationModule, FlipV, float, s.GetModules().uv.flipV, 0.0f)

// The cycles are stored as a float; scripts count them whole (the getter truncates toward zero,
// and a stored value no int holds takes the nearest end).
void TextureSheetAnimationModule_SetCycleCount(ScriptingObjectPtr system, int32_t value)
{
    // A float holds whole numbers exactly up to 16777216. Beyond that, neighbours merge: 16777217
    // is stored as 16777216 and reads back so.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().uv.cycles = float(value); });
}

int32_t TextureSheetAnimationModule_GetCycleCount(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, int32_t(0), [](const ParticleSystem& s) {
        const float cycles = s.GetModules().uv.cycles;
        // NaN is the one value unequal to itself, so it is caught first and gives 0. The upper
        // test uses 2147483520, the largest float below 2^31; the next float is 2^31 itself, which
        // no int32_t holds. INT32_MAX, stored as 2^31, thus reads back as INT32_MAX. In between
        // the cast truncates: 2.9 gives 2 and -2.9 gives -2.
        return !(cycles == cycles) ? 0 : cycles >= 2147483520.0f ? INT32_MAX : cycles <= -2147483648.0f ? INT32_MIN : int32_t(cycles);
    });
}

// The sprite list: no module check and no script-change mark; a missing system raises an empty
// NullReferenceException. The list holds instance IDs, 0 for an empty slot.
dynamic_array<int32_t>& SpriteList(ScriptingObjectPtr system)
{
    // Returns the module's own list, not a copy, and does not wait for jobs. Callers that change
    // the list have to call SyncJobs first.
    return NativeOrRaise<ParticleSystem>(system).GetModules().uv.sprites;
}

int32_t SpriteSlot(const dynamic_array<int32_t>& sprites, int32_t index)
{
    // The size is capped before it is narrowed, so the count cannot turn negative and make the
    // range test meaningless.
    const int32_t count = int32_t(std::min<size_t>(sprites.size(), size_t(INT32_MAX)));
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    // Hands the index back unchanged, which lets callers check and use it in one expression. It is
    // then known to be zero or more, so the later conversion to size_t is exact.
    return index;
}

int32_t TextureSheetAnimationModule_GetSpriteCount(ScriptingObjectPtr system)
{
    // Counts slots, including those that hold 0 for no sprite. The cap matches the one in
    // SpriteSlot, so any index below this count is accepted there. Without a system this raises,
    // whereas the sub-emitter count returns 0.
    return int32_t(std::min<size_t>(SpriteList(system).size(), size_t(INT32_MAX)));
}

void TextureSheetAnimationModule_AddSprite(ScriptingObjectPtr system, ScriptingObjectPtr sprite)
{
    // A null sprite cannot be added, though SetSprite can empty an existing slot. The test looks
    // at the reference itself, before it is reduced to an ID.
    if (sprite == nullptr)
        RaiseNullReferenceExceptionMessage("sprite is null");
    const int32_t id = InstanceIDOfWrapper(sprite);
    ParticleSystem& native = NativeOrRaise<ParticleSystem>(system);
    // Appending can move the list's storage, so a job still reading it must be finished first.
    native.SyncJobs(true);
    native.GetModules().uv.AddSprite(id);
}

void TextureSheetAnimationModule_RemoveSprite(ScriptingObjectPtr system, int32_t index)
{
    dynamic_array<int32_t>& sprites = SpriteList(system);
    // Checked before the wait and before any change, so a bad index leaves the list as it was. On
    // an empty list every index is refused, which also keeps pop_back from running on nothing.
    const int32_t slot = SpriteSlot(sprites, index);
    NativeOrRaise<ParticleSystem>(system).SyncJobs(true);
    // Closes the gap and keeps the order. Removing slot 1 from 5, 7, 9 first gives 5, 9, 9, and
    // pop_back then leaves 5, 9. Copying forward over the overlap is allowed because the target
    // lies before the source. For the last slot the range is empty and just the pop remains.
    std::copy(sprites.begin() + slot + 1, sprites.end(), sprites.begin() + slot);
    sprites.pop_back();
}

void TextureSheetAnimationModule_SetSprite(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr sprite)
{
    // A null sprite becomes ID 0, which empties the slot but keeps it, so the sprites after it do
    // not change position.
    const int32_t id = InstanceIDOfWrapper(sprite);
    dynamic_array<int32_t>& sprites = SpriteList(system);
    const int32_t slot = SpriteSlot(sprites, index);
    // The list is about to be written, so the jobs are waited for here, after the system and the
    // index have both been accepted.
    NativeOrRaise<ParticleSystem>(system).SyncJobs(true);
    sprites[size_t(slot)] = id;
}

// The particle module does not see the 2D classes: a stored ID resolves as any named object,
// which only a sprite's wrapper could have given.
ScriptingObjectPtr TextureSheetAnimationModule_GetSprite(ScriptingObjectPtr system, int32_t index)
{
    const dynamic_array<int32_t>& sprites = SpriteList(system);
    // SpriteSlot runs inside the subscript, so the index is checked before the element is read. An
    // empty slot holds 0, and so does a slot set from a destroyed sprite; both come back as null.
    return WrapperOfStoredObject(sprites[size_t(SpriteSlot(sprites, index))], NamedObject::GetClassTypeRecord());
}

// ---- VelocityOverLifetimeModule ----------------------------------------------------------------

QUELT_MODULE_SWITCH(VelocityOverLifetimeModule, velocity)
QUELT_MODULE_CURVE(VelocityOverLifetimeModule, X, s.GetModules().velocity.x)
QUELT_MODULE_CURVE(VelocityOverLifetimeModule, Y, s.GetModules().velocity.y)
QUELT_MODULE_CURVE(VelocityOverLifetimeModule, Z, s.GetModules().velocity.z)
QUELT_MODULE_VALUE(VelocityOverLifetimeModule, WorldSpace, bool, s.GetModules().velocity.inWorldSpace, false)

// ---- LimitVelocityOverLifetimeModule -----------------------------------------------------------

QUELT_MODULE_SWITCH(LimitVelocityOverLifetimeModule, clampVelocity)
QUELT_MODULE_CURVE(LimitVelocityOverLifetimeModule, X, s.GetModules().clampVelocity.x)
QUELT_MODULE_CURVE(LimitVelocityOverLifetimeModule, Y, s.GetModules().clampVelocity.y)
QUELT_MODULE_CURVE(LimitVelocityOverLifetimeModule, Z, s.GetModules().clampVelocity.z)
QUELT_MODULE_CURVE(LimitVelocityOverLifetimeModule, Magnitude, s.GetModules().clampVelocity.magnitude)
QUELT_MODULE_VALUE(LimitVelocityOverLifetimeModule, Dampen, float, s.GetModules().clampVelocity.dampen, 0.0f)
QUELT_MODULE_VALUE(LimitVelocityOverLifetimeModule, SeparateAxes, bool, s.GetModules().clampVelocity.separateAxis, false)
QUELT_MODULE_VALUE(LimitVelocityOverLifetimeModule, WorldSpace, bool, s.GetModules().clampVelocity.inWorldSpace, false)
QUELT_MODULE_CURVE(LimitVelocityOverLifetimeModule, Drag, s.GetModules().clampVelocity.drag)
QUELT_MODULE_VALUE(LimitVelocityOverLifetimeModule, MultiplyDragByParticleSize, bool, s.GetModules().clampVelocity.multiplyDragByParticleSize, false)
QUELT_MODULE_VALUE(LimitVelocityOverLifetimeModule, MultiplyDragByParticleVelocity, bool, s.GetModules().clampVelocity.multiplyDragByParticleVelocity, false)

// ---- InheritVelocityModule ---------------------------------------------------------------------

QUELT_MODULE_SWITCH(InheritVelocityModule, inheritVelocity)
QUELT_MODULE_VALUE(InheritVelocityModule, Mode, int32_t, s.GetModules().inheritVelocity.mode, 0)
QUELT_MODULE_CURVE(InheritVelocityModule, Curve, s.GetModules().inheritVelocity.curve)

// ---- ForceOverLifetimeModule -------------------------------------------------------------------

QUELT_MODULE_SWITCH(ForceOverLifetimeModule, force)
QUELT_MODULE_CURVE(ForceOverLifetimeModule, X, s.GetModules().force.x)
QUELT_MODULE_CURVE(ForceOverLifetimeModule, Y, s.GetModules().force.y)
QUELT_MODULE_CURVE(ForceOverLifetimeModule, Z, s.GetModules().force.z)
QUELT_MODULE_VALUE(ForceOverLifetimeModule, WorldSpace, bool, s.GetModules().force.inWorldSpace, false)
QUELT_MODULE_VALUE(ForceOverLifetimeModule, Randomized, bool, s.GetModules().force.randomizePerFrame, false)

// ---- ColorOverLifetimeModule -------------------------------------------------------------------

QUELT_MODULE_SWITCH(ColorOverLifetimeModule, color)
QUELT_MODULE_GRADIENT(ColorOverLifetimeModule, Color, s.GetModules().color.gradient)

// ---- ColorBySpeedModule ------------------------------------------------------------------------

QUELT_MODULE_SWITCH(ColorBySpeedModule, colorBySpeed)
QUELT_MODULE_GRADIENT(ColorBySpeedModule, Color, s.GetModules().colorBySpeed.gradient)
QUELT_MODULE_RANGE(ColorBySpeedModule, Range, s.GetModules().colorBySpeed.range)

// ---- SizeOverLifetimeModule --------------------------------------------------------------------

QUELT_MODULE_SWITCH(SizeOverLifetimeModule, size)
QUELT_MODULE_CURVE(SizeOverLifetimeModule, X, s.GetModules().size.curve)
QUELT_MODULE_CURVE(SizeOverLifetimeModule, Y, s.GetModules().size.y)
QUELT_MODULE_CURVE(SizeOverLifetimeModule, Z, s.GetModules().size.z)
QUELT_MODULE_VALUE(SizeOverLifetimeModule, SeparateAxes, bool, s.GetModules().size.separateAxes, false)

// ---- SizeBySpeedModule -------------------------------------------------------------------------

QUELT_MODULE_SWITCH(SizeBySpeedModule, sizeBySpeed)
QUELT_MODULE_CURVE(SizeBySpeedModule, X, s.GetModules().sizeBySpeed.curve)
QUELT_MODULE_CURVE(SizeBySpeedModule, Y, s.GetModules().sizeBySpeed.y)
QUELT_MODULE_CURVE(SizeBySpeedModule, Z, s.GetModules().sizeBySpeed.z)
QUELT_MODULE_VALUE(SizeBySpeedModule, SeparateAxes, bool, s.GetModules().sizeBySpeed.separateAxes, false)
QUELT_MODULE_RANGE(SizeBySpeedModule, Range, s.GetModules().sizeBySpeed.range)

// ---- RotationOverLifetimeModule ----------------------------------------------------------------

QUELT_MODULE_SWITCH(RotationOverLifetimeModule, rotation)
QUELT_MODULE_CURVE(RotationOverLifetimeModule, X, s.GetModules().rotation.x)
QUELT_MODULE_CURVE(RotationOverLifetimeModule, Y, s.GetModules().rotation.y)
QUELT_MODULE_CURVE(RotationOverLifetimeModule, Z, s.GetModules().rotation.curve)
QUELT_MODULE_VALUE(RotationOverLifetimeModule, SeparateAxes, bool, s.GetModules().rotation.separateAxes, false)

// ---- RotationBySpeedModule ---------------------------------------------------------------------

QUELT_MODULE_SWITCH(RotationBySpeedModule, rotationBySpeed)
QUELT_MODULE_CURVE(RotationBySpeedModule, X, s.GetModules().rotationBySpeed.x)
QUELT_MODULE_CURVE(RotationBySpeedModule, Y, s.GetModules().rotationBySpeed.y)
QUELT_MODULE_CURVE(RotationBySpeedModule, Z, s.GetModules().rotationBySpeed.curve)
QUELT_MODULE_VALUE(RotationBySpeedModule, SeparateAxes, bool, s.GetModules().rotationBySpeed.separateAxes, false)
QUELT_MODULE_RANGE(RotationBySpeedModule, Range, s.GetModules().rotationBySpeed.range)

// ---- NoiseModule -------------------------------------------------------------------------------

QUELT_MODULE_SWITCH(NoiseModule, noise)
QUELT_MODULE_VALUE(NoiseModule, SeparateAxes, bool, s.GetModules().noise.separateAxes, false)
QUELT_MODULE_CURVE(NoiseModule, StrengthX, s.GetModules().noise.strength)
QUELT_MODULE_CURVE(NoiseModule, StrengthY, s.GetModules().noise.strengthY)
QUELT_MODULE_CURVE(NoiseModule, StrengthZ, s.GetModules().noise.strengthZ)
QUELT_MODULE_VALUE(NoiseModule, Frequency, float, s.GetModules().noise.frequency, 0.0f)
QUELT_MODULE_VALUE(NoiseModule, Damping, bool, s.GetModules().noise.damping, false)
QUELT_MODULE_VALUE(NoiseModule, OctaveCount, int32_t, s.GetModules().noise.octaves, 0)
QUELT_MODULE_VALUE(NoiseModule, OctaveMultiplier, float, s.GetModules().noise.octaveMultiplier, 0.0f)
QUELT_MODULE_VALUE(NoiseModule, OctaveScale, float, s.GetModules().noise.octaveScale, 0.0f)
QUELT_MODULE_VALUE(NoiseModule, Quality, int32_t, s.GetModules().noise.quality, 0)
QUELT_MODULE_CURVE(NoiseModule, ScrollSpeed, s.GetModules().noise.scrollSpeed)
QUELT_MODULE_VALUE(NoiseModule, RemapEnabled, bool, s.GetModules().noise.remapEnabled, false)
QUELT_MODULE_CURVE(NoiseModule, RemapX, s.GetModules().noise.remapX)
QUELT_MODULE_CURVE(NoiseModule, RemapY, s.GetModules().noise.remapY)
QUELT_MODULE_CURVE(NoiseModule, RemapZ, s.GetModules().noise.remapZ)
QUELT_MODULE_CURVE_ONLY(NoiseModule, PositionAmount, s.GetModules().noise.positionAmount)
QUELT_MODULE_CURVE_ONLY(NoiseModule, RotationAmount, s.GetModules().noise.rotationAmount)
QUELT_MODULE_CURVE_ONLY(NoiseModule, SizeAmount, s.GetModules().noise.sizeAmount)

// ---- LightsModule ------------------------------------------------------------------------------

QUELT_MODULE_SWITCH(LightsModule, lights)
QUELT_MODULE_VALUE(LightsModule, Ratio, float, s.GetModules().lights.ratio, 0.0f)
QUELT_MODULE_VALUE(LightsModule, UseRandomDistribution, bool, s.GetModules().lights.randomDistribution, false)
QUELT_MODULE_REFERENCE(LightsModule, LightPrefab, s.GetModules().lights.light, Light)
QUELT_MODULE_VALUE(LightsModule, UseParticleColor, bool, s.GetModules().lights.useParticleColor, false)
QUELT_MODULE_VALUE(LightsModule, SizeAffectsRange, bool, s.GetModules().lights.sizeAffectsRange, false)
QUELT_MODULE_VALUE(LightsModule, AlphaAffectsIntensity, bool, s.GetModules().lights.alphaAffectsIntensity, false)
QUELT_MODULE_CURVE(LightsModule, Range, s.GetModules().lights.rangeCurve)
QUELT_MODULE_CURVE(LightsModule, Intensity, s.GetModules().lights.intensityCurve)
QUELT_MODULE_VALUE(LightsModule, MaxLights, int32_t, s.GetModules().lights.maxLights, 0)

// ---- TrailModule -------------------------------------------------------------------------------

QUELT_MODULE_SWITCH(TrailModule, trail)
QUELT_MODULE_VALUE(TrailModule, Ratio, float, s.GetModules().trail.ratio, 0.0f)
QUELT_MODULE_CURVE(TrailModule, Lifetime, s.GetModules().trail.lifetime)
QUELT_MODULE_VALUE(TrailModule, MinVertexDistance, float, s.GetModules().trail.minVertexDistance, 0.0f)
QUELT_MODULE_VALUE(TrailModule, DieWithParticles, bool, s.GetModules().trail.dieWithParticles, false)
QUELT_MODULE_VALUE(TrailModule, SizeAffectsWidth, bool, s.GetModules().trail.sizeAffectsWidth, false)
QUELT_MODULE_VALUE(TrailModule, SizeAffectsLifetime, bool, s.GetModules().trail.sizeAffectsLifetime, false)
QUELT_MODULE_VALUE(TrailModule, InheritParticleColor, bool, s.GetModules().trail.inheritParticleColor, false)
QUELT_MODULE_GRADIENT(TrailModule, ColorOverLifetime, s.GetModules().trail.colorOverLifetime)
QUELT_MODULE_CURVE(TrailModule, WidthOverTrail, s.GetModules().trail.widthOverTrail)
QUELT_MODULE_GRADIENT(TrailModule, ColorOverTrail, s.GetModules().trail.colorOverTrail)
QUELT_MODULE_VALUE(TrailModule, GenerateLightingData, bool, s.GetModules().trail.generateLightingData, false)


// Scripts pass the trail's texture mode as a float; it is stored truncated toward zero. A value
// no int holds (NaN, or past the int range) would be undefined to convert: it takes the nearest
// end, NaN the first mode.
void TrailModule_SetTextureMode(ScriptingObjectPtr system, float value)
{
    // Worked out before the system is looked up, in an order that matters: NaN fails the
    // comparisons below and would fall through to the cast, so it is tested first. For example 1.9
    // becomes 1, -0.5 becomes 0, and 3000000000 becomes INT32_MAX. The limits are the same as in
    // GetCycleCount above.
    const int32_t mode = !(value == value) ? 0
        : value >= 2147483520.0f           ? INT32_MAX
        : value <= -2147483648.0f          ? INT32_MIN
                                           : int32_t(value);
    // The lambda captures the finished integer, so the module is given a defined value whatever
    // float script passed.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().trail.textureMode = mode; });
}

// The setter takes a float but this returns an int32_t, so a fractional part passed in does not
// come back: after setting 1.9, script reads 1.
int32_t TrailModule_GetTextureMode(ScriptingObjectPtr system)
{
    return GetModuleSetting(system, int32_t(0), [](const ParticleSystem& s) { return s.GetModules().trail.textureMode; });
}

// The recorded points are in the old space: a change tells the trails to start again.
void TrailModule_SetWorldSpace(ScriptingObjectPtr system, bool value)
{
    // Calls the module's SetWorldSpace instead of assigning worldSpace, which a plain
    // QUELT_MODULE_VALUE line would do. Replacing the call with an assignment would lose the
    // restart of the trails.
    SetModuleSetting(system, [&](ParticleSystem& s) { s.GetModules().trail.SetWorldSpace(value); });
}

bool TrailModule_GetWorldSpace(ScriptingObjectPtr system)
{
    // Reading has no such side effect, so the member is read directly. False is also the answer
    // when there is no system.
    return GetModuleSetting(system, false, [](const ParticleSystem& s) { return s.GetModules().trail.worldSpace; });
}

#undef QUELT_MODULE_CURVE
#undef QUELT_MODULE_CURVE_ONLY
#undef QUELT_MODULE_REFERENCE
#undef QUELT_MODULE_SWITCH
#undef QUELT_MODULE_GRADIENT
#undef QUELT_MODULE_RANGE
#undef QUELT_MODULE_VECTOR
#undef QUELT_SHAPE_MESH_REFERENCE
#undef QUELT_MODULE_VALUE
} // namespace

#include "ParticleModuleBindings.gen.h"
