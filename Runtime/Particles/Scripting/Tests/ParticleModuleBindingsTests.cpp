// The curve and colour conversions and the module value types' internal calls on the fake
// runtime: what each mode copies, that copies never share native data, the module-instance rules
// per kind, and the burst slots' clamps and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Scripting/ParticleScriptingCurves.h"
#include "Runtime/Particles/Scripting/ParticleSystemBindings.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
using Obj = ScriptingObjectPtr;
// Setters given a null module owner throw this text, and so do the curve and colour getters. Plain
// value getters return zero or false instead, and the list calls throw a NullReferenceException
// with text of their own or none.
constexpr const char* kModuleInstanceText =
    "System.NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance";

// Builds the full registered name, such as "QueltEngine.ParticleSystem/" + "MainModule" + "::" +
// "SetEnabled", and finds the native function behind it. The caller supplies the signature, so it
// has to match the arguments that the native function takes.
template<class Signature>
Signature* ModuleCall(const char* module, const char* member)
{
    Signature* found = FindRegisteredBindingAs<Signature>(
        &RegisterParticleSystemBindings, std::string("QueltEngine.ParticleSystem/") + module + "::" + member);
    // A name that is not registered is reported with its module and member, and the null pointer
    // is still returned to the caller.
    EXPECT_NE(found, nullptr) << module << "::" << member;
    return found;
}

/// The managed Burst as the bindings read it.
struct Burst
{
    // The bindings receive a plain pointer to this struct, so the order and types of the fields
    // are part of the contract with them.
    float time;
    ScriptingMinMaxCurve count;
    // Repeats as the script sees them. The native slot holds this value plus one, and the getter
    // takes the one off again.
    int32_t cycleCount;
    float repeatInterval;
};

// Adds a fake managed runtime to the particle scene fixture. The tests call the registered native
// functions directly with managed wrappers from the fake, then compare what arrives in the
// system's native modules.
class ParticleModuleBindingsTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        // The scene is set up before the fake runtime and torn down after it, so the runtime's
        // lifetime lies inside the scene's.
        ParticleSystemSceneTest::SetUp();
        m_Fake = std::make_unique<FakeScriptingRuntime>();
    }
    void TearDown() override
    {
        m_Fake.reset();
        ParticleSystemSceneTest::TearDown();
    }

    // A managed curve over a curve the test owns (as a script's curve owns its own).
    Obj ManagedCurve(AnimationCurveFloat& curve) { return m_Fake->NewWrapper(m_Fake->EngineClass("AnimationCurve"), &curve); }
    // The wrapper is given the address of the test's own gradient, so that gradient has to outlive
    // each use of the wrapper.
    Obj ManagedGradient(Gradient& gradient) { return m_Fake->NewWrapper(m_Fake->EngineClass("Gradient"), &gradient); }

    // The getters' copies belong to their managed objects, which free them when collected; the
    // fake collects nothing, so the test frees them under the labels the managed classes use.
    static const AnimationCurveFloat* CurveOf(Obj managed) { return static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(managed)); }
    // Gives the native gradient behind a managed one, so a test can compare its address with the
    // system's gradient and evaluate it.
    static const Gradient* GradientOf(Obj managed) { return static_cast<const Gradient*>(GetWrapperNativePointer(managed)); }
    // Frees a curve made by one of the getters. The managed object still holds the old pointer
    // afterwards, so it must not be read again. Do not use this on a wrapper from ManagedCurve,
    // whose curve belongs to the test.
    static void FreeCurveCopy(Obj managed)
    {
        AnimationCurveFloat* curve = static_cast<AnimationCurveFloat*>(GetWrapperNativePointer(managed));
        // The storage goes back through FreeMemory, which runs no destructor, so the curve's own
        // data has to be released by an explicit call first.
        curve->~AnimationCurveFloat();
        FreeMemory(curve, kMemAnimation);
    }
    static void FreeGradientCopy(Obj managed)
    {
        Gradient* gradient = static_cast<Gradient*>(GetWrapperNativePointer(managed));
        gradient->~Gradient();
        // Gradients are freed under the default label and curves under the animation label. The
        // label has to be the one the copy was allocated with.
        FreeMemory(gradient, kMemDefault);
    }

    std::unique_ptr<FakeScriptingRuntime> m_Fake;
};

// A gradient with the same colour along its length, so tests may sample it at 0 or at 0.5 and
// expect the same channels.
Gradient Solid(const ColorRGBAf& color)
{
    Gradient gradient;
    gradient.SetConstantColor(color);
    gradient.ExpandSingleColorKey();
    gradient.ExpandSingleAlphaKey();
    return gradient;
}

// A straight line over the times 0 to 1. The time span is 1, so the slope is simply to - from, and
// using it on both sides of both keys keeps the segment linear. Ramp(0, 2) gives 1 at time 0.5.
AnimationCurveFloat Ramp(float from, float to)
{
    AnimationCurveFloat curve;
    curve.AddKey(Keyframe<float>(0.0f, from, to - from, to - from));
    curve.AddKey(Keyframe<float>(1.0f, to, to - from, to - from));
    return curve;
}
} // namespace

TEST_F(ParticleModuleBindingsTest, CurvesToScriptsFillOnlyTheFieldsOfTheirMode)
{
    MinMaxCurve native;
    native.Reset(kMinMaxCurveScalar, 4.0f);
    // The 7 and the 9s are marks: a field that still holds one after the conversion was not
    // written by it.
    ScriptingMinMaxCurve managed{7, 9.0f, nullptr, nullptr, 9.0f, 9.0f};
    MinMaxCurveToScripting(native, managed);
    EXPECT_EQ(managed.mode, 0);
    EXPECT_EQ(managed.constantMin, 0.0f) << "a constant has no lower constant";
    EXPECT_EQ(managed.constantMax, 4.0f);
    EXPECT_EQ(managed.curveMultiplier, 9.0f) << "fields of other modes keep what the caller passed";

    // Changing the mode leaves the scalar at 4, so the upper constant below is the value set by
    // Reset and the lower one is the new -2.
    native.SetMode(kMinMaxCurveTwoScalars);
    native.SetMinScalar(-2.0f);
    MinMaxCurveToScripting(native, managed);
    EXPECT_EQ(managed.constantMin, -2.0f);
    EXPECT_EQ(managed.constantMax, 4.0f);
    EXPECT_EQ(managed.curveMax, nullptr);

    // The curve is filled in before the mode changes. The scalar of 4 now acts as the curve's
    // multiplier and crosses in its own field, so the copied curve stays unscaled: it gives 1 at
    // time 0.5, not 4.
    native.EditMaxCurve() = Ramp(0.0f, 2.0f);
    native.SetMode(kMinMaxCurveCurve);
    MinMaxCurveToScripting(native, managed);
    ASSERT_NE(managed.curveMax, nullptr);
    EXPECT_EQ(managed.curveMin, nullptr) << "the curve mode reads the upper curve only";
    EXPECT_EQ(managed.curveMultiplier, 4.0f);
    const AnimationCurveFloat* copy = CurveOf(managed.curveMax);
    EXPECT_NE(copy, &native.GetMaxCurve()->curve) << "scripts get a copy";
    EXPECT_FLOAT_EQ(copy->Evaluate(0.5f), 1.0f);
    FreeCurveCopy(managed.curveMax);

    // The random-between-curves mode copies both; a curve the system never made reads null.
    MinMaxCurve twoCurves;
    // Only the upper curve is made here, so the lower one does not exist when the record is
    // converted.
    twoCurves.SetMode(kMinMaxCurveTwoCurves);
    twoCurves.EditMaxCurve() = Ramp(1.0f, 3.0f);
    ScriptingMinMaxCurve both{};
    MinMaxCurveToScripting(twoCurves, both);
    EXPECT_EQ(both.curveMin, nullptr);
    ASSERT_NE(both.curveMax, nullptr);
    EXPECT_FLOAT_EQ(CurveOf(both.curveMax)->Evaluate(1.0f), 3.0f);
    // The lower curve came back null, so there is one copy to free.
    FreeCurveCopy(both.curveMax);
}

TEST_F(ParticleModuleBindingsTest, CurvesFromScriptsAreCopiedAndNullCurvesGiveOneKeyAtOne)
{
    AnimationCurveFloat scriptCurve = Ramp(0.0f, 10.0f);
    MinMaxCurve native;
    // The fields are mode, multiplier, lower curve, upper curve, lower constant and upper
    // constant. Mode 1 is the single curve, which is read from the upper slot.
    const ScriptingMinMaxCurve curveMode{1, 0.5f, nullptr, ManagedCurve(scriptCurve), 0.0f, 0.0f};
    // The return value tells whether the stored curve got a closed form, the same answer that
    // IsOptimized gives.
    EXPECT_TRUE(MinMaxCurveFromScripting(curveMode, native)) << "a two-key ramp has a closed form";
    EXPECT_TRUE(native.IsOptimized());
    EXPECT_EQ(native.GetMode(), kMinMaxCurveCurve);
    // The ramp is 10 at time 1, and 10 * 0.5 = 5. The second argument picks a point between the
    // lower and upper curve and has no effect in single-curve mode.
    EXPECT_FLOAT_EQ(native.Evaluate(1.0f, 0.0f), 5.0f) << "curve times multiplier";
    // The managed wrapper points at this very object, so the assignment changes what the script's
    // curve holds. The native record would follow if it had kept the pointer.
    scriptCurve = Ramp(0.0f, 100.0f);
    EXPECT_FLOAT_EQ(native.Evaluate(1.0f, 0.0f), 5.0f) << "a script changing its curve changes nothing set";

    // The record still holds the ramp from above. A null curve has to replace it with a single key
    // of value 1, so the result is 1 * 3 = 3 at whatever time is sampled.
    const ScriptingMinMaxCurve nullCurve{1, 3.0f, nullptr, nullptr, 0.0f, 0.0f};
    MinMaxCurveFromScripting(nullCurve, native);
    ASSERT_EQ(native.GetMaxCurve()->curve.GetKeyCount(), 1);
    for (float t : {0.0f, 0.4f, 1.0f})
        EXPECT_FLOAT_EQ(native.Evaluate(t, 0.0f), 3.0f) << "the multiplier at every time, t = " << t;

    // Two curves on a record that never had a lower one create it before copying.
    MinMaxCurve fresh;
    // At time 1 the low ramp is 1 and the high ramp is 3. A random value of 0 below picks the low
    // one and a random value of 1 picks the high one.
    AnimationCurveFloat low = Ramp(0.0f, 1.0f);
    AnimationCurveFloat high = Ramp(2.0f, 3.0f);
    const ScriptingMinMaxCurve twoCurves{2, 1.0f, ManagedCurve(low), ManagedCurve(high), 0.0f, 0.0f};
    // Guards the premise of this case: the lower curve has to be absent before the conversion for
    // its creation to be tested.
    ASSERT_EQ(fresh.GetMinCurve(), nullptr);
    MinMaxCurveFromScripting(twoCurves, fresh);
    ASSERT_NE(fresh.GetMinCurve(), nullptr);
    EXPECT_FLOAT_EQ(fresh.Evaluate(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(fresh.Evaluate(1.0f, 1.0f), 3.0f);

    // One managed mode number, with the mode, lower constant and upper constant expected in the
    // native record after the conversion.
    struct Row
    {
        int32_t mode;
        int16_t stored;
        float min;
        float scalar;
    };
    // Numbers outside the known modes are stored as mode 3, two constants. 65537 is there because
    // its low 16 bits are 1: cutting it to 16 bits before the test would turn it into the curve
    // mode. In mode 0 the lower constant keeps the record's initial 1, although the script passed
    // -1.
    const Row rows[] = {{0, 0, 1.0f, 8.0f}, {3, 3, -1.0f, 8.0f}, {5, 3, -1.0f, 8.0f}, {-1, 3, -1.0f, 8.0f}, {65537, 3, -1.0f, 8.0f}};
    for (const Row& row : rows)
    {
        // A new record per row, so the untouched lower constant of mode 0 is the initial one and
        // not left from the row before.
        MinMaxCurve constants;
        const ScriptingMinMaxCurve managed{row.mode, 2.0f, nullptr, nullptr, -1.0f, 8.0f};
        EXPECT_FALSE(MinMaxCurveFromScripting(managed, constants)) << "the constant modes are not optimized";
        EXPECT_EQ(constants.GetMode(), row.stored) << "mode " << row.mode;
        EXPECT_EQ(constants.GetMinScalar(), row.min) << "mode " << row.mode;
        EXPECT_EQ(constants.GetScalar(), row.scalar) << "mode " << row.mode;
        ScriptingMinMaxCurve back{};
        MinMaxCurveToScripting(constants, back);
        EXPECT_EQ(back.curveMax, nullptr) << "an odd mode never reads a curve, mode " << row.mode;
    }
}

TEST_F(ParticleModuleBindingsTest, GradientsCrossByModeAsCopiesWithWhiteForNull)
{
    const ColorRGBAf red{1.0f, 0.0f, 0.0f, 1.0f};
    // The alpha of 0.5 tells this colour from the default white, whose blue channel is 1 as well.
    const ColorRGBAf blue{0.0f, 0.0f, 1.0f, 0.5f};
    MinMaxGradient native;
    // The fields are mode, lower gradient, upper gradient, lower colour and upper colour. Mode 0
    // takes just the upper colour, here red.
    MinMaxGradientFromScripting(ScriptingMinMaxGradient{0, nullptr, nullptr, blue, red}, native);
    EXPECT_EQ(native.GetMaxColor().r, 1.0f);
    EXPECT_EQ(native.GetMinColor().b, 1.0f) << "a single colour leaves the lower colour alone (white)";
    // Mode 2 carries two colours, so the blue that mode 0 passed over now replaces the lower one.
    // Its alpha of 0.5 is read back below.
    MinMaxGradientFromScripting(ScriptingMinMaxGradient{2, nullptr, nullptr, blue, red}, native);
    ScriptingMinMaxGradient colors{};
    MinMaxGradientToScripting(native, colors);
    EXPECT_EQ(colors.mode, 2);
    EXPECT_EQ(colors.colorMin.a, 0.5f);
    EXPECT_EQ(colors.colorMax.r, 1.0f);

    Gradient scriptGradient = Solid(red);
    // Mode 3 takes two gradients. The lower one is null and becomes white, with green at 1, while
    // the upper one is red, with green at 0.
    MinMaxGradientFromScripting(ScriptingMinMaxGradient{3, nullptr, ManagedGradient(scriptGradient), {}, {}}, native);
    ASSERT_NE(native.GetMinGradient(), nullptr);
    EXPECT_EQ(native.GetMinGradient()->Evaluate(0.5f).g, 1.0f) << "a null gradient stores the white default";
    EXPECT_EQ(native.GetMaxGradient()->Evaluate(0.5f).g, 0.0f);
    // Changes the script's gradient after it was stored. From here on it is blue, which is what
    // the loop over the modes below expects to read.
    scriptGradient = Solid(blue);
    EXPECT_EQ(native.GetMaxGradient()->Evaluate(0.5f).r, 1.0f) << "the system keeps its own copy";

    ScriptingMinMaxGradient both{};
    MinMaxGradientToScripting(native, both);
    ASSERT_NE(both.gradientMin, nullptr);
    ASSERT_NE(both.gradientMax, nullptr);
    // The getter makes copies too, so a script that edits the gradient it was handed cannot change
    // the system through it.
    EXPECT_NE(GradientOf(both.gradientMax), native.GetMaxGradient());
    EXPECT_EQ(GradientOf(both.gradientMax)->Evaluate(0.0f).r, 1.0f);
    FreeGradientCopy(both.gradientMin);
    FreeGradientCopy(both.gradientMax);

    // The one-gradient modes read the upper gradient only; an odd mode stores the random colour.
    for (const int32_t mode : {1, 4, 9, 65537})
    {
        // A new record per mode, so no lower gradient from the two-gradient case above can show up
        // in the result.
        MinMaxGradient one;
        MinMaxGradientFromScripting(ScriptingMinMaxGradient{mode, nullptr, ManagedGradient(scriptGradient), {}, {}}, one);
        // As with the curves, 65537 has 1 in its low 16 bits. It has to end as the random colour
        // like 9 does, so the mode is tested as a full 32-bit number before it is stored.
        EXPECT_EQ(one.GetMode(), mode == 1 ? kMinMaxGradientGradient : kMinMaxGradientRandomColor) << mode;
        ScriptingMinMaxGradient back{};
        MinMaxGradientToScripting(one, back);
        EXPECT_EQ(back.gradientMin, nullptr) << mode;
        ASSERT_NE(back.gradientMax, nullptr) << mode;
        EXPECT_EQ(GradientOf(back.gradientMax)->Evaluate(0.5f).b, 1.0f) << mode;
        // Each pass of the loop receives its own copy, so it is freed before the next one.
        FreeGradientCopy(back.gradientMax);
    }
}

TEST_F(ParticleModuleBindingsTest, MainModuleKindsWriteTheirFieldsAndMarkTheSystem)
{
    // The wrapper of the system is the first argument of each module call, because a module value
    // in script is only a handle to its system.
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    // Looks the function up without a type, because the names are put together at run time. The
    // helpers below cast the result to the signature for their kind of property, and the cast
    // checks nothing, so a name passed to the wrong helper would be called with the wrong
    // arguments.
    const auto main = [](const char* member) { return ModuleCall<const void>("MainModule", member); };
    const auto setCurve = [&](const char* member) { return reinterpret_cast<void (*)(Obj, const ScriptingMinMaxCurve*)>(const_cast<void*>(main(member))); };
    const auto getCurve = [&](const char* member) { return reinterpret_cast<void (*)(Obj, ScriptingMinMaxCurve*)>(const_cast<void*>(main(member))); };
    const auto setFloat = [&](const char* member) { return reinterpret_cast<void (*)(Obj, float)>(const_cast<void*>(main(member))); };
    const auto getFloat = [&](const char* member) { return reinterpret_cast<float (*)(Obj)>(const_cast<void*>(main(member))); };
    const auto setBool = [&](const char* member) { return reinterpret_cast<void (*)(Obj, bool)>(const_cast<void*>(main(member))); };
    const auto getBool = [&](const char* member) { return reinterpret_cast<bool (*)(Obj)>(const_cast<void*>(main(member))); };

    // Each curve property lands in its own record; the multiplier is its scalar.
    struct CurveRow
    {
        const char* name;
        // A reference into the live system, so the row shows what the setter wrote without going
        // through the getter.
        const MinMaxCurve& field;
    };
    InitialModule& initial = system.GetModules().initial;
    // Script names and native fields differ in places: SizeX is stored in startSize, RotationZ in
    // startRotation, and the start delay lives in the system's settings, not in the initial
    // module.
    const CurveRow curves[] = {{"StartDelay", system.GetReadOnlyState().startDelay}, {"StartLifetime", initial.startLifetime},
        {"StartSpeed", initial.startSpeed}, {"StartSizeX", initial.startSize}, {"StartSizeY", initial.startSizeY},
        {"StartSizeZ", initial.startSizeZ}, {"StartRotationX", initial.startRotationX}, {"StartRotationY", initial.startRotationY},
        {"StartRotationZ", initial.startRotation}, {"GravityModifier", initial.gravityModifier}};
    // The value grows from row to row, so a setter that reached the record of another property
    // would leave the wrong number in this one.
    float value = 1.5f;
    for (const CurveRow& row : curves)
    {
        const std::string name = row.name;
        // Cleared for each row, so the mark tested below comes from this setter and not from an
        // earlier one.
        system.GetState().scriptModified = false;
        // Two constants one apart, 0.5 and 1.5 for the first row. The lower one is checked through
        // the getter and the upper one in the record itself.
        const ScriptingMinMaxCurve managed{3, 0.0f, nullptr, nullptr, value - 1.0f, value};
        setCurve(("Set" + name).c_str())(self, &managed);
        EXPECT_EQ(row.field.GetMode(), kMinMaxCurveTwoScalars) << name;
        EXPECT_EQ(row.field.GetScalar(), value) << name;
        EXPECT_TRUE(system.GetState().scriptModified) << name;
        ScriptingMinMaxCurve back{};
        getCurve(("Get" + name).c_str())(self, &back);
        EXPECT_EQ(back.constantMin, value - 1.0f) << name;
        // Doubling gives a number that differs from the one just stored, 3 after 1.5 in the first
        // row, so the read shows the multiplier setter's own write.
        setFloat(("Set" + name + "Multiplier").c_str())(self, value * 2.0f);
        EXPECT_EQ(getFloat(("Get" + name + "Multiplier").c_str())(self), value * 2.0f) << name;
        // Without a system a multiplier reads as 0, while the curve getter of the same property
        // throws.
        EXPECT_EQ(getFloat(("Get" + name + "Multiplier").c_str())(nullptr), 0.0f) << name;
        EXPECT_EQ(CatchManagedText([&] { getCurve(("Get" + name).c_str())(nullptr, &back); }), kModuleInstanceText) << name;
        EXPECT_EQ(CatchManagedText([&] { setCurve(("Set" + name).c_str())(nullptr, &managed); }), kModuleInstanceText) << name;
        value += 1.0f;
    }

    // A multiplier on a curve property rebuilds the closed form it scales.
    AnimationCurveFloat ramp = Ramp(0.0f, 1.0f);
    // The ramp is 1 at time 1, so a speed of 2 is stored first and the new multiplier should raise
    // it to 6. A result of 2 would mean that the closed form still holds the old scale.
    const ScriptingMinMaxCurve curveMode{1, 2.0f, nullptr, ManagedCurve(ramp), 0.0f, 0.0f};
    setCurve("SetStartSpeed")(self, &curveMode);
    setFloat("SetStartSpeedMultiplier")(self, 6.0f);
    // Evaluate4 below is meant to test the closed form, so the curve has to be optimized at this
    // point.
    ASSERT_TRUE(initial.startSpeed.IsOptimized());
    // Evaluate4 works on four times and four random values at once. The four lanes are equal here,
    // so checking the first is enough.
    float t[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float out[4] = {};
    initial.startSpeed.Evaluate4(t, r, out);
    EXPECT_FLOAT_EQ(out[0], 6.0f) << "the closed form follows the new multiplier";

    struct BoolRow
    {
        const char* name;
        // Refers to the flag in its native home: the two 3D switches are in the initial module and
        // the others in the system's settings.
        const bool& field;
    };
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const BoolRow bools[] = {{"StartSize3D", initial.size3D}, {"StartRotation3D", initial.rotation3D}, {"Loop", settings.looping},
        {"Prewarm", settings.prewarm}, {"UseUnscaledTime", settings.useUnscaledTime}, {"PlayOnAwake", settings.playOnAwake},
        {"UseRigidbodyForVelocity", settings.useRigidbodyForVelocity}};
    for (const BoolRow& row : bools)
    {
        const std::string name = row.name;
        // Both values are written, so one of the two writes changes the flag whatever it held at
        // the start.
        for (const bool flag : {true, false})
        {
            system.GetState().scriptModified = false;
            setBool(("Set" + name).c_str())(self, flag);
            EXPECT_EQ(row.field, flag) << name;
            EXPECT_EQ(getBool(("Get" + name).c_str())(self), flag) << name;
            EXPECT_TRUE(system.GetState().scriptModified) << name;
        }
        // A null owner reads as false here, but the setter of the same flag throws.
        EXPECT_FALSE(getBool(("Get" + name).c_str())(nullptr)) << name;
        EXPECT_EQ(CatchManagedText([&] { setBool(("Set" + name).c_str())(nullptr, true); }), kModuleInstanceText) << name;
    }

    // The duration is compared in its native field, which is called lengthInSec.
    setFloat("SetDuration")(self, 2.5f);
    EXPECT_EQ(settings.lengthInSec, 2.5f);
    setFloat("SetSimulationSpeed")(self, 0.25f);
    EXPECT_EQ(getFloat("GetSimulationSpeed")(self), 0.25f);
    setFloat("SetRandomizeRotationDirection")(self, 0.75f);
    EXPECT_EQ(initial.randomizeRotationDirection, 0.75f);
    // The limit is clamped when it is stored, so the getter returns 0 and a script never sees the
    // -3 again.
    ModuleCall<void(Obj, int32_t)>("MainModule", "SetMaxParticles")(self, -3);
    EXPECT_EQ(ModuleCall<int32_t(Obj)>("MainModule", "GetMaxParticles")(self), 0) << "a negative limit keeps none";
    ModuleCall<void(Obj, int32_t)>("MainModule", "SetStopAction")(self, 2);
    EXPECT_EQ(settings.stopAction, 2);
    ModuleCall<void(Obj, int32_t)>("MainModule", "SetScalingMode")(self, 0);
    EXPECT_EQ(ModuleCall<int32_t(Obj)>("MainModule", "GetScalingMode")(self), 0);
    // The simulation space is a number with more than two values, although the field that stores
    // it is named like a switch. A 2 has to arrive as 2 and not as 1.
    ModuleCall<void(Obj, int32_t)>("MainModule", "SetSimulationSpace")(self, 2);
    EXPECT_EQ(settings.moveWithTransform, 2);
    EXPECT_EQ(ModuleCall<int32_t(Obj)>("MainModule", "GetStopAction")(nullptr), 0);

    // The switch is tried both ways and ends on, so the colour calls below run on an enabled
    // module.
    setBool("SetEnabled")(self, false);
    EXPECT_FALSE(initial.GetEnabled());
    setBool("SetEnabled")(self, true);

    // The colour: the single colour mode writes the upper colour only.
    const ColorRGBAf green{0.0f, 1.0f, 0.0f, 1.0f};
    // Lower colour and gradients are left empty, because mode 0 takes just the upper colour.
    const ScriptingMinMaxGradient color{0, nullptr, nullptr, {}, green};
    const auto setColor = ModuleCall<void(Obj, const ScriptingMinMaxGradient*)>("MainModule", "SetStartColor");
    const auto getColor = ModuleCall<void(Obj, ScriptingMinMaxGradient*)>("MainModule", "GetStartColor");
    setColor(self, &color);
    EXPECT_EQ(initial.startColor.GetMaxColor().g, 1.0f);
    ScriptingMinMaxGradient read{};
    getColor(self, &read);
    // White has green at 1 as well, so the red channel at 0 is what shows that the stored colour
    // replaced the default.
    EXPECT_EQ(read.colorMax.r, 0.0f);
    EXPECT_EQ(read.colorMax.g, 1.0f);
    // The colour getter fills a struct through a pointer, and like the curve getters it throws for
    // a null owner instead of writing zeros.
    EXPECT_EQ(CatchManagedText([&] { getColor(nullptr, &read); }), kModuleInstanceText);
}

TEST_F(ParticleModuleBindingsTest, CustomSimulationSpaceStoresTheTransformsID)
{
    GameObject& space = Node("Space", false);
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    // The lookup returns a general component pointer. The cast holds because the search was for
    // the transform's own class record.
    Transform& transform = *static_cast<Transform*>(FindComponentOfType(space, *Transform::GetClassTypeRecord()));
    const Obj wrapper = m_Fake->WrapperOf(transform);
    ModuleCall<void(Obj, Obj)>("MainModule", "SetCustomSimulationSpace")(self, wrapper);
    // The setting keeps an instance ID and not a pointer. The getter turns the ID back into an
    // object and returns the wrapper that already belongs to it.
    EXPECT_EQ(system.GetReadOnlyState().moveWithCustomTransform, transform.GetInstanceID());
    EXPECT_EQ(ModuleCall<Obj(Obj)>("MainModule", "GetCustomSimulationSpace")(self), wrapper);
    // A null transform is a valid argument and is stored as ID 0, which reads back as null.
    ModuleCall<void(Obj, Obj)>("MainModule", "SetCustomSimulationSpace")(self, nullptr);
    EXPECT_EQ(system.GetReadOnlyState().moveWithCustomTransform, 0);
    EXPECT_EQ(ModuleCall<Obj(Obj)>("MainModule", "GetCustomSimulationSpace")(self), nullptr);
    // A null owner gives null here and throws nothing.
    EXPECT_EQ(ModuleCall<Obj(Obj)>("MainModule", "GetCustomSimulationSpace")(nullptr), nullptr);
}

TEST_F(ParticleModuleBindingsTest, BurstSlotsClampTheCountAndRefuseIndicesWithoutABurst)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    const auto setCount = ModuleCall<void(Obj, int32_t)>("EmissionModule", "SetBurstCount");
    const auto getCount = ModuleCall<int32_t(Obj)>("EmissionModule", "GetBurstCount");
    const auto setBurst = ModuleCall<void(Obj, int32_t, const Burst*)>("EmissionModule", "INTERNAL_CALL_SetBurst");
    const auto getBurst = ModuleCall<void(Obj, int32_t, Burst*)>("EmissionModule", "INTERNAL_CALL_GetBurst");
    EmissionModule& emission = system.GetModules().emission;

    struct CountRow
    {
        int32_t given;
        int32_t stored;
    };
    // There are eight burst slots, so 20 is cut to 8 and -4 is raised to 0. The last row leaves
    // the count at 0, which the read of an empty list below depends on.
    for (const CountRow row : {CountRow{20, 8}, CountRow{8, 8}, CountRow{3, 3}, CountRow{0, 0}, CountRow{-4, 0}})
    {
        setCount(self, row.given);
        EXPECT_EQ(getCount(self), row.stored) << row.given;
    }

    Burst none{};
    // The upper bound in the text is count - 1. With no bursts that is -1, and behind the dash it
    // prints as "0--1".
    EXPECT_EQ(CatchManagedText([&] { getBurst(self, 0, &none); }), "System.IndexOutOfRangeException: index (0) is out of bounds (0--1)")
        << "no burst to read";

    // Three bursts are in use from here on, with slots 3 to 7 beyond the count.
    setCount(self, 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        // Each burst is different: times 0, 0.5 and 1, counts 10, 11 and 12, cycles 0, 1 and 2. A
        // read therefore shows which slot it came from.
        const Burst burst{0.5f * float(i), {0, 0.0f, nullptr, nullptr, 0.0f, 10.0f + float(i)}, i, 0.25f};
        setBurst(self, i, &burst);
    }
    // The script's cycle count of 0 is kept as 1, and the script's 2 as 3. Code that reads the
    // native slot has to allow for the extra one.
    EXPECT_EQ(emission.bursts[0].cycleCount, 1u) << "stored one larger";
    EXPECT_EQ(emission.bursts[2].countCurve.GetScalar(), 12.0f);
    Burst read{};
    getBurst(self, 0, &read);
    EXPECT_EQ(read.cycleCount, 0) << "cycle count 0 reads back 0";
    // Index 9 is above the last burst in use, index 2, so the getter falls back to that burst:
    // time 0.5 * 2 = 1, count 12, cycles 2. Only negative indices and an empty list are refused
    // when reading.
    getBurst(self, 9, &read);
    EXPECT_EQ(read.time, 1.0f) << "an index past the bursts in use reads the last";
    EXPECT_EQ(read.count.constantMax, 12.0f);
    EXPECT_EQ(read.cycleCount, 2);
    EXPECT_EQ(read.repeatInterval, 0.25f);

    // The time of 9 appears in no stored burst, so finding it in a slot would mean that a refused
    // call had written.
    const Burst burst{9.0f, {0, 0.0f, nullptr, nullptr, 0.0f, 1.0f}, 0, 1.0f};
    // Writing is limited by the eight slots and not by the count of 3, hence "0-7" here. The
    // refused read two lines further names the bursts in use, "0-2".
    EXPECT_EQ(CatchManagedText([&] { setBurst(self, 8, &burst); }), "System.IndexOutOfRangeException: index (8) is out of bounds (0-7)");
    EXPECT_EQ(CatchManagedText([&] { setBurst(self, -1, &burst); }), "System.IndexOutOfRangeException: index (-1) is out of bounds (0-7)");
    EXPECT_EQ(CatchManagedText([&] { getBurst(self, -1, &read); }), "System.IndexOutOfRangeException: index (-1) is out of bounds (0-2)");
    for (const ParticleBurst& slot : emission.bursts)
        EXPECT_NE(slot.time, 9.0f) << "a refused burst writes no slot";

    // A module value made by script: the burst setter does nothing, the getter reads a zero burst.
    system.GetState().scriptModified = false;
    // Unlike the other emission setters this one returns quietly for a null owner. The cleared
    // mark shows that no system was changed.
    setBurst(nullptr, 0, &burst);
    EXPECT_FALSE(system.GetState().scriptModified);
    // Filled with values other than zero, so the checks below show that the getter overwrites the
    // struct and does not just leave it alone.
    Burst zero{1.0f, {3, 1.0f, nullptr, nullptr, 1.0f, 1.0f}, 5, 1.0f};
    getBurst(nullptr, 0, &zero);
    EXPECT_EQ(zero.time, 0.0f);
    EXPECT_EQ(zero.count.mode, 0);
    EXPECT_EQ(zero.count.constantMax, 0.0f);
    EXPECT_EQ(zero.cycleCount, 0);
    // The count setter throws for a null owner although the burst setter beside it does not, and
    // the count getter returns 0.
    EXPECT_EQ(CatchManagedText([&] { setCount(nullptr, 1); }), kModuleInstanceText);
    EXPECT_EQ(getCount(nullptr), 0);
}

TEST_F(ParticleModuleBindingsTest, EmissionRatesAndSwitch)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    // Mode 0 is the single constant, so the rate is the upper constant of 42.
    const ScriptingMinMaxCurve rate{0, 0.0f, nullptr, nullptr, 0.0f, 42.0f};
    ModuleCall<void(Obj, const ScriptingMinMaxCurve*)>("EmissionModule", "SetRateOverTime")(self, &rate);
    EXPECT_EQ(system.GetModules().emission.rateOverTime.GetScalar(), 42.0f);
    // With a constant rate the multiplier is the constant itself, so setting it to 3 makes the
    // curve getter return 3 as the upper constant.
    ModuleCall<void(Obj, float)>("EmissionModule", "SetRateOverDistanceMultiplier")(self, 3.0f);
    EXPECT_EQ(system.GetModules().emission.rateOverDistance.GetScalar(), 3.0f);
    ScriptingMinMaxCurve read{};
    ModuleCall<void(Obj, ScriptingMinMaxCurve*)>("EmissionModule", "GetRateOverDistance")(self, &read);
    EXPECT_EQ(read.constantMax, 3.0f);
    // The switch is read through the binding and in the module, so a getter and setter that agreed
    // on a wrong field would still fail.
    ModuleCall<void(Obj, bool)>("EmissionModule", "SetEnabled")(self, false);
    EXPECT_FALSE(ModuleCall<bool(Obj)>("EmissionModule", "GetEnabled")(self));
    EXPECT_FALSE(system.GetModules().emission.GetEnabled());
}

// The over-lifetime and by-speed modules: every curve property reaches its own record, every
// switch and flag its own field, and the speed ranges cross as two floats.
TEST_F(ParticleModuleBindingsTest, LifetimeAndSpeedModulesReachTheirOwnFields)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    // The rows below hold references into this object, so the system has to stay alive for the
    // whole test.
    ParticleSystemModules& m = system.GetModules();
    // As in the main module test, the function comes back untyped and is cast at the place where
    // its signature is known.
    const auto call = [](const char* module, const std::string& member) { return ModuleCall<const void>(module, member.c_str()); };

    struct CurveRow
    {
        const char* module;
        const char* name;
        const MinMaxCurve& field;
    };
    // The main axis of a module is stored in a field called curve: that is X for the two size
    // modules but Z for the two rotation modules. Dampen in the collision module is a curve, while
    // the velocity limit has a plain number of the same name, tested further down.
    const CurveRow curves[] = {{"VelocityOverLifetimeModule", "X", m.velocity.x}, {"VelocityOverLifetimeModule", "Y", m.velocity.y},
        {"VelocityOverLifetimeModule", "Z", m.velocity.z}, {"LimitVelocityOverLifetimeModule", "X", m.clampVelocity.x},
        {"LimitVelocityOverLifetimeModule", "Y", m.clampVelocity.y}, {"LimitVelocityOverLifetimeModule", "Z", m.clampVelocity.z},
        {"LimitVelocityOverLifetimeModule", "Magnitude", m.clampVelocity.magnitude},
        {"LimitVelocityOverLifetimeModule", "Drag", m.clampVelocity.drag}, {"InheritVelocityModule", "Curve", m.inheritVelocity.curve},
        {"ForceOverLifetimeModule", "X", m.force.x}, {"ForceOverLifetimeModule", "Y", m.force.y}, {"ForceOverLifetimeModule", "Z", m.force.z},
        {"SizeOverLifetimeModule", "X", m.size.curve}, {"SizeOverLifetimeModule", "Y", m.size.y}, {"SizeOverLifetimeModule", "Z", m.size.z},
        {"SizeBySpeedModule", "X", m.sizeBySpeed.curve}, {"SizeBySpeedModule", "Y", m.sizeBySpeed.y}, {"SizeBySpeedModule", "Z", m.sizeBySpeed.z},
        {"RotationOverLifetimeModule", "X", m.rotation.x}, {"RotationOverLifetimeModule", "Y", m.rotation.y},
        {"RotationOverLifetimeModule", "Z", m.rotation.curve}, {"RotationBySpeedModule", "X", m.rotationBySpeed.x},
        {"RotationBySpeedModule", "Y", m.rotationBySpeed.y}, {"RotationBySpeedModule", "Z", m.rotationBySpeed.curve},
        {"CollisionModule", "Dampen", m.collision.dampen}, {"CollisionModule", "Bounce", m.collision.bounce},
        {"CollisionModule", "LifetimeLoss", m.collision.energyLossOnCollision}};
    // The rows get 0.5, 1.5, 2.5 and so on, so no two curves hold the same number and a crossed
    // pair of setters is noticed.
    float value = 0.5f;
    for (const CurveRow& row : curves)
    {
        const std::string what = std::string(row.module) + "." + row.name;
        const auto set = reinterpret_cast<void (*)(Obj, const ScriptingMinMaxCurve*)>(const_cast<void*>(call(row.module, std::string("Set") + row.name)));
        const auto get = reinterpret_cast<void (*)(Obj, ScriptingMinMaxCurve*)>(const_cast<void*>(call(row.module, std::string("Get") + row.name)));
        const auto setMultiplier = reinterpret_cast<void (*)(Obj, float)>(const_cast<void*>(call(row.module, std::string("Set") + row.name + "Multiplier")));
        system.GetState().scriptModified = false;
        // A single constant is enough here, because the conversion of the other modes has its own
        // tests.
        const ScriptingMinMaxCurve managed{0, 0.0f, nullptr, nullptr, 0.0f, value};
        set(self, &managed);
        EXPECT_EQ(row.field.GetMode(), kMinMaxCurveScalar) << what;
        EXPECT_EQ(row.field.GetScalar(), value) << what;
        EXPECT_TRUE(system.GetState().scriptModified) << what;
        // Adding 100 goes above the values the rows themselves use, so reading it back proves that
        // the multiplier setter wrote to this row's curve.
        setMultiplier(self, value + 100.0f);
        ScriptingMinMaxCurve back{};
        get(self, &back);
        EXPECT_EQ(back.constantMax, value + 100.0f) << what;
        // Just the curve setter is tried without a system here; the getters' behaviour is covered
        // with the main module.
        EXPECT_EQ(CatchManagedText([&] { set(nullptr, &managed); }), kModuleInstanceText) << what;
        value += 1.0f;
    }

    struct FlagRow
    {
        const char* module;
        const char* name;
        // Refers to the flag in the live module, so a setter that wrote to a neighbouring flag is
        // caught even when its getter reads the same wrong place.
        const bool& field;
    };
    const FlagRow flags[] = {{"VelocityOverLifetimeModule", "WorldSpace", m.velocity.inWorldSpace},
        {"LimitVelocityOverLifetimeModule", "SeparateAxes", m.clampVelocity.separateAxis},
        {"LimitVelocityOverLifetimeModule", "WorldSpace", m.clampVelocity.inWorldSpace},
        {"LimitVelocityOverLifetimeModule", "MultiplyDragByParticleSize", m.clampVelocity.multiplyDragByParticleSize},
        {"LimitVelocityOverLifetimeModule", "MultiplyDragByParticleVelocity", m.clampVelocity.multiplyDragByParticleVelocity},
        {"ForceOverLifetimeModule", "WorldSpace", m.force.inWorldSpace}, {"ForceOverLifetimeModule", "Randomized", m.force.randomizePerFrame},
        {"SizeOverLifetimeModule", "SeparateAxes", m.size.separateAxes}, {"SizeBySpeedModule", "SeparateAxes", m.sizeBySpeed.separateAxes},
        {"RotationOverLifetimeModule", "SeparateAxes", m.rotation.separateAxes},
        {"RotationBySpeedModule", "SeparateAxes", m.rotationBySpeed.separateAxes}};
    for (const FlagRow& row : flags)
    {
        const std::string what = std::string(row.module) + "." + row.name;
        const auto set = reinterpret_cast<void (*)(Obj, bool)>(const_cast<void*>(call(row.module, std::string("Set") + row.name)));
        const auto get = reinterpret_cast<bool (*)(Obj)>(const_cast<void*>(call(row.module, std::string("Get") + row.name)));
        // Ends with the flag off, so it cannot hide a wrong write to another row's flag later in
        // the table.
        for (const bool flag : {true, false})
        {
            set(self, flag);
            EXPECT_EQ(row.field, flag) << what;
            EXPECT_EQ(get(self), flag) << what;
        }
        // Flags read as false without a system, and no exception is thrown.
        EXPECT_FALSE(get(nullptr)) << what;
    }

    struct SwitchRow
    {
        const char* module;
        // The switch is part of the common module base, so one reference type serves the ten
        // modules in the table.
        const ParticleSystemModule& field;
    };
    const SwitchRow switches[] = {{"VelocityOverLifetimeModule", m.velocity}, {"LimitVelocityOverLifetimeModule", m.clampVelocity},
        {"InheritVelocityModule", m.inheritVelocity}, {"ForceOverLifetimeModule", m.force}, {"ColorOverLifetimeModule", m.color},
        {"ColorBySpeedModule", m.colorBySpeed}, {"SizeOverLifetimeModule", m.size}, {"SizeBySpeedModule", m.sizeBySpeed},
        {"RotationOverLifetimeModule", m.rotation}, {"RotationBySpeedModule", m.rotationBySpeed}};
    for (const SwitchRow& row : switches)
    {
        // Each module registers its own pair of switch functions under the same two member names,
        // so the module name alone decides which switch is reached.
        const auto set = reinterpret_cast<void (*)(Obj, bool)>(const_cast<void*>(call(row.module, "SetEnabled")));
        const auto get = reinterpret_cast<bool (*)(Obj)>(const_cast<void*>(call(row.module, "GetEnabled")));
        set(self, true);
        EXPECT_TRUE(row.field.GetEnabled()) << row.module;
        EXPECT_TRUE(get(self)) << row.module;
        set(self, false);
        EXPECT_FALSE(row.field.GetEnabled()) << row.module;
    }

    ModuleCall<void(Obj, int32_t)>("InheritVelocityModule", "SetMode")(self, 1);
    EXPECT_EQ(m.inheritVelocity.mode, 1);
    // This dampening is a plain float, not a curve, so it has no multiplier and no mode.
    ModuleCall<void(Obj, float)>("LimitVelocityOverLifetimeModule", "SetDampen")(self, 0.25f);
    EXPECT_EQ(m.clampVelocity.dampen, 0.25f);

    struct RangeRow
    {
        const char* module;
        // The lower speed is in x and the upper speed in y.
        const Vector2f& field;
    };
    const RangeRow ranges[] = {{"ColorBySpeedModule", m.colorBySpeed.range}, {"SizeBySpeedModule", m.sizeBySpeed.range},
        {"RotationBySpeedModule", m.rotationBySpeed.range}};
    for (const RangeRow& row : ranges)
    {
        // Different ends, so swapped parts would show: the upper end is checked in the module and
        // the lower one through the getter.
        const Vector2f range(2.0f, 7.0f);
        ModuleCall<void(Obj, const Vector2f*)>(row.module, "INTERNAL_CALL_SetRange")(self, &range);
        EXPECT_EQ(row.field.y, 7.0f) << row.module;
        // Starts at 9, so the 2 and later the 0 must have been written by the getter.
        Vector2f back(9.0f, 9.0f);
        ModuleCall<void(Obj, Vector2f*)>(row.module, "INTERNAL_CALL_GetRange")(self, &back);
        EXPECT_EQ(back.x, 2.0f) << row.module;
        // Without a system the getter writes a zero range over what the last read left there,
        // while the setter throws.
        ModuleCall<void(Obj, Vector2f*)>(row.module, "INTERNAL_CALL_GetRange")(nullptr, &back);
        EXPECT_EQ(back.y, 0.0f) << "a zero range without a system: " << row.module;
        EXPECT_EQ(CatchManagedText([&] { ModuleCall<void(Obj, const Vector2f*)>(row.module, "INTERNAL_CALL_SetRange")(nullptr, &range); }),
            kModuleInstanceText)
            << row.module;
    }

    const ColorRGBAf red{1.0f, 0.0f, 0.0f, 1.0f};
    const ColorRGBAf blue{0.0f, 0.0f, 1.0f, 1.0f};
    for (const char* module : {"ColorOverLifetimeModule", "ColorBySpeedModule"})
    {
        // Mode 2 takes two colours, the lower one red and the upper one blue.
        const ScriptingMinMaxGradient colors{2, nullptr, nullptr, red, blue};
        ModuleCall<void(Obj, const ScriptingMinMaxGradient*)>(module, "SetColor")(self, &colors);
        ScriptingMinMaxGradient back{};
        ModuleCall<void(Obj, ScriptingMinMaxGradient*)>(module, "GetColor")(self, &back);
        EXPECT_EQ(back.mode, 2) << module;
        EXPECT_EQ(back.colorMin.r, 1.0f) << module;
        EXPECT_EQ(back.colorMax.b, 1.0f) << module;
    }
    // Read from the native records after both modules were set, so the second setter is seen not
    // to have disturbed the first module.
    EXPECT_EQ(m.color.gradient.GetMinColor().r, 1.0f);
    EXPECT_EQ(m.colorBySpeed.gradient.GetMaxColor().b, 1.0f);
}

// The shape: plain values, the multi-mode parameters' parts, the vectors and the speed curves
// reach their fields; a new mesh drops the cached one, the same mesh again keeps it.
TEST_F(ParticleModuleBindingsTest, ShapeSettingsAndTheMeshReferenceDropTheCachedMesh)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    // The shape is read directly throughout, both for the stored settings and for the mesh cache,
    // which has no binding of its own.
    ShapeModule& shape = system.GetModules().shape;

    struct FloatRow
    {
        const char* name;
        const float& field;
    };
    // Radius and arc are grouped settings, each with a value, a spread, a mode and a speed. Their
    // parts have separate script properties, which is why "Radius" lands in radius.value and
    // "ArcSpread" in arc.spread.
    const FloatRow floats[] = {{"RandomDirectionAmount", shape.randomDirectionAmount}, {"SphericalDirectionAmount", shape.sphericalDirectionAmount},
        {"RandomPositionAmount", shape.randomPositionAmount}, {"Radius", shape.radius.value}, {"RadiusSpread", shape.radius.spread},
        {"RadiusThickness", shape.radiusThickness}, {"Angle", shape.angle}, {"Length", shape.length}, {"NormalOffset", shape.meshNormalOffset},
        {"Arc", shape.arc.value}, {"ArcSpread", shape.arc.spread}, {"DonutRadius", shape.donutRadius}};
    // Starting at -2 in steps of 0.5, the first four rows get negative numbers. These have to be
    // stored unchanged, since the setters do not limit the range.
    float value = -2.0f;
    for (const FloatRow& row : floats)
    {
        ModuleCall<void(Obj, float)>("ShapeModule", (std::string("Set") + row.name).c_str())(self, value);
        EXPECT_EQ(row.field, value) << row.name << ": stored without a range test";
        EXPECT_EQ(ModuleCall<float(Obj)>("ShapeModule", (std::string("Get") + row.name).c_str())(self), value) << row.name;
        value += 0.5f;
    }
    EXPECT_EQ(ModuleCall<float(Obj)>("ShapeModule", "GetRadius")(nullptr), 0.0f) << "a module value made by script reads 0";
    EXPECT_EQ(CatchManagedText([&] { ModuleCall<void(Obj, float)>("ShapeModule", "SetRadius")(nullptr, 1.0f); }), kModuleInstanceText);

    struct IntRow
    {
        const char* name;
        const int32_t& field;
    };
    // Radius and arc modes are the third part of those grouped settings, and the mesh shape type
    // is stored in the field called placementMode.
    const IntRow ints[] = {{"ShapeType", shape.type}, {"RadiusMode", shape.radius.mode}, {"MeshShapeType", shape.placementMode},
        {"MeshMaterialIndex", shape.meshMaterialIndex}, {"ArcMode", shape.arc.mode}};
    for (const IntRow& row : ints)
    {
        // Every row gets the same number, so the check relies on the field not holding a 2
        // beforehand.
        ModuleCall<void(Obj, int32_t)>("ShapeModule", (std::string("Set") + row.name).c_str())(self, 2);
        EXPECT_EQ(row.field, 2) << row.name;
        EXPECT_EQ(ModuleCall<int32_t(Obj)>("ShapeModule", (std::string("Get") + row.name).c_str())(self), 2) << row.name;
    }
    // These flags are checked through their getters alone, once on and once off.
    for (const char* name : {"AlignToDirection", "UseMeshMaterialIndex", "UseMeshColors"})
    {
        ModuleCall<void(Obj, bool)>("ShapeModule", (std::string("Set") + name).c_str())(self, true);
        EXPECT_TRUE(ModuleCall<bool(Obj)>("ShapeModule", (std::string("Get") + name).c_str())(self)) << name;
        ModuleCall<void(Obj, bool)>("ShapeModule", (std::string("Set") + name).c_str())(self, false);
        EXPECT_FALSE(ModuleCall<bool(Obj)>("ShapeModule", (std::string("Get") + name).c_str())(self)) << name;
    }

    struct VectorRow
    {
        const char* name;
        const Vector3f& field;
    };
    const VectorRow vectors[] = {{"BoxThickness", shape.boxThickness}, {"Position", shape.position}, {"Rotation", shape.rotation}, {"Scale", shape.scale}};
    for (const VectorRow& row : vectors)
    {
        // Three different parts with a negative one in the middle. Each is looked at once: y in
        // the module, z through the getter.
        const Vector3f given(1.0f, -2.0f, 3.0f);
        ModuleCall<void(Obj, const Vector3f*)>("ShapeModule", (std::string("INTERNAL_CALL_Set") + row.name).c_str())(self, &given);
        EXPECT_EQ(row.field.y, -2.0f) << row.name;
        Vector3f back(9.0f, 9.0f, 9.0f);
        ModuleCall<void(Obj, Vector3f*)>("ShapeModule", (std::string("INTERNAL_CALL_Get") + row.name).c_str())(self, &back);
        EXPECT_EQ(back.z, 3.0f) << row.name;
        // The same struct is used again: its x is 1 from the read before, so the 0 shows that a
        // null owner makes the getter write zeros.
        ModuleCall<void(Obj, Vector3f*)>("ShapeModule", (std::string("INTERNAL_CALL_Get") + row.name).c_str())(nullptr, &back);
        EXPECT_EQ(back.x, 0.0f) << "a zero vector without a system: " << row.name;
    }

    for (const char* name : {"RadiusSpeed", "ArcSpeed"})
    {
        const ScriptingMinMaxCurve speed{0, 0.0f, nullptr, nullptr, 0.0f, 4.0f};
        ModuleCall<void(Obj, const ScriptingMinMaxCurve*)>("ShapeModule", (std::string("Set") + name).c_str())(self, &speed);
        // The speed is a curve in constant mode, so its multiplier getter returns the constant, 4.
        EXPECT_EQ(ModuleCall<float(Obj)>("ShapeModule", (std::string("Get") + name + "Multiplier").c_str())(self), 4.0f) << name;
    }
    EXPECT_EQ(shape.arc.speed.GetScalar(), 4.0f);

    // A mesh the shape has looked up: setting it again keeps the cache, another mesh drops it.
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    // One triangle is enough geometry for the shape to accept the mesh and cache it below.
    const Vector3f points[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetVertices(points, 3);
    mesh->SetSubMeshCount(1, false);
    // Stops here if the indices are refused, because the cache checks below need a mesh with a
    // triangle in it.
    ASSERT_TRUE(mesh->SetIndices16(indices, 3, 0, kPrimitiveTriangles, true));
    auto* other = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const auto setMesh = ModuleCall<void(Obj, Obj)>("ShapeModule", "SetMesh");
    // The number rows above left the type at 2, so the mesh shape is selected again before the
    // shape is handed to Resolve.
    shape.type = ShapeModule::kShapeMesh;
    setMesh(self, m_Fake->WrapperOf(*mesh));
    EXPECT_EQ(shape.mesh, mesh->GetInstanceID());
    // Setting the mesh stores its ID and no more. Resolve turns the ID into the cached pointer, so
    // the cache has to be filled here before the test can tell whether it is kept or dropped.
    shape.meshSource.Resolve(shape);
    ASSERT_EQ(shape.meshSource.GetCachedMesh(), mesh);
    // Keeping the cache needs a comparison with the stored ID, since a setter that cleared it on
    // each call would force a new lookup every time a script repeats itself.
    setMesh(self, m_Fake->WrapperOf(*mesh));
    EXPECT_EQ(shape.meshSource.GetCachedMesh(), mesh) << "the same mesh keeps the cache";
    EXPECT_EQ(ModuleCall<Obj(Obj)>("ShapeModule", "GetMesh")(self), m_Fake->WrapperOf(*mesh));
    // The cached pointer belongs to the old mesh and would be wrong for the new ID, so it has to
    // go in the same call.
    setMesh(self, m_Fake->WrapperOf(*other));
    EXPECT_EQ(shape.meshSource.GetCachedMesh(), nullptr) << "another mesh is looked up again";
    // Null is stored as ID 0. The setter accepts it as "no mesh", and throws only for a null
    // owner, as checked below.
    setMesh(self, nullptr);
    EXPECT_EQ(shape.mesh, 0);
    EXPECT_EQ(ModuleCall<Obj(Obj)>("ShapeModule", "GetMesh")(self), nullptr);
    EXPECT_EQ(ModuleCall<Obj(Obj)>("ShapeModule", "GetMeshRenderer")(self), nullptr);
    EXPECT_EQ(CatchManagedText([&] { setMesh(nullptr, nullptr); }), kModuleInstanceText);
    // The shape holds no ID of either mesh by now, so they can be destroyed without leaving it a
    // dead reference.
    DestroyObjectInstance(mesh);
    DestroyObjectInstance(other);
}

// Noise, lights and trails: each curve reaches its own record, the trail's texture mode arrives
// as a float and is truncated, and a change of the trail's space is flagged only when it changes.
TEST_F(ParticleModuleBindingsTest, NoiseLightsAndTrailSettings)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    ParticleSystemModules& m = system.GetModules();

    struct CurveRow
    {
        const char* module;
        const char* name;
        const MinMaxCurve& field;
        // Where this is false the test does not look the multiplier getter up, as ModuleCall
        // reports a name it cannot find as a failure.
        bool multiplier;
    };
    // The X strength is stored in the field called strength, without an axis in its name, while X
    // of the remap curves is remapX.
    const CurveRow curves[] = {{"NoiseModule", "StrengthX", m.noise.strength, true}, {"NoiseModule", "StrengthY", m.noise.strengthY, true},
        {"NoiseModule", "StrengthZ", m.noise.strengthZ, true}, {"NoiseModule", "ScrollSpeed", m.noise.scrollSpeed, true},
        {"NoiseModule", "RemapX", m.noise.remapX, true}, {"NoiseModule", "RemapY", m.noise.remapY, true},
        {"NoiseModule", "RemapZ", m.noise.remapZ, true}, {"NoiseModule", "PositionAmount", m.noise.positionAmount, false},
        {"NoiseModule", "RotationAmount", m.noise.rotationAmount, false}, {"NoiseModule", "SizeAmount", m.noise.sizeAmount, false},
        {"LightsModule", "Range", m.lights.rangeCurve, true}, {"LightsModule", "Intensity", m.lights.intensityCurve, true},
        {"TrailModule", "Lifetime", m.trail.lifetime, true}, {"TrailModule", "WidthOverTrail", m.trail.widthOverTrail, true}};
    float value = 0.25f;
    for (const CurveRow& row : curves)
    {
        const std::string what = std::string(row.module) + "." + row.name;
        // Two constants of opposite sign, -0.25 and 0.25 for the first row, so a swap of the lower
        // and upper one changes the sign and is seen.
        const ScriptingMinMaxCurve managed{3, 0.0f, nullptr, nullptr, -value, value};
        ModuleCall<void(Obj, const ScriptingMinMaxCurve*)>(row.module, ("Set" + std::string(row.name)).c_str())(self, &managed);
        EXPECT_EQ(row.field.GetMinScalar(), -value) << what;
        EXPECT_EQ(row.field.GetScalar(), value) << what;
        if (row.multiplier)
        {
            // In two-constant mode the multiplier is the upper constant, so the negative lower one
            // does not affect it.
            EXPECT_EQ(ModuleCall<float(Obj)>(row.module, ("Get" + std::string(row.name) + "Multiplier").c_str())(self), value) << what;
        }
        value += 1.0f;
    }

    ModuleCall<void(Obj, int32_t)>("NoiseModule", "SetOctaveCount")(self, 3);
    EXPECT_EQ(m.noise.octaves, 3);
    ModuleCall<void(Obj, int32_t)>("NoiseModule", "SetQuality")(self, 0);
    EXPECT_EQ(m.noise.quality, 0);
    ModuleCall<void(Obj, float)>("NoiseModule", "SetFrequency")(self, 2.0f);
    EXPECT_EQ(m.noise.frequency, 2.0f);
    ModuleCall<void(Obj, bool)>("NoiseModule", "SetDamping")(self, false);
    EXPECT_FALSE(m.noise.damping);
    // From here on the lights module's plain settings, then one of the trail's. They are checked
    // in their fields or through their getters.
    ModuleCall<void(Obj, int32_t)>("LightsModule", "SetMaxLights")(self, 7);
    EXPECT_EQ(m.lights.maxLights, 7);
    ModuleCall<void(Obj, float)>("LightsModule", "SetRatio")(self, 0.5f);
    EXPECT_EQ(ModuleCall<float(Obj)>("LightsModule", "GetRatio")(self), 0.5f);
    EXPECT_EQ(ModuleCall<Obj(Obj)>("LightsModule", "GetLightPrefab")(self), nullptr) << "no light stored";
    ModuleCall<void(Obj, bool)>("TrailModule", "SetSizeAffectsLifetime")(self, true);
    EXPECT_TRUE(m.trail.sizeAffectsLifetime);

    const auto setTextureMode = ModuleCall<void(Obj, float)>("TrailModule", "SetTextureMode");
    // The float that the script's call passes and the whole number that should be stored for it.
    struct ModeRow
    {
        float given;
        int32_t stored;
    };
    // 1.9 becomes 1 and -1.5 becomes -1, both cut toward zero. Values beyond the int range end at
    // its limits and NaN becomes 0. A bare C++ cast has undefined behaviour for those last three,
    // so the conversion has to test for them first.
    for (const ModeRow row : {ModeRow{1.9f, 1}, ModeRow{3.0f, 3}, ModeRow{-1.5f, -1}, ModeRow{1e20f, INT32_MAX}, ModeRow{-1e20f, INT32_MIN},
             ModeRow{std::numeric_limits<float>::quiet_NaN(), 0}})
    {
        setTextureMode(self, row.given);
        EXPECT_EQ(ModuleCall<int32_t(Obj)>("TrailModule", "GetTextureMode")(self), row.stored) << row.given;
    }

    const auto setWorldSpace = ModuleCall<void(Obj, bool)>("TrailModule", "SetWorldSpace");
    // Sets the space and its change mark by hand, so the test does not depend on the module's
    // defaults.
    m.trail.worldSpace = false;
    m.trail.worldSpaceChanged = false;
    setWorldSpace(self, false);
    EXPECT_FALSE(m.trail.worldSpaceChanged) << "the same space changes nothing";
    // Now the value really changes, so the setter stores it and raises the mark. The mark is
    // separate from the space itself, so code that sees the mark knows a switch took place.
    setWorldSpace(self, true);
    EXPECT_TRUE(m.trail.worldSpace);
    EXPECT_TRUE(m.trail.worldSpaceChanged);

    const ColorRGBAf red{1.0f, 0.0f, 0.0f, 1.0f};
    // Red has green at 0 where the default white has 1, so the green channel tells a written
    // colour from an untouched one.
    const ScriptingMinMaxGradient color{0, nullptr, nullptr, {}, red};
    ModuleCall<void(Obj, const ScriptingMinMaxGradient*)>("TrailModule", "SetColorOverTrail")(self, &color);
    EXPECT_EQ(m.trail.colorOverTrail.GetMaxColor().g, 0.0f);
    EXPECT_EQ(m.trail.colorOverLifetime.GetMaxColor().g, 1.0f) << "the other colour is untouched";
    // The setter has to test the owner before it compares the old and new space, as both live in
    // the module.
    EXPECT_EQ(CatchManagedText([&] { setWorldSpace(nullptr, true); }), kModuleInstanceText);
}

// The custom-data streams' curves and colours: the stream is tested first, then the component;
// each component and stream has its own record.
TEST_F(ParticleModuleBindingsTest, CustomDataVectorsAndColorsPerStreamAndComponent)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    CustomDataModule& custom = system.GetModules().customData;
    const auto setVector = ModuleCall<void(Obj, int32_t, int32_t, const ScriptingMinMaxCurve*)>("CustomDataModule", "SetVector");
    const auto getVector = ModuleCall<void(Obj, int32_t, int32_t, ScriptingMinMaxCurve*)>("CustomDataModule", "GetVector");
    // The expected record for each stream and component, written out by hand, so the test does not
    // repeat the bindings' own way of choosing one.
    const MinMaxCurve* const expected[2][4] = {{&custom.vector0X, &custom.vector0Y, &custom.vector0Z, &custom.vector0W},
        {&custom.vector1X, &custom.vector1Y, &custom.vector1Z, &custom.vector1W}};
    for (int32_t stream = 0; stream < 2; ++stream)
        for (int32_t component = 0; component < 4; ++component)
        {
            // Gives 0 to 3 for stream 0 and 10 to 13 for stream 1, so each of the eight records
            // has its own number.
            const float value = float(10 * stream + component);
            const ScriptingMinMaxCurve managed{0, 0.0f, nullptr, nullptr, 0.0f, value};
            setVector(self, stream, component, &managed);
            EXPECT_EQ(expected[stream][component]->GetScalar(), value) << stream << "/" << component;
            ScriptingMinMaxCurve back{};
            getVector(self, stream, component, &back);
            EXPECT_EQ(back.constantMax, value) << stream << "/" << component;
        }

    // The 99 is used in the refused calls and occurs in no stored record.
    const ScriptingMinMaxCurve managed{0, 0.0f, nullptr, nullptr, 0.0f, 99.0f};
    // The component is reported as "index" and the stream as "stream", so the text tells which
    // argument was out of range.
    EXPECT_EQ(CatchManagedText([&] { setVector(self, 0, 4, &managed); }), "System.IndexOutOfRangeException: index (4) is out of bounds (0-3)");
    EXPECT_EQ(CatchManagedText([&] { setVector(self, 1, -1, &managed); }), "System.IndexOutOfRangeException: index (-1) is out of bounds (0-3)");
    // Owner, stream and component are wrong at once. The text names the stream, so that test comes
    // before the other two.
    EXPECT_EQ(CatchManagedText([&] { setVector(nullptr, 2, 9, &managed); }), "System.IndexOutOfRangeException: stream (2) is out of bounds (0-1)")
        << "the stream is tested first";
    // With valid numbers the null owner is what remains to refuse. The exception has no text here,
    // unlike the module setters that explain how to get an instance.
    EXPECT_EQ(CatchManagedText([&] { setVector(nullptr, 0, 0, &managed); }), "System.NullReferenceException: ");
    // The last record still has the value from the loop, 10 * 1 + 3 = 13.
    EXPECT_EQ(custom.vector1W.GetScalar(), 13.0f) << "a refused call writes nothing";

    const ColorRGBAf red{1.0f, 0.0f, 0.0f, 1.0f};
    const ScriptingMinMaxGradient color{0, nullptr, nullptr, {}, red};
    // Colours have no component, so the call takes the stream alone.
    ModuleCall<void(Obj, int32_t, const ScriptingMinMaxGradient*)>("CustomDataModule", "SetColor")(self, 1, &color);
    EXPECT_EQ(custom.color1.GetMaxColor().g, 0.0f);
    EXPECT_EQ(custom.color0.GetMaxColor().g, 1.0f) << "stream 0 keeps its colour";
    ScriptingMinMaxGradient back{};
    ModuleCall<void(Obj, int32_t, ScriptingMinMaxGradient*)>("CustomDataModule", "GetColor")(self, 1, &back);
    EXPECT_EQ(back.colorMax.r, 1.0f);
    // The stream is tested when reading too, with the same text as when writing.
    EXPECT_EQ(CatchManagedText([&] { ModuleCall<void(Obj, int32_t, ScriptingMinMaxGradient*)>("CustomDataModule", "GetColor")(self, 2, &back); }),
        "System.IndexOutOfRangeException: stream (2) is out of bounds (0-1)");
}

// The texture sheet: values reach their fields, the cycle count is a whole number kept as a
// float, and the sprite list checks its index against its length.
TEST_F(ParticleModuleBindingsTest, TextureSheetValuesAndTheSpriteList)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = m_Fake->WrapperOf(system);
    UVModule& uv = system.GetModules().uv;
    const char* module = "TextureSheetAnimationModule";

    struct IntRow
    {
        const char* name;
        const int32_t& field;
    };
    // Each setting goes to a field of its own, with the tile counts for the two directions kept
    // apart.
    const IntRow ints[] = {{"Mode", uv.mode}, {"NumTilesX", uv.tilesX}, {"NumTilesY", uv.tilesY}, {"AnimationType", uv.animationType},
        {"RowIndex", uv.rowIndex}, {"UVChannelMask", uv.uvChannelMask}};
    for (const IntRow& row : ints)
    {
        // Zero is passed even for the tile counts. The setters take it as it is, so code that
        // divides by the number of tiles cannot rely on them to keep it above zero.
        ModuleCall<void(Obj, int32_t)>(module, (std::string("Set") + row.name).c_str())(self, 0);
        EXPECT_EQ(row.field, 0) << row.name << ": stored without a range test";
        EXPECT_EQ(ModuleCall<int32_t(Obj)>(module, (std::string("Get") + row.name).c_str())(self), 0) << row.name;
    }
    ModuleCall<void(Obj, float)>(module, "SetFlipV")(self, 0.5f);
    EXPECT_EQ(uv.flipV, 0.5f);
    ModuleCall<void(Obj, int32_t)>(module, "SetCycleCount")(self, 3);
    // The script's whole number is stored as a float, and the getter converts it back. A fraction
    // in the stored value, set by hand below, is lost on the way to the script.
    EXPECT_EQ(uv.cycles, 3.0f);
    EXPECT_EQ(ModuleCall<int32_t(Obj)>(module, "GetCycleCount")(self), 3);
    uv.cycles = 2.75f;
    EXPECT_EQ(ModuleCall<int32_t(Obj)>(module, "GetCycleCount")(self), 2) << "truncated toward zero";
    const ScriptingMinMaxCurve frame{0, 0.0f, nullptr, nullptr, 0.0f, 0.5f};
    ModuleCall<void(Obj, const ScriptingMinMaxCurve*)>(module, "SetStartFrame")(self, &frame);
    EXPECT_EQ(uv.startFrame.GetScalar(), 0.5f);
    // The start frame and the frame over time are neighbouring curves, so this checks that the 0.5
    // did not land in the wrong one.
    EXPECT_EQ(uv.frameOverTime.GetScalar() == 0.5f, false) << "the other curve is untouched";

    // Meshes serve as the sprites here. The list stores instance IDs, so an ordinary object with a
    // wrapper is enough to follow its entries.
    auto* first = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    auto* second = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const auto add = ModuleCall<void(Obj, Obj)>(module, "AddSprite");
    const auto count = ModuleCall<int32_t(Obj)>(module, "GetSpriteCount");
    const auto get = ModuleCall<Obj(Obj, int32_t)>(module, "GetSprite");
    const auto set = ModuleCall<void(Obj, int32_t, Obj)>(module, "SetSprite");
    const auto remove = ModuleCall<void(Obj, int32_t)>(module, "RemoveSprite");
    // The next steps depend on this start: with one empty slot, the first add leaves the count at
    // 1 and the second raises it to 2.
    ASSERT_EQ(uv.sprites.size(), 1u) << "a new module holds one empty slot";
    EXPECT_EQ(CatchManagedText([&] { add(self, nullptr); }), "System.NullReferenceException: sprite is null");
    add(self, m_Fake->WrapperOf(*first));
    EXPECT_EQ(count(self), 1) << "the first sprite takes the empty slot's place";
    add(self, m_Fake->WrapperOf(*second));
    EXPECT_EQ(count(self), 2);
    EXPECT_EQ(uv.sprites[0], first->GetInstanceID());
    // The getter finds the object by the stored ID and returns the wrapper it already has.
    EXPECT_EQ(get(self, 1), m_Fake->WrapperOf(*second));
    // Removing entry 0 leaves a list of one, so the second sprite is now at index 0 and an index
    // remembered by a script would be off by one.
    remove(self, 0);
    ASSERT_EQ(count(self), 1) << "the later entry moves down";
    EXPECT_EQ(uv.sprites[0], second->GetInstanceID());
    set(self, 0, nullptr);
    // Setting null empties the entry but keeps it in the list. The count therefore stays at 1 and
    // index 0 remains valid.
    EXPECT_EQ(uv.sprites[0], 0);
    EXPECT_EQ(get(self, 0), nullptr);
    // With one entry the valid range is 0 to 0. Reading, removing and setting share this test and
    // its text.
    EXPECT_EQ(CatchManagedText([&] { get(self, 1); }), "System.IndexOutOfRangeException: index (1) is out of bounds (0-0)");
    EXPECT_EQ(CatchManagedText([&] { remove(self, -1); }), "System.IndexOutOfRangeException: index (-1) is out of bounds (0-0)");
    EXPECT_EQ(CatchManagedText([&] { set(self, 1, nullptr); }), "System.IndexOutOfRangeException: index (1) is out of bounds (0-0)");
    EXPECT_EQ(count(self), 1) << "a refused call changes nothing";
    // The sprite count throws for a null owner, whereas the burst count returns 0.
    EXPECT_EQ(CatchManagedText([&] { count(nullptr); }), "System.NullReferenceException: ");
    system.GetState().scriptModified = false;
    add(self, m_Fake->WrapperOf(*first));
    EXPECT_FALSE(system.GetState().scriptModified) << "the sprite list leaves the script-change mark alone";
    // Empties the list before the two objects in it are destroyed, so the module is left with no
    // ID of a dead object.
    uv.sprites.clear();
    DestroyObjectInstance(first);
    DestroyObjectInstance(second);
}

// The sub-emitter list: its count treats a lone entry naming no live system as empty, indices are
// tested against that count, the older per-kind slots replace only an entry of their own kind and
// otherwise append, and no list call marks the system as changed by script.
TEST_F(ParticleModuleBindingsTest, SubEmitterListAndItsOlderPerKindSlots)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    ParticleSystem& birth = SystemOf(Node("Birth", true));
    ParticleSystem& death = SystemOf(Node("Death", true));
    const Obj self = m_Fake->WrapperOf(system);
    const Obj birthWrapper = m_Fake->WrapperOf(birth);
    const Obj deathWrapper = m_Fake->WrapperOf(death);
    // A reference to the live list, so the test can both plant entries that no binding would add
    // and look at the result of each call.
    dynamic_array<ParticleSubEmitterEntry>& list = system.GetModules().sub.subEmitters;
    const char* module = "SubEmittersModule";
    const auto count = ModuleCall<int32_t(Obj)>(module, "GetSubEmittersCount");
    // The arguments are the owner, the sub-emitter, its type and its properties, the last two
    // being stored as plain numbers.
    const auto add = ModuleCall<void(Obj, Obj, int32_t, int32_t)>(module, "AddSubEmitter");
    const auto remove = ModuleCall<void(Obj, int32_t)>(module, "RemoveSubEmitter");
    const auto setSystem = ModuleCall<void(Obj, int32_t, Obj)>(module, "SetSubEmitterSystem");
    const auto setType = ModuleCall<void(Obj, int32_t, int32_t)>(module, "SetSubEmitterType");
    const auto setProperties = ModuleCall<void(Obj, int32_t, int32_t)>(module, "SetSubEmitterProperties");
    const auto getSystem = ModuleCall<Obj(Obj, int32_t)>(module, "GetSubEmitterSystem");
    const auto getType = ModuleCall<int32_t(Obj, int32_t)>(module, "GetSubEmitterType");
    const auto getProperties = ModuleCall<int32_t(Obj, int32_t)>(module, "GetSubEmitterProperties");

    list.clear();
    // The entry's fields are system ID, type and properties. The ID belongs to no object, so the
    // list has a size of 1 while the count is 0.
    list.push_back(ParticleSubEmitterEntry{0x7ffffff0, 0, 0});
    EXPECT_EQ(count(self), 0) << "a lone entry naming no live system counts as none";
    EXPECT_EQ(count(nullptr), 0);
    // A null sub-emitter is refused with a text that names the argument. A null owner gives the
    // bare exception.
    EXPECT_EQ(CatchManagedText([&] { add(self, nullptr, 0, 0); }), "System.NullReferenceException: subEmitter is null");
    EXPECT_EQ(CatchManagedText([&] { add(nullptr, birthWrapper, 0, 0); }), "System.NullReferenceException: ");
    system.GetState().scriptModified = false;
    // The add finds a count of 0 and a list of one dead entry. It replaces that entry, so index 0
    // is the new one and no dead entry stays in front of it.
    add(self, birthWrapper, 0, 1);
    ASSERT_EQ(list.size(), 1u) << "the lone dead entry is replaced";
    // The list now holds a live system, so this one goes to the end, with type 2 and properties 6.
    add(self, deathWrapper, 2, 6);
    EXPECT_EQ(count(self), 2);
    EXPECT_FALSE(system.GetState().scriptModified);
    EXPECT_EQ(getSystem(self, 1), deathWrapper);
    EXPECT_EQ(getType(self, 1), 2);
    EXPECT_EQ(getProperties(self, 1), 6);
    // Changes one field at a time. The system of the entry stays, so the count is still 2 for the
    // refusals below.
    setType(self, 0, 1);
    setProperties(self, 0, 8);
    EXPECT_EQ(list[0].type, 1);
    EXPECT_EQ(list[0].properties, 8);

    // A call that has to be refused, with the exact exception text it should raise.
    struct Refused
    {
        // Holds the call for later. The lambdas capture the test's locals by reference, so they
        // have to run before the test ends.
        std::function<void()> call;
        const char* text;
    };
    // With two entries the range is 0 to 1. Index 2 is the first one past the end, and the
    // negative ones would become huge if they were compared as unsigned without a test of their
    // own.
    const Refused refusals[] = {
        {[&] { getSystem(self, 2); }, "System.IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {[&] { getType(self, -1); }, "System.IndexOutOfRangeException: index (-1) is out of bounds (0-1)"},
        {[&] { setProperties(self, 2, 1); }, "System.IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {[&] { setSystem(self, -5, birthWrapper); }, "System.IndexOutOfRangeException: index (-5) is out of bounds (0-1)"},
        {[&] { remove(self, 2); }, "System.IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {[&] { getProperties(nullptr, 0); }, "System.NullReferenceException: "},
    };
    for (const Refused& refused : refusals)
        EXPECT_EQ(CatchManagedText(refused.call), refused.text);
    EXPECT_EQ(list.size(), 2u) << "a refused call changes nothing";

    // The entry of Death moves from index 1 to 0, and its ID is checked there.
    remove(self, 0);
    ASSERT_EQ(count(self), 1) << "the later entry moves down";
    EXPECT_EQ(list[0].emitter, death.GetInstanceID());
    // The entry stays in the list with ID 0. A lone entry without a system counts as none, so the
    // count drops to 0 and even index 0 is refused, with the upper bound printed as -1.
    setSystem(self, 0, nullptr);
    EXPECT_EQ(count(self), 0) << "its only entry now names no system";
    EXPECT_EQ(CatchManagedText([&] { getSystem(self, 0); }), "System.IndexOutOfRangeException: index (0) is out of bounds (0--1)");

    // The older slots count the entries of their own type that name a system: on [{death, Death}]
    // a birth slot 0 has no match and appends.
    list.clear();
    // Type 2 is the death kind. The older calls used below stand for birth with type 0, collision
    // with type 1 and death with type 2.
    add(self, deathWrapper, 2, 0);
    const auto setBirth = ModuleCall<void(Obj, int32_t, Obj)>(module, "SetBirth");
    const auto getBirth = ModuleCall<Obj(Obj, int32_t)>(module, "GetBirth");
    const auto setDeath = ModuleCall<void(Obj, int32_t, Obj)>(module, "SetDeath");
    const auto getDeath = ModuleCall<Obj(Obj, int32_t)>(module, "GetDeath");
    const auto getCollision = ModuleCall<Obj(Obj, int32_t)>(module, "GetCollision");
    const auto setCollision = ModuleCall<void(Obj, int32_t, Obj)>(module, "SetCollision");
    // The index counts matches, not positions in the list. There is no birth entry at all, so slot
    // 1 is not found and the new entry goes to the end, directly behind the death entry, without a
    // gap.
    setBirth(self, 1, birthWrapper);
    ASSERT_EQ(list.size(), 2u) << "slot 1 without birth entries appends";
    EXPECT_EQ(list[1].emitter, birth.GetInstanceID());
    EXPECT_EQ(list[1].type, 0);
    EXPECT_EQ(list[1].properties, 0);
    // An entry naming nothing is not counted: [{death}, {birth}, {none, Birth}, {death, Collision}].
    list.push_back(ParticleSubEmitterEntry{0, 0, 0});
    // Together with the entry above the list has four: Death as type 2, Birth as type 0, no system
    // as type 0, and Death as type 1.
    list.push_back(ParticleSubEmitterEntry{death.GetInstanceID(), 1, 0});
    struct Slot
    {
        // The getters for the three kinds share one signature, so a single pointer type holds each
        // of them.
        decltype(getBirth) get;
        int32_t index;
        Obj expected;
    };
    // Birth slot 1 is null because the second entry of type 0 names no system and is passed over.
    // A slot that is not found, such as -1 or 1000, also gives null: these older getters do not
    // throw for an index.
    const Slot slots[] = {{getDeath, 0, deathWrapper}, {getBirth, 0, birthWrapper}, {getBirth, 1, nullptr}, {getCollision, 0, deathWrapper},
        {getCollision, 1, nullptr}, {getBirth, -1, nullptr}, {getDeath, 1000, nullptr}};
    for (const Slot& slot : slots)
        EXPECT_EQ(slot.get(self, slot.index), slot.expected) << "index " << slot.index;
    // Slot 0 of the death kind is list entry 0, so just the system in that entry changes and the
    // list stays at four.
    setDeath(self, 0, birthWrapper);
    EXPECT_EQ(list.size(), 4u) << "the first death entry is replaced in place";
    EXPECT_EQ(list[0].emitter, birth.GetInstanceID());
    // The first entry of type 1 is at position 3, although it is slot 0 for the caller.
    setCollision(self, 0, birthWrapper);
    EXPECT_EQ(list[3].emitter, birth.GetInstanceID());
    // A new entry gets the type of the setter that was called, here 2, and is placed at position
    // 4.
    setDeath(self, -1, deathWrapper);
    ASSERT_EQ(list.size(), 5u) << "a negative index is no match and appends";
    EXPECT_EQ(list[4].emitter, death.GetInstanceID());
    EXPECT_EQ(list[4].type, 2);
    EXPECT_EQ(CatchManagedText([&] { getBirth(nullptr, 0); }), "System.NullReferenceException: ");
    // The mark was last cleared before the first add, so this covers the adds, removals and slot
    // setters made since then.
    EXPECT_FALSE(system.GetState().scriptModified);

    const auto setEnabled = ModuleCall<void(Obj, bool)>(module, "SetEnabled");
    setEnabled(self, true);
    EXPECT_TRUE(system.GetModules().sub.GetEnabled());
    // The module's switch marks the system where the list calls did not, so code that watches the
    // mark learns of a switch but not of a changed list.
    EXPECT_TRUE(system.GetState().scriptModified) << "the switch is a plain value";
    // The switch explains how to get a module instance, whereas the list calls on this same module
    // throw without a text.
    EXPECT_EQ(CatchManagedText([&] { setEnabled(nullptr, true); }), kModuleInstanceText);
    EXPECT_FALSE(ModuleCall<bool(Obj)>(module, "GetEnabled")(nullptr));
    list.clear();
}

// The runtime receives one table: the module classes in the modules' order from the main module's
// switch on, then the particle record, the component, the renderer and the collision copies.
TEST(ParticleSystemBindingRegistration, ClassesComeInTheirFixedOrderAndCounts)
{
    // Records the names that the registration passes on. No scene or fake runtime is needed, so
    // this is a plain test without the fixture.
    const std::vector<CapturedRegistration> registered = CaptureRegistrations(&RegisterParticleSystemBindings);
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered.front().name, "QueltEngine.ParticleSystem/MainModule::SetEnabled");
    // One entry for each unbroken run of registrations with the same owner, holding the owner and
    // the number of calls in the run.
    std::vector<std::pair<std::string, int>> runs;
    for (const CapturedRegistration& registration : registered)
    {
        // The owner is what stands before "::". For
        // "QueltEngine.ParticleSystem/MainModule::SetEnabled" that is
        // "QueltEngine.ParticleSystem/MainModule".
        const std::string owner = registration.name.substr(0, registration.name.find("::"));
        // Compares with the last run only. A class whose calls are registered in two separate
        // places would make two runs, and the comparison below would fail even if the totals were
        // right.
        if (runs.empty() || runs.back().first != owner)
            runs.emplace_back(owner, 0);
        ++runs.back().second;
    }
    // Adding or removing an internal call means changing its class's number here and the total
    // below. As an example, the 4 of ColorOverLifetimeModule are the getter and setter of its
    // switch and of its colour, and ColorBySpeedModule has 6 because of the pair for its range.
    const std::vector<std::pair<std::string, int>> expected = {{"QueltEngine.ParticleSystem/MainModule", 74},
        {"QueltEngine.ParticleSystem/EmissionModule", 14}, {"QueltEngine.ParticleSystem/ShapeModule", 64},
        {"QueltEngine.ParticleSystem/VelocityOverLifetimeModule", 16}, {"QueltEngine.ParticleSystem/LimitVelocityOverLifetimeModule", 32},
        {"QueltEngine.ParticleSystem/InheritVelocityModule", 8}, {"QueltEngine.ParticleSystem/ForceOverLifetimeModule", 18},
        {"QueltEngine.ParticleSystem/ColorOverLifetimeModule", 4}, {"QueltEngine.ParticleSystem/ColorBySpeedModule", 6},
        {"QueltEngine.ParticleSystem/SizeOverLifetimeModule", 16}, {"QueltEngine.ParticleSystem/SizeBySpeedModule", 18},
        {"QueltEngine.ParticleSystem/RotationOverLifetimeModule", 16}, {"QueltEngine.ParticleSystem/RotationBySpeedModule", 18},
        {"QueltEngine.ParticleSystem/ExternalForcesModule", 4}, {"QueltEngine.ParticleSystem/NoiseModule", 52},
        {"QueltEngine.ParticleSystem/CollisionModule", 49}, {"QueltEngine.ParticleSystem/TriggerModule", 15},
        {"QueltEngine.ParticleSystem/SubEmittersModule", 17}, {"QueltEngine.ParticleSystem/TextureSheetAnimationModule", 35},
        {"QueltEngine.ParticleSystem/LightsModule", 24}, {"QueltEngine.ParticleSystem/TrailModule", 32},
        {"QueltEngine.ParticleSystem/CustomDataModule", 10}, {"QueltEngine.ParticleSystem/Particle", 3}, {"QueltEngine.ParticleSystem", 53},
        {"QueltEngine.ParticleSystemRenderer", 34}, {"QueltEngine.ParticleCollisionEvent", 1},
        {"QueltEngine.ParticleSystemExtensionsImpl", 6}};
    EXPECT_EQ(runs, expected);
    // The sum of the counts above, so a number changed in the list without the total, or the other
    // way round, is noticed.
    EXPECT_EQ(registered.size(), 639u);
}
