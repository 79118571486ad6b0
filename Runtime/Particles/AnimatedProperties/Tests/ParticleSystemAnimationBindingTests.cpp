/*
 * Checks that the properties of a particle system can be animated by name: a name is hashed,
 * looked up in a table, bound to a curve, and then read or written as a float that lands in a
 * module's field. The name lists near the top state the expected index order, and the tests
 * compare them with the table's entries. The fixture installs a recording animation module before
 * it creates the table and takes both down afterwards. Its helpers repeat the whole name-to-value
 * path on every call, while some tests use a module's index-based accessors directly to reach
 * indices that no name leads to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

namespace
{
// An animation module that only records what it is asked to register and withdraw.
class RecordingAnimationModule : public AnimationModuleInterface
{
public:
    // One register or withdraw request, kept in arrival order so that a test can check both the
    // count and the arguments.
    struct Call
    {
        bool registers;
        // Holds the address of the record passed by reference, so tests compare it by identity
        // with the class's own type record.
        const TypeRecord* type;
        int32_t kind;
        // Null for a withdrawal, because that request names only a type and a kind.
        const CustomFloatPropertyBinding* binding;
    };
    // Answers true so that code asking for the module treats the recorder as a working one.
    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind, CustomFloatPropertyBinding* binding) override
    {
        calls.push_back(Call{true, &type, kind, binding});
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind) override
    {
        calls.push_back(Call{false, &type, kind, nullptr});
    }
    std::vector<Call> calls;
};

// Every name this table holds today, in each module's index order.
std::vector<std::string> InitialNames()
{
    // These three carry no module prefix, yet they take indices 0 to 2 of the initial module's
    // list. Index 0, looping, is the only one of this list that the table types as a boolean.
    std::vector<std::string> names = {"looping", "simulationSpeed", "startDelay"};
    // Each curve takes two neighbouring indices, scalar first. Curve number c sits at 3 + 2c and 4
    // + 2c, so startLifetime is 3 and 4, and startRotation, the eighth, is 17 and 18. Reordering
    // the curves here would shift the expected index of every later name.
    for (const char* curve : {"startLifetime", "startSpeed", "startSize", "startSizeY", "startSizeZ", "startRotationX",
             "startRotationY", "startRotation"})
    {
        names.push_back(std::string("InitialModule.") + curve + ".scalar");
        names.push_back(std::string("InitialModule.") + curve + ".minScalar");
    }
    // Two colours of four channels fill indices 19 to 26, with the whole minimum colour before the
    // maximum.
    for (const char* colour : {"minColor", "maxColor"})
        for (const char* channel : {"r", "g", "b", "a"})
            names.push_back(std::string("InitialModule.startColor.") + colour + "." + channel);
    // The last three names take 27, 28 and 29, which makes 30 in all and makes 30 the first index
    // outside the list.
    names.push_back("InitialModule.randomizeRotationDirection");
    names.push_back("InitialModule.gravityModifier.scalar");
    names.push_back("InitialModule.gravityModifier.minScalar");
    return names;
}

// Lists the emission names in index order: five module-wide names, then the burst slots, then the
// burst count. Position in the result is the expected property index, so the loop order below is
// part of what is tested.
std::vector<std::string> EmissionNames()
{
    std::vector<std::string> names = {"EmissionModule.enabled", "EmissionModule.rateOverTime.scalar",
        "EmissionModule.rateOverTime.minScalar", "EmissionModule.rateOverDistance.scalar",
        "EmissionModule.rateOverDistance.minScalar"};
    // Builds the shared prefix of one slot's names, such as
    // "EmissionModule.m_Bursts.Array.data[3]." for slot 3, including the trailing dot.
    const auto slot = [](int i) { return "EmissionModule.m_Bursts.Array.data[" + std::to_string(i) + "]."; };
    // The count curves are grouped by slot: slot i has 5 + 2i and 6 + 2i. Slot 3 therefore has its
    // scalar at 11 and its minScalar at 12, and the block ends at 20.
    for (int i = 0; i < 8; ++i)
    {
        names.push_back(slot(i) + "countCurve.scalar");
        names.push_back(slot(i) + "countCurve.minScalar");
    }
    // Here the grouping turns round, with the field outside and the slot inside. All eight times
    // come first at 21 + i, then the cycle counts at 29 + i and the repeat intervals at 37 + i, so
    // data[2].cycleCount is index 31. Swapping the two loops would give the same names with wrong
    // indices.
    for (const char* field : {"time", "cycleCount", "repeatInterval"})
        for (int i = 0; i < 8; ++i)
            names.push_back(slot(i) + field);
    // Index 45, the last of the 46 names.
    names.push_back("EmissionModule.m_BurstCount");
    return names;
}

// The velocity and colour modules' names in index order, and which of them are on/off switches.
struct ModuleNameList
{
    ParticleAnimatedModule module;
    // The position of a name is its expected property index.
    std::vector<std::string> names;
    // Indices into names whose entries must have the boolean type; all others must have the float
    // type.
    std::vector<size_t> booleans;
};

// Builds one list for each of nine modules. The order of the lists themselves also matters,
// because the test that uses them checks their lengths against an array in the same order.
std::vector<ModuleNameList> VelocityAndColorNames()
{
    // Expands each curve into its scalar and minScalar names, in that order, so n curves yield 2n
    // names.
    const auto scalars = [](const std::string& prefix, std::initializer_list<const char*> curves) {
        std::vector<std::string> names;
        for (const char* curve : curves)
        {
            names.push_back(prefix + curve + ".scalar");
            names.push_back(prefix + curve + ".minScalar");
        }
        return names;
    };
    // Expands a gradient prefix into eight channel names, r, g, b, a of the minimum colour and
    // then of the maximum. The prefix must already end in a dot.
    const auto colors = [](const std::string& prefix) {
        std::vector<std::string> names;
        for (const char* color : {"minColor", "maxColor"})
            for (const char* channel : {"r", "g", "b", "a"})
                names.push_back(prefix + color + "." + channel);
        return names;
    };
    std::vector<ModuleNameList> lists;
    // The second boolean index, 7, refers to a name that is not in the list yet: the switch is 0,
    // the three curves fill 1 to 6, and randomizePerFrame is appended last as 7. Adding a curve
    // would mean moving that number too.
    ModuleNameList force{kAnimatedForce, {"ForceModule.enabled"}, {0, 7}};
    for (const std::string& name : scalars("ForceModule.", {"x", "y", "z"}))
        force.names.push_back(name);
    force.names.push_back("ForceModule.randomizePerFrame");
    lists.push_back(force);
    ModuleNameList velocity{kAnimatedVelocity, {"VelocityModule.enabled"}, {0}};
    for (const std::string& name : scalars("VelocityModule.", {"x", "y", "z"}))
        velocity.names.push_back(name);
    lists.push_back(velocity);
    // Four curves fill 1 to 8, dampen is 9 and the drag pair is 10 and 11, giving 12 names. Dampen
    // is a single float and so has no scalar and minScalar pair.
    ModuleNameList clamp{kAnimatedClampVelocity, {"ClampVelocityModule.enabled"}, {0}};
    for (const std::string& name : scalars("ClampVelocityModule.", {"x", "y", "z", "magnitude"}))
        clamp.names.push_back(name);
    clamp.names.push_back("ClampVelocityModule.dampen");
    clamp.names.push_back("ClampVelocityModule.drag.scalar");
    clamp.names.push_back("ClampVelocityModule.drag.minScalar");
    lists.push_back(clamp);
    lists.push_back(ModuleNameList{kAnimatedInheritVelocity,
        {"InheritVelocityModule.enabled", "InheritVelocityModule.m_Curve.scalar", "InheritVelocityModule.m_Curve.minScalar"}, {0}});
    ModuleNameList color{kAnimatedColor, {"ColorModule.enabled"}, {0}};
    for (const std::string& name : colors("ColorModule.gradient."))
        color.names.push_back(name);
    lists.push_back(color);
    // The gradient's channels take 1 to 8, which leaves 9 and 10 for the two ends of the speed
    // range.
    ModuleNameList bySpeed{kAnimatedColorBySpeed, {"ColorBySpeedModule.enabled"}, {0}};
    for (const std::string& name : colors("ColorBySpeedModule.gradient."))
        bySpeed.names.push_back(name);
    bySpeed.names.push_back("ColorBySpeedModule.range.x");
    bySpeed.names.push_back("ColorBySpeedModule.range.y");
    lists.push_back(bySpeed);
    // The longest of these lists: the switch, 16 names from eight vector components, then eight
    // channels for each of two colours. The first colour starts at index 17 and the second at 25,
    // for 33 names in all.
    ModuleNameList custom{kAnimatedCustomData, {"CustomDataModule.enabled"}, {0}};
    for (const std::string& name : scalars("CustomDataModule.", {"vector0_0", "vector0_1", "vector0_2", "vector0_3", "vector1_0",
             "vector1_1", "vector1_2", "vector1_3"}))
        custom.names.push_back(name);
    for (const std::string& name : colors("CustomDataModule.color0."))
        custom.names.push_back(name);
    for (const std::string& name : colors("CustomDataModule.color1."))
        custom.names.push_back(name);
    lists.push_back(custom);
    lists.push_back(ModuleNameList{kAnimatedExternalForces, {"ExternalForcesModule.enabled", "ExternalForcesModule.multiplier"}, {0}});
    lists.push_back(ModuleNameList{kAnimatedUV, {"UVModule.enabled", "UVModule.frameOverTime.scalar",
        "UVModule.frameOverTime.minScalar", "UVModule.startFrame.scalar", "UVModule.startFrame.minScalar"}, {0}});
    return lists;
}

// Gives each test a fresh table and recorder, and fails a test that leaves particle memory behind.
// The table is reached through a static accessor and the animation module through a global setter,
// so both must be put back before the next test starts.
class ParticleSystemAnimationBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Measured before the table is made, so that the comparison in TearDown covers the table
        // as well as the systems.
        m_ParticleBytes = GetMemoryLabelLiveBytes(kMemParticles);
        // A table left over from an earlier test would make Create do nothing, and the recorder of
        // this test would then see no registration.
        ASSERT_EQ(ParticleSystemAnimationBinding::Get(), nullptr);
        // Must come before Create, which makes no table when there is no animation module.
        SetAnimationModuleInterface(&m_Animation);
        ParticleSystemAnimationBinding::Create();
        ASSERT_NE(ParticleSystemAnimationBinding::Get(), nullptr);
    }
    void TearDown() override
    {
        // The systems go before the table, and both before the memory check, which would otherwise
        // count them as still live.
        for (ParticleSystem* system : m_Systems)
            DestroyObjectInstance(system);
        ParticleSystemAnimationBinding::Destroy();
        // The recorder is a member of the fixture, so the global pointer has to be cleared before
        // the fixture is destroyed. It is cleared after Destroy, because Destroy sends its
        // withdrawal to the module.
        SetAnimationModuleInterface(nullptr);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_ParticleBytes);
    }

    // Creates a system that the fixture owns and destroys in TearDown; a test must not destroy it
    // itself. The reference stays valid until then, even when more systems are added, since the
    // vector stores pointers.
    ParticleSystem& NewSystem()
    {
        auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        m_Systems.push_back(system);
        return *system;
    }

    // Dereferences the current table, so it may only be called between Create and Destroy.
    const ParticleSystemAnimationBinding& Table() const { return *ParticleSystemAnimationBinding::Get(); }

    // Binds `name` on `system` as the animation module does; the curve is unbound when it fails.
    bool Bind(const char* name, ParticleSystem& system, CustomBoundCurve& curve, const TypeRecord** type = nullptr)
    {
        uint32_t attribute = 0;
        // A name that is not in the table stops here, before the curve is touched. The hash goes
        // to a local and is lost, so a test that needs the hash of an unknown name calls the table
        // directly.
        if (!Table().GenerateBinding(name, false, attribute))
            return false;
        curve.target = &system;
        curve.customType = kParticleSystemAnimationBinding;
        curve.binding = &Table();
        // Returns the type record of the value, boolean or float, or null when nothing was bound.
        // Target, kind and table are filled in first because the curve is handed over along with
        // them.
        const TypeRecord* bound = Table().BindValue(system, attribute, curve);
        if (type != nullptr)
            *type = bound;
        return bound != nullptr;
    }
    // Binds afresh for every read, so each call also tests the lookup. The check is an EXPECT
    // because a fatal assertion returns without a value and cannot be used in a function that
    // returns a float.
    float Get(const char* name, ParticleSystem& system)
    {
        CustomBoundCurve curve;
        EXPECT_TRUE(Bind(name, system, curve)) << name;
        return Table().GetFloatValue(curve);
    }
    // Writes through a new binding as Get does. A value passed here is always a float, also for
    // switches and counts, and the conversion happens behind the table.
    void Set(const char* name, ParticleSystem& system, float value)
    {
        CustomBoundCurve curve;
        EXPECT_TRUE(Bind(name, system, curve)) << name;
        Table().SetFloatValue(curve, value);
    }

    RecordingAnimationModule m_Animation;
    // Live bytes under the particle label at the start of the test, the level to which TearDown
    // expects them to return.
    int64_t m_ParticleBytes = 0;
    std::vector<ParticleSystem*> m_Systems;
};
} // namespace

TEST_F(ParticleSystemAnimationBindingTest, TheTableIsRegisteredAsKind27OfParticleSystemAndWithdrawnByDestroy)
{
    // Fatal on purpose: the lines after it index into the recorded calls.
    ASSERT_EQ(m_Animation.calls.size(), 1u);
    EXPECT_TRUE(m_Animation.calls[0].registers);
    EXPECT_EQ(m_Animation.calls[0].kind, 27);
    EXPECT_EQ(m_Animation.calls[0].type, ParticleSystem::GetClassTypeRecord());
    EXPECT_EQ(m_Animation.calls[0].binding, ParticleSystemAnimationBinding::Get());
    // A second creation changes nothing.
    ParticleSystemAnimationBinding::Create();
    // Create must be repeatable, since a second registration of the same type and kind would show
    // up here as a second call.
    EXPECT_EQ(m_Animation.calls.size(), 1u);

    // Destroy has to clear the accessor and also withdraw the same type and kind that Create
    // registered, which the recorder sees as its second call.
    ParticleSystemAnimationBinding::Destroy();
    EXPECT_EQ(ParticleSystemAnimationBinding::Get(), nullptr);
    ASSERT_EQ(m_Animation.calls.size(), 2u);
    EXPECT_FALSE(m_Animation.calls[1].registers);
    EXPECT_EQ(m_Animation.calls[1].kind, 27);
    EXPECT_EQ(m_Animation.calls[1].type, ParticleSystem::GetClassTypeRecord());

    // Without an animation module nothing is made or registered.
    SetAnimationModuleInterface(nullptr);
    ParticleSystemAnimationBinding::Create();
    EXPECT_EQ(ParticleSystemAnimationBinding::Get(), nullptr);
    // Still two: creating without a module must not reach the recorder through a pointer kept from
    // before.
    EXPECT_EQ(m_Animation.calls.size(), 2u);
    // The fixture's tear-down expects a table again.
    SetAnimationModuleInterface(&m_Animation);
    ParticleSystemAnimationBinding::Create();
}

TEST_F(ParticleSystemAnimationBindingTest, EveryNameIsKeyedByItsCrcSortedAsSignedNumbersAndFound)
{
    const std::vector<AnimatedPropertyEntry>& entries = Table().GetEntries();
    const std::vector<std::string> initial = InitialNames();
    const std::vector<std::string> emission = EmissionNames();
    // These literal counts guard the expected lists themselves, because a name missing at the end
    // of a list would not be noticed by the index comparison below.
    ASSERT_EQ(initial.size(), 30u);
    ASSERT_EQ(emission.size(), 46u);
    const std::vector<ModuleNameList> others = VelocityAndColorNames();
    // Adds the modules' own counts for those that have no full name list in this test. The sum
    // must match the table exactly, so a new animated property has to be counted in its module's
    // constant or added to a list here.
    size_t total = initial.size() + emission.size() + ShapeModule::kAnimatedPropertyCount + SizeModule::kAnimatedPropertyCount +
        SizeBySpeedModule::kAnimatedPropertyCount + RotationModule::kAnimatedPropertyCount +
        RotationBySpeedModule::kAnimatedPropertyCount + NoiseModule::kAnimatedPropertyCount + CollisionModule::kAnimatedPropertyCount +
        TriggerModule::kAnimatedPropertyCount + TrailModule::kAnimatedPropertyCount;
    total += LightsModule::kAnimatedPropertyCount;
    for (const ModuleNameList& list : others)
        total += list.names.size();
    EXPECT_EQ(entries.size(), total);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(int32_t(entries[i - 1].nameHash), int32_t(entries[i].nameHash)) << i;
    // Both halves of the signed order are present, so a search in unsigned order would miss some.
    EXPECT_LT(int32_t(entries.front().nameHash), 0);
    // A hash with its top bit set counts as negative and sorts to the front: 0xF0000000 comes
    // before 0x0AB53F08, although it is larger as an unsigned number. Any lookup by halving has to
    // compare in the same signed way.
    EXPECT_GT(int32_t(entries.back().nameHash), 0);

    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    const struct
    {
        const std::vector<std::string>* names;
        ParticleAnimatedModule module;
    } lists[] = {{&initial, kAnimatedInitial}, {&emission, kAnimatedEmission}};
    // Each name must lead back to its own position. Two names that were hashed alike or listed
    // twice would find one entry and fail on the index of the other.
    for (const auto& list : lists)
    {
        for (size_t index = 0; index < list.names->size(); ++index)
        {
            const std::string& name = (*list.names)[index];
            SCOPED_TRACE(name);
            const AnimatedPropertyEntry* entry = Table().Find(Crc32OfText(name.c_str()));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->propertyIndex, int32_t(index));
            // Compared by address: an entry has to point at the binding that this table holds for
            // the module.
            EXPECT_EQ(entry->moduleBinding, &Table().GetModuleBinding(list.module));
            EXPECT_EQ(entry->valueType, index == 0 ? boolType : floatType);
        }
    }
    // Expected lengths in the order in which the lists were built: force, velocity, velocity
    // limit, inherited velocity, colour, colour by speed, custom data, external forces, texture
    // animation.
    const size_t sizes[] = {8, 7, 12, 3, 9, 11, 33, 2, 5};
    for (size_t l = 0; l < others.size(); ++l)
    {
        const ModuleNameList& list = others[l];
        EXPECT_EQ(list.names.size(), sizes[l]);
        for (size_t index = 0; index < list.names.size(); ++index)
        {
            const std::string& name = list.names[index];
            SCOPED_TRACE(name);
            const AnimatedPropertyEntry* entry = Table().Find(Crc32OfText(name.c_str()));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->propertyIndex, int32_t(index));
            EXPECT_EQ(entry->moduleBinding, &Table().GetModuleBinding(list.module));
            const bool flag = std::find(list.booleans.begin(), list.booleans.end(), index) != list.booleans.end();
            EXPECT_EQ(entry->valueType, flag ? boolType : floatType);
        }
    }
}

TEST_F(ParticleSystemAnimationBindingTest, VelocityAndColorModuleSlotsReachTheirFields)
{
    ParticleSystem& system = NewSystem();
    // A reference to the live modules, so what is written through the table can be checked in the
    // fields at once.
    ParticleSystemModules& m = system.GetModules();

    // A scalar refreshes the curve's optimized flag: a curve-mode force follows the new scalar.
    m.force.y.Reset(kMinMaxCurveCurve, 1.0f);
    ASSERT_TRUE(m.force.y.IsOptimized());
    // The write has to do more than store the scalar. The curve was reset with scalar 1, and a
    // closed form that was not rebuilt would still evaluate to the old value instead of 5.
    Set("ForceModule.y.scalar", system, 5.0f);
    EXPECT_EQ(m.force.y.GetScalar(), 5.0f);
    EXPECT_FLOAT_EQ(m.force.y.Evaluate(1.0f, 0.0f), 5.0f) << "the closed form of the ramp follows the new scalar";
    Set("ForceModule.z.minScalar", system, -2.0f);
    EXPECT_EQ(m.force.z.GetMinScalar(), -2.0f);
    Set("ForceModule.randomizePerFrame", system, -1.0f);
    EXPECT_TRUE(m.force.randomizePerFrame);
    // The flag was switched on with -1 but reads back as 1: only the on or off state is kept, not
    // the written number.
    EXPECT_EQ(Get("ForceModule.randomizePerFrame", system), 1.0f);

    // The velocity over lifetime: the flag's dead band, and a scalar that refreshes its closed form.
    Set("VelocityModule.enabled", system, -0.002f);
    EXPECT_TRUE(m.velocity.GetEnabled());
    Set("VelocityModule.enabled", system, 0.0005f);
    EXPECT_FALSE(m.velocity.GetEnabled());
    m.velocity.x.Reset(kMinMaxCurveCurve, 1.0f);
    Set("VelocityModule.x.scalar", system, 3.0f);
    EXPECT_FLOAT_EQ(m.velocity.x.Evaluate(1.0f, 0.0f), 3.0f);
    Set("VelocityModule.z.minScalar", system, -1.5f);
    EXPECT_EQ(Get("VelocityModule.z.minScalar", system), -1.5f);
    EXPECT_EQ(m.velocity.z.GetScalar(), 0.0f) << "only its own field";
    // Velocity has seven names, indices 0 to 6, so 7 is the first index past its list.
    EXPECT_EQ(VelocityModule::GetAnimatedProperty(system, 7), 0.0f);
    VelocityModule::SetAnimatedProperty(system, 7, 3.0f);

    // The velocity limit stores what it is given, unclamped.
    Set("ClampVelocityModule.dampen", system, 3.0f);
    EXPECT_EQ(m.clampVelocity.dampen, 3.0f);
    Set("ClampVelocityModule.magnitude.scalar", system, -4.0f);
    EXPECT_EQ(m.clampVelocity.magnitude.GetScalar(), -4.0f);
    Set("ClampVelocityModule.drag.minScalar", system, 2.0f);
    EXPECT_EQ(m.clampVelocity.drag.GetMinScalar(), 2.0f);
    EXPECT_EQ(Get("ClampVelocityModule.drag.minScalar", system), 2.0f);
    Set("ClampVelocityModule.y.minScalar", system, 0.5f);
    EXPECT_EQ(m.clampVelocity.y.GetMinScalar(), 0.5f);

    Set("InheritVelocityModule.m_Curve.scalar", system, 0.75f);
    EXPECT_EQ(m.inheritVelocity.curve.GetScalar(), 0.75f);
    Set("InheritVelocityModule.enabled", system, 0.0005f);
    EXPECT_FALSE(m.inheritVelocity.GetEnabled());

    Set("ColorModule.gradient.maxColor.b", system, 0.25f);
    EXPECT_EQ(m.color.gradient.GetMaxColor().b, 0.25f);
    // Red was never written and must keep the 1 that a new system's maximum colour starts with.
    EXPECT_EQ(m.color.gradient.GetMaxColor().r, 1.0f) << "only its own channel";
    Set("ColorModule.gradient.minColor.a", system, 1.5f);
    EXPECT_EQ(m.color.gradient.GetMinColor().a, 1.5f) << "no clamping";
    // Both ends are set to the same 3 on purpose, because they are animated one at a time and may
    // meet or cross between two writes. The setter must not push them apart.
    Set("ColorBySpeedModule.range.x", system, 3.0f);
    Set("ColorBySpeedModule.range.y", system, 3.0f);
    EXPECT_EQ(m.colorBySpeed.range.x, 3.0f) << "an empty range stays as set";
    EXPECT_EQ(Get("ColorBySpeedModule.range.y", system), 3.0f);
    Set("ColorBySpeedModule.gradient.minColor.g", system, 0.5f);
    EXPECT_EQ(m.colorBySpeed.gradient.GetMinColor().g, 0.5f);

    // Indices past each list read 0 and write nothing.
    EXPECT_EQ(ForceModule::GetAnimatedProperty(system, 8), 0.0f);
    ForceModule::SetAnimatedProperty(system, 8, 3.0f);
    EXPECT_EQ(ClampVelocityModule::GetAnimatedProperty(system, 12), 0.0f);
    EXPECT_EQ(ColorModule::GetAnimatedProperty(system, 9), 0.0f);
    ColorModule::SetAnimatedProperty(system, 9, 0.0f);
    EXPECT_EQ(ColorBySpeedModule::GetAnimatedProperty(system, 11), 0.0f);
    EXPECT_EQ(InheritVelocityModule::GetAnimatedProperty(system, 3), 0.0f);
    // The force flag is index 7, the last valid one and next to the refused write at 8, so a write
    // that slipped by one would be likely to show here.
    EXPECT_TRUE(m.force.randomizePerFrame);

    // The collision module: the switch and its three curves as the curve modules list them, then
    // its own floats and flag.
    CollisionModule::SetAnimatedProperty(system, 0, 1.0f);
    EXPECT_TRUE(m.collision.GetEnabled());
    // Curve pairs follow the switch: dampen at 1 and 2, bounce at 3 and 4, energy loss at 5 and 6.
    // Index 3 is thus the bounce scalar and 6 the minScalar of the energy loss.
    CollisionModule::SetAnimatedProperty(system, 3, 0.75f);
    EXPECT_EQ(m.collision.bounce.GetScalar(), 0.75f);
    CollisionModule::SetAnimatedProperty(system, 6, 0.25f);
    EXPECT_EQ(m.collision.energyLossOnCollision.GetMinScalar(), 0.25f);
    EXPECT_EQ(CollisionModule::GetAnimatedProperty(system, 6), 0.25f);
    EXPECT_EQ(m.collision.dampen.GetMinScalar(), CollisionModule::GetAnimatedProperty(system, 2)) << "only its own curve";
    // The single values start right after the curve pairs, at 7.
    CollisionModule::SetAnimatedProperty(system, 7, 2.0f);
    EXPECT_EQ(m.collision.minKillSpeed, 2.0f);
    CollisionModule::SetAnimatedProperty(system, 9, 1.0f);
    EXPECT_EQ(CollisionModule::GetAnimatedProperty(system, 9), 1.0f);
    // The valid indices end at 11.
    EXPECT_EQ(CollisionModule::GetAnimatedProperty(system, 12), 0.0f);
}

// The initial module has no on/off switch in its list, so "InitialModule.enabled" looks plausible
// but is in no entry. The hash is still handed out although the call reports failure.
TEST_F(ParticleSystemAnimationBindingTest, ANameNoModuleListsBindsNothingButKeepsItsHash)
{
    ParticleSystem& system = NewSystem();
    uint32_t attribute = 0;
    EXPECT_FALSE(Table().GenerateBinding("InitialModule.enabled", false, attribute));
    EXPECT_EQ(attribute, Crc32OfText("InitialModule.enabled"));
    // Filled by hand, because the fixture's Bind returns before it sets up the curve when a name
    // is unknown.
    CustomBoundCurve curve;
    curve.target = &system;
    curve.attribute = attribute;
    EXPECT_EQ(Table().BindValue(system, attribute, curve), nullptr);
    // A curve that never bound reads as 0 and, on the next line, takes a write without effect, so
    // a clip that names an unknown property does no harm.
    EXPECT_EQ(Table().GetFloatValue(curve), 0.0f);
    Table().SetFloatValue(curve, 5.0f);
}

TEST_F(ParticleSystemAnimationBindingTest, ReadsAndWritesThroughTheSlotsReachTheModules)
{
    ParticleSystem& system = NewSystem();
    // The first three names of the initial list live in this state object and not in the modules,
    // so their writes are checked here.
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemModules& m = system.GetModules();

    // Booleans: away from zero by more than 0.001 is on; NaN is off.
    const struct
    {
        float value;
        bool on;
    } flags[] = {{1.0f, true}, {0.0005f, false}, {-0.0005f, false}, {-1.0f, true}, {0.002f, true},
        {std::numeric_limits<float>::quiet_NaN(), false}, {INFINITY, true}};
    for (const auto& row : flags)
    {
        SCOPED_TRACE(row.value);
        Set("looping", system, row.value);
        // The same rows drive one flag in the system's state and one module switch, which shows
        // that both convert floats alike. A value of -0.0005 is within the dead band and turns the
        // flag off, 0.002 is outside it and turns it on. NaN fails any ordered comparison and
        // therefore counts as off.
        EXPECT_EQ(settings.looping, row.on);
        EXPECT_EQ(Get("looping", system), row.on ? 1.0f : 0.0f);
        Set("EmissionModule.enabled", system, row.value);
        EXPECT_EQ(m.emission.GetEnabled(), row.on);
    }

    // A scalar refreshes the curve's optimized flag, a minScalar does not.
    m.initial.startLifetime.Reset(kMinMaxCurveCurve, 1.0f);
    ASSERT_TRUE(m.initial.startLifetime.IsOptimized());
    Set("InitialModule.startLifetime.scalar", system, 3.0f);
    EXPECT_EQ(m.initial.startLifetime.GetScalar(), 3.0f);
    EXPECT_FLOAT_EQ(m.initial.startLifetime.Evaluate(1.0f, 0.0f), 3.0f) << "the closed form follows the new scalar";
    Set("InitialModule.startLifetime.minScalar", system, 0.25f);
    EXPECT_EQ(Get("InitialModule.startLifetime.minScalar", system), 0.25f);
    // Only the minScalar changed since the last evaluation, so the result must still be 3.
    EXPECT_FLOAT_EQ(m.initial.startLifetime.Evaluate(1.0f, 0.0f), 3.0f);

    Set("simulationSpeed", system, 2.5f);
    EXPECT_EQ(settings.simulationSpeed, 2.5f);
    Set("startDelay", system, 1.5f);
    EXPECT_EQ(settings.startDelay.GetScalar(), 1.5f);
    Set("InitialModule.startColor.maxColor.g", system, 0.5f);
    EXPECT_EQ(m.initial.startColor.GetMaxColor().g, 0.5f);
    EXPECT_EQ(Get("InitialModule.startColor.maxColor.g", system), 0.5f);
    Set("InitialModule.startColor.minColor.a", system, 0.125f);
    EXPECT_EQ(m.initial.startColor.GetMinColor().a, 0.125f);
    Set("InitialModule.randomizeRotationDirection", system, 7.0f);
    // Stored as a float and not as a flag, which is why 7 survives as it is.
    EXPECT_EQ(m.initial.randomizeRotationDirection, 7.0f) << "no clamping";
    Set("InitialModule.gravityModifier.scalar", system, -2.0f);
    EXPECT_EQ(m.initial.gravityModifier.GetScalar(), -2.0f);

    // The emission slots, in use or not, and the burst count brought into 0..8.
    Set("EmissionModule.m_Bursts.Array.data[7].time", system, 4.0f);
    // Slot 7 is the last of the eight and can be written whatever the burst count is.
    EXPECT_EQ(m.emission.bursts[7].time, 4.0f);
    Set("EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", system, 12.0f);
    EXPECT_EQ(m.emission.bursts[3].countCurve.GetScalar(), 12.0f);
    Set("EmissionModule.m_Bursts.Array.data[2].cycleCount", system, 5.9f);
    // The fraction is cut off and not rounded: 5.9 becomes 5, and the next read gives 5 rather
    // than the written value.
    EXPECT_EQ(m.emission.bursts[2].cycleCount, 5u);
    EXPECT_EQ(Get("EmissionModule.m_Bursts.Array.data[2].cycleCount", system), 5.0f);
    Set("EmissionModule.m_Bursts.Array.data[2].cycleCount", system, -1.0f);
    EXPECT_EQ(m.emission.bursts[2].cycleCount, 0xFFFFFFFFu) << "the low 32 bits of the 64-bit truncation";
    Set("EmissionModule.m_Bursts.Array.data[5].repeatInterval", system, 0.0f);
    EXPECT_EQ(m.emission.bursts[5].repeatInterval, 0.0f);
    // The value is truncated first and then limited: 12.7 becomes 12 and then 8, 3.9 becomes 3,
    // and -3 becomes 0. NaN and 1e20 have no 64-bit integer value, the signed limit being about
    // 9.22e18, and both must end as 0. A huge count therefore does not become 8, which a change to
    // the conversion has to preserve.
    const struct
    {
        float value;
        int32_t stored;
    } counts[] = {{12.7f, 8}, {3.9f, 3}, {-3.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e20f, 0}};
    for (const auto& row : counts)
    {
        Set("EmissionModule.m_BurstCount", system, row.value);
        EXPECT_EQ(m.emission.burstCount, row.stored) << row.value;
        EXPECT_EQ(Get("EmissionModule.m_BurstCount", system), float(row.stored));
    }
    Set("EmissionModule.rateOverDistance.minScalar", system, 6.0f);
    EXPECT_EQ(m.emission.rateOverDistance.GetMinScalar(), 6.0f);

    // Indices past a module's list read 0 and write nothing.
    EXPECT_EQ(EmissionModule::GetAnimatedProperty(system, 46), 0.0f);
    EmissionModule::SetAnimatedProperty(system, 46, 3.0f);
    EXPECT_EQ(InitialModule::GetAnimatedProperty(system, 30), 0.0f);
    InitialModule::SetAnimatedProperty(system, 30, 3.0f);
    // Index 27 still holds the 7 written earlier, so the refused write left it alone.
    EXPECT_EQ(m.initial.randomizeRotationDirection, 7.0f);
}

TEST_F(ParticleSystemAnimationBindingTest, TheShapePropertiesReachTheirMembersUnclampedWithTheirKinds)
{
    // Pins the hash function to a fixed number. Elsewhere the table and the tests hash with the
    // same function, so a change to it would go unnoticed by them.
    EXPECT_EQ(Crc32OfText("ShapeModule.enabled"), 0x0AB53F08u);
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    for (const char* name : {"ShapeModule.enabled", "ShapeModule.alignToDirection", "ShapeModule.m_UseMeshMaterialIndex",
             "ShapeModule.m_UseMeshColors"})
    {
        CustomBoundCurve curve;
        const TypeRecord* type = nullptr;
        ASSERT_TRUE(Bind(name, system, curve, &type)) << name;
        // The type returned by the binding is what tells a caller that the property is a switch;
        // the value itself still travels as a float.
        EXPECT_EQ(type, boolType) << name;
    }
    CustomBoundCurve curve;
    const TypeRecord* type = nullptr;
    ASSERT_TRUE(Bind("ShapeModule.m_MeshMaterialIndex", system, curve, &type));
    // The index is a whole number in the module but is typed as a float for animation.
    EXPECT_EQ(type, floatType);

    // Flags switch on away from zero by more than 0.001; the index truncates; no clamp applies.
    Set("ShapeModule.alignToDirection", system, 0.0005f);
    // Switched off first, so that the next write has to turn it on. Together the two values show
    // both sides of the 0.001 limit.
    EXPECT_FALSE(shape.alignToDirection);
    Set("ShapeModule.alignToDirection", system, -0.002f);
    EXPECT_TRUE(shape.alignToDirection);
    Set("ShapeModule.m_MeshMaterialIndex", system, 2.9f);
    EXPECT_EQ(shape.meshMaterialIndex, 2);
    EXPECT_EQ(Get("ShapeModule.m_MeshMaterialIndex", system), 2.0f);
    Set("ShapeModule.arc.value", system, 400.0f);
    // Neither 400 here nor the negative scale below is changed on the way to the field.
    EXPECT_EQ(shape.arc.value, 400.0f);
    Set("ShapeModule.m_Scale.z", system, -3.0f);
    EXPECT_EQ(shape.scale.z, -3.0f);
    Set("ShapeModule.m_Rotation.y", system, 45.0f);
    EXPECT_EQ(Get("ShapeModule.m_Rotation.y", system), 45.0f);
    Set("ShapeModule.radius.speed.minScalar", system, 0.25f);
    EXPECT_EQ(shape.radius.speed.GetMinScalar(), 0.25f);
    Set("ShapeModule.arc.speed.scalar", system, 3.0f);
    EXPECT_EQ(Get("ShapeModule.arc.speed.scalar", system), 3.0f);
    // The speed's curve form carries the new scalar.
    shape.arc.speed.Reset(kMinMaxCurveCurve, 1.0f);
    Set("ShapeModule.arc.speed.scalar", system, 2.0f);
    EXPECT_FLOAT_EQ(shape.arc.speed.Evaluate(1.0f, 1.0f), 2.0f);
}

TEST_F(ParticleSystemAnimationBindingTest, TheLifetimeSpeedAndNoiseModulesListTheirNamesInOrderWithTheirKinds)
{
    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    // Samples a few names from each module instead of the full lists. The picks include places
    // where the orders differ: the main size curve comes first at index 1, while the rotation
    // curve follows its axes and ends at 6.
    const struct
    {
        ParticleAnimatedModule module;
        std::vector<const char*> names;
        // Indices with the boolean type. Noise has a second one, damping at 8, besides its switch
        // at 0.
        std::set<int32_t> flags;
    } rows[] = {
        {kAnimatedSize, {"SizeModule.enabled", "SizeModule.curve.scalar", "SizeModule.z.minScalar"}, {0}},
        {kAnimatedSizeBySpeed, {"SizeBySpeedModule.enabled", "SizeBySpeedModule.y.scalar", "SizeBySpeedModule.range.y"}, {0}},
        {kAnimatedRotation, {"RotationModule.enabled", "RotationModule.x.minScalar", "RotationModule.curve.minScalar"}, {0}},
        {kAnimatedRotationBySpeed, {"RotationBySpeedModule.enabled", "RotationBySpeedModule.curve.scalar", "RotationBySpeedModule.range.x"}, {0}},
        {kAnimatedNoise, {"NoiseModule.enabled", "NoiseModule.damping", "NoiseModule.sizeAmount.minScalar"}, {0, 8}},
    };
    // Each name's own index in its module's list.
    const std::map<std::string, int32_t> indices = {{"SizeModule.enabled", 0}, {"SizeModule.curve.scalar", 1},
        {"SizeModule.z.minScalar", 6}, {"SizeBySpeedModule.enabled", 0}, {"SizeBySpeedModule.y.scalar", 3},
        {"SizeBySpeedModule.range.y", 8}, {"RotationModule.enabled", 0}, {"RotationModule.x.minScalar", 2},
        {"RotationModule.curve.minScalar", 6}, {"RotationBySpeedModule.enabled", 0}, {"RotationBySpeedModule.curve.scalar", 5},
        {"RotationBySpeedModule.range.x", 7}, {"NoiseModule.enabled", 0}, {"NoiseModule.damping", 8},
        {"NoiseModule.sizeAmount.minScalar", 24}};
    for (const auto& row : rows)
    {
        for (const char* name : row.names)
        {
            SCOPED_TRACE(name);
            const AnimatedPropertyEntry* entry = Table().Find(Crc32OfText(name));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->moduleBinding, &Table().GetModuleBinding(row.module));
            // A name added to the rows without an index in the map makes at() throw, which fails
            // the test instead of passing silently.
            EXPECT_EQ(entry->propertyIndex, indices.at(name));
            EXPECT_EQ(entry->valueType, row.flags.count(entry->propertyIndex) != 0 ? boolType : floatType);
        }
    }

    // Written unclamped; the scalar refreshes the curve's form; the damping flag is any value but 0.
    ParticleSystem& system = NewSystem();
    ParticleSystemModules& m = system.GetModules();
    Set("SizeBySpeedModule.range.x", system, 5.0f);
    Set("SizeBySpeedModule.range.y", system, 5.0f);
    EXPECT_EQ(m.sizeBySpeed.range, Vector2f(5.0f, 5.0f));
    Set("NoiseModule.enabled", system, 0.0005f);
    EXPECT_FALSE(m.noise.GetEnabled());
    // Cleared first, so that the flag can only be on afterwards because of the write that follows.
    m.noise.damping = false;
    Set("NoiseModule.damping", system, 0.0005f);
    // The same 0.0005 that left the module's switch off turns damping on. The two flags of this
    // module follow different rules, and a shared conversion would break one of them.
    EXPECT_TRUE(m.noise.damping);
    Set("NoiseModule.frequency", system, -4.0f);
    EXPECT_EQ(m.noise.frequency, -4.0f);
    m.size.curve.Reset(kMinMaxCurveCurve, 1.0f);
    Set("SizeModule.curve.scalar", system, 3.0f);
    EXPECT_FLOAT_EQ(m.size.curve.Evaluate(1.0f, 0.0f), 3.0f);
    Set("RotationModule.curve.minScalar", system, -2.0f);
    EXPECT_EQ(Get("RotationModule.curve.minScalar", system), -2.0f);
    // Never written in this test, so this is the value a new system starts with.
    EXPECT_EQ(Get("NoiseModule.octaveScale", system), 2.0f);
}

TEST_F(ParticleSystemAnimationBindingTest, TheCollisionAndTriggerPropertiesReachTheirFieldsUnclamped)
{
    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    // Here flag is about the entry's type, not about the field. Both enabled switches are boolean,
    // but collidesWithDynamic is listed as a float although the module keeps it as on or off.
    const struct
    {
        const char* name;
        ParticleAnimatedModule module;
        int32_t index;
        bool flag;
    } rows[] = {
        {"CollisionModule.enabled", kAnimatedCollision, 0, true},
        {"CollisionModule.m_Dampen.scalar", kAnimatedCollision, 1, false},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", kAnimatedCollision, 6, false},
        {"CollisionModule.collidesWithDynamic", kAnimatedCollision, 9, false},
        {"CollisionModule.colliderForce", kAnimatedCollision, 11, false},
        {"TriggerModule.enabled", kAnimatedTrigger, 0, true},
        {"TriggerModule.radiusScale", kAnimatedTrigger, 1, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const AnimatedPropertyEntry* entry = Table().Find(Crc32OfText(row.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->moduleBinding, &Table().GetModuleBinding(row.module));
        EXPECT_EQ(entry->propertyIndex, row.index);
        EXPECT_EQ(entry->valueType, row.flag ? boolType : floatType);
    }

    ParticleSystem& system = NewSystem();
    ParticleSystemModules& m = system.GetModules();
    Set("CollisionModule.collidesWithDynamic", system, 0.0005f);
    // Although its entry is typed as a float, the value is still converted with the dead band:
    // 0.0005 is off and -1 is on.
    EXPECT_FALSE(m.collision.collidesWithDynamic);
    Set("CollisionModule.collidesWithDynamic", system, -1.0f);
    EXPECT_TRUE(m.collision.collidesWithDynamic);
    Set("CollisionModule.m_Bounce.scalar", system, 3.0f);
    EXPECT_EQ(m.collision.bounce.GetScalar(), 3.0f) << "no clamp outside a load";
    Set("CollisionModule.m_Bounce.minScalar", system, 0.25f);
    EXPECT_EQ(Get("CollisionModule.m_Bounce.minScalar", system), 0.25f);
    Set("CollisionModule.minKillSpeed", system, 7.0f);
    Set("CollisionModule.maxKillSpeed", system, 2.0f);
    // The minimum of 7 now lies above the maximum of 2. Each is written by its own curve, so
    // neither write may adjust the other.
    EXPECT_EQ(m.collision.minKillSpeed, 7.0f);
    EXPECT_EQ(Get("CollisionModule.maxKillSpeed", system), 2.0f);
    Set("CollisionModule.radiusScale", system, 0.0f);
    EXPECT_EQ(m.collision.radiusScale, 0.0f);
    // The same last part as the collision name above, but the hash covers the whole name, so the
    // two lead to different modules.
    Set("TriggerModule.radiusScale", system, 0.0f);
    EXPECT_EQ(m.trigger.radiusScale, 0.0f);
    Set("TriggerModule.enabled", system, 1.0f);
    EXPECT_TRUE(m.trigger.GetEnabled());
    EXPECT_EQ(Get("TriggerModule.enabled", system), 1.0f);
}

// Samples the trail module's 27 names. The expected numbers follow from the blocks: the first
// gradient has eight channels from 9 to 16, the width curve takes 17 and 18, and the second
// gradient runs from 19 to 26. Green of its minimum colour is therefore 19 + 1 = 20.
TEST_F(ParticleSystemAnimationBindingTest, TheTrailPropertiesReachTheirFieldsWithTheFlagsDeadBand)
{
    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    const struct
    {
        const char* name;
        int32_t index;
        bool flag;
    } rows[] = {{"TrailModule.enabled", 0, true}, {"TrailModule.ratio", 1, false}, {"TrailModule.lifetime.minScalar", 3, false},
        {"TrailModule.dieWithParticles", 5, true}, {"TrailModule.inheritParticleColor", 8, true},
        {"TrailModule.colorOverLifetime.minColor.r", 9, false}, {"TrailModule.colorOverLifetime.maxColor.a", 16, false},
        {"TrailModule.widthOverTrail.scalar", 17, false}, {"TrailModule.colorOverTrail.minColor.g", 20, false},
        {"TrailModule.colorOverTrail.maxColor.a", 26, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const AnimatedPropertyEntry* entry = Table().Find(Crc32OfText(row.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->moduleBinding, &Table().GetModuleBinding(kAnimatedTrail));
        EXPECT_EQ(entry->propertyIndex, row.index);
        EXPECT_EQ(entry->valueType, row.flag ? boolType : floatType);
    }
    // Neither the space, the texture mode nor the lighting data is animated.
    EXPECT_EQ(Table().Find(Crc32OfText("TrailModule.worldSpace")), nullptr);
    // A null result is the table's answer for a property that exists on the module but is not
    // offered for animation.
    EXPECT_EQ(Table().Find(Crc32OfText("TrailModule.textureMode")), nullptr);

    ParticleSystem& system = NewSystem();
    TrailModule& m = system.GetModules().trail;
    Set("TrailModule.dieWithParticles", system, 0.0005f);
    EXPECT_FALSE(m.dieWithParticles);
    Set("TrailModule.dieWithParticles", system, -0.002f);
    EXPECT_TRUE(m.dieWithParticles);
    // Unclamped, and a lifetime scalar refreshes the curve's closed form.
    Set("TrailModule.ratio", system, 3.0f);
    EXPECT_EQ(m.ratio, 3.0f);
    m.lifetime.Reset(kMinMaxCurveCurve, 1.0f);
    Set("TrailModule.lifetime.scalar", system, 0.5f);
    // The curve was reset with scalar 1, so 0.5 shows that the write rebuilt the closed form and
    // did not just store the number.
    EXPECT_FLOAT_EQ(m.lifetime.Evaluate(1.0f, 0.0f), 0.5f);
    m.widthOverTrail.Reset(kMinMaxCurveCurve, 1.0f);
    Set("TrailModule.widthOverTrail.scalar", system, 4.0f);
    EXPECT_FLOAT_EQ(m.widthOverTrail.Evaluate(1.0f, 0.0f), 4.0f);
    Set("TrailModule.colorOverLifetime.maxColor.b", system, 0.25f);
    EXPECT_EQ(m.colorOverLifetime.GetMaxColor().b, 0.25f);
    Set("TrailModule.colorOverTrail.minColor.a", system, 0.75f);
    EXPECT_EQ(m.colorOverTrail.GetMinColor().a, 0.75f);
    EXPECT_EQ(Get("TrailModule.colorOverTrail.minColor.a", system), 0.75f);
    // This value and the one below were not written here; they are what a new system starts with,
    // read through the table.
    EXPECT_EQ(Get("TrailModule.minVertexDistance", system), 0.2f);
    EXPECT_EQ(Get("TrailModule.inheritParticleColor", system), 1.0f);
    EXPECT_EQ(TrailModule::GetAnimatedProperty(system, 27), 0.0f);
    // Index 26 is the last valid one, so this write must be ignored.
    TrailModule::SetAnimatedProperty(system, 27, 5.0f);
}
