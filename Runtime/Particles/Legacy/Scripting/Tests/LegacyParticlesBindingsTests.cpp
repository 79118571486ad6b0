// The legacy particles' internal calls on the fake runtime: the assembly declares exactly the 75
// bound names; the clamping setters; particles read and written back through the script records;
// the animator's autodestruct and colour keys with their refusals; the renderer's tiles; emission
// by count and by arguments; and destroyed receivers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesBindings.h"
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesScriptingClasses.h"
#include "Runtime/Particles/Legacy/Tests/LegacyEmitterTest.h"

namespace
{
using Obj = ScriptingObjectPtr;
using Arr = ScriptingArrayPtr;

// Holds one address for each full name, so a name registered twice keeps the later function. The
// multiset beside it keeps the repeats, which lets the declaration test see a double registration.
std::map<std::string, const void*> s_Bound;
std::multiset<std::string> s_BoundNames;

void CollectBinding(const char* fullName, const void* function)
{
    s_Bound[fullName] = function;
    s_BoundNames.insert(fullName);
}

void CollectAllBindings()
{
    // Registration may run only once per process. A second pass would insert every name into the
    // multiset again, and the test that expects each count to be one would fail.
    if (!s_Bound.empty())
        return;
    // The sink has to be in place before the registration runs, as the names reach CollectBinding
    // through it.
    InternalCallSinkScope scope(&CollectBinding);
    RegisterLegacyParticlesBindings();
}

// Looks a bound function up by class and member and casts it to the signature the test names.
// Nothing checks that signature: it must match the bound function exactly, or the call is
// undefined behaviour. An unknown name records a test failure that prints the name, and gives
// null.
template<class Signature>
Signature* Bound(const char* managedClass, const char* member)
{
    CollectAllBindings();
    const auto found = s_Bound.find(std::string("QueltEngine.") + managedClass + "::" + member);
    EXPECT_NE(found, s_Bound.end()) << managedClass << "::" << member;
    return found != s_Bound.end() ? reinterpret_cast<Signature*>(const_cast<void*>(found->second)) : nullptr;
}

class LegacyParticlesBindingsTest : public LegacyEmitterTest
{
protected:
    void SetUp() override
    {
        LegacyEmitterTest::SetUp();
        // The fake runtime comes first, because the image registration and the class declaration
        // below work on what it provides.
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        // The module assembly's classes live in the fake's one engine image.
        RegisterManagedAssemblyImage(kParticlesLegacyModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
        m_Fake->EngineClass("Particle");
        // The table is static and outlives a test. Dropping it here makes this test look its
        // classes up in its own fake runtime and not reuse pointers from an earlier one.
        ClearLegacyParticlesScriptingClasses();
        GameObject& gameObject =
            CreateGameObject("emitter", {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer"});
        m_Emitter = &Adopt(gameObject);
        m_Animator = &Get<ParticleAnimator>(*m_Emitter);
        m_Renderer = &Get<ParticleRenderer>(*m_Emitter);
        m_Renderer->Reset();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the table of class pointers goes before the fake runtime that
        // supplied the classes, and the base fixture goes last.
        ClearLegacyParticlesScriptingClasses();
        m_Fake.reset();
        LegacyEmitterTest::TearDown();
    }
    Obj Wrap(Object& object) { return m_Fake->WrapperOf(object); }

    std::unique_ptr<FakeScriptingRuntime> m_Fake;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleAnimator* m_Animator = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
};
} // namespace

TEST(LegacyParticlesAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    CollectAllBindings();
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kParticlesLegacyModuleAssemblyName, &failure);
    // Stops here when the declarations could not be read. With an empty set the loop over the
    // declared names would pass without checking anything.
    ASSERT_TRUE(failure.empty()) << failure;
    for (const std::string& name : declared)
    {
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    // The other direction: the loop above finds externs without a binding, this one finds bindings
    // without an extern. Both are needed to show that the two sets are equal.
    for (const std::string& name : s_BoundNames)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
    // ParticleEmitter's 39, ParticleAnimator's 18, ParticleRenderer's 18.
    EXPECT_EQ(s_BoundNames.size(), 75u);
}

TEST_F(LegacyParticlesBindingsTest, SettersClampWhatTheEmitterCannotUseAndKeepTheRest)
{
    const Obj emitter = Wrap(*m_Emitter);
    struct Row
    {
        const char* setter;
        const char* getter;
        float expected;
    };
    // Each setter is given -5. Rows that expect 0 are clamped at zero; angular velocity and
    // emitter velocity scale may be negative and must come back as -5.
    const Row rows[] = {{"set_minEmission", "get_minEmission", 0.0f}, {"set_maxEmission", "get_maxEmission", 0.0f},
        {"set_minSize", "get_minSize", 0.0f}, {"set_maxEnergy", "get_maxEnergy", 0.0f},
        {"set_rndAngularVelocity", "get_rndAngularVelocity", 0.0f}, {"set_angularVelocity", "get_angularVelocity", -5.0f},
        {"set_emitterVelocityScale", "get_emitterVelocityScale", -5.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.setter);
        Bound<void(Obj, float)>("ParticleEmitter", row.setter)(emitter, -5.0f);
        // Reading back through the bound getter covers both halves of the property, and would also
        // show a getter wired to another field.
        EXPECT_EQ(Bound<float(Obj)>("ParticleEmitter", row.getter)(emitter), row.expected);
    }
    Vector3f velocity(1.0f, 2.0f, 3.0f);
    // Vectors cross by pointer. The result is read from the component itself, so this checks the
    // setter without relying on a getter.
    Bound<void(Obj, const Vector3f*)>("ParticleEmitter", "INTERNAL_set_rndVelocity")(emitter, &velocity);
    EXPECT_EQ(m_Emitter->GetSpawnSettings().rndVelocity, velocity);
    Bound<void(Obj, bool)>("ParticleEmitter", "set_enabled")(emitter, false);
    EXPECT_FALSE(m_Emitter->GetEnabled());

    // A destroyed component raises an empty NullReferenceException.
    const Obj destroyed = m_Fake->DestroyedWrapper(m_Fake->EngineClass("ParticleEmitter"));
    // The getter's result is dropped, since only the managed exception matters. The lambda lets
    // CatchManaged run the call and hand back what was raised.
    const auto raised = CatchManaged([&] { Bound<float(Obj)>("ParticleEmitter", "get_minSize")(destroyed); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(raised->message, "");
}

TEST_F(LegacyParticlesBindingsTest, ParticlesComeBackAsScriptRecordsAndGoInLosingTheDead)
{
    const Obj emitter = Wrap(*m_Emitter);
    // The last two arguments are the rotation and angular velocity in degrees. The particle holds
    // radians, so 90 is stored as about 1.5708 and turned back into 90 for the script record.
    m_Emitter->EmitOne(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 0.5f, 2.0f, ColorRGBA32(255, 128, 0, 255), 90.0f, 45.0f);
    m_Emitter->EmitOne(Vector3f(4, 5, 6), Vector3f(0, 0, 0), 0.5f, 2.0f, ColorRGBA32(0, 0, 255, 255), 0.0f, 0.0f);
    EXPECT_EQ(Bound<int32_t(Obj)>("ParticleEmitter", "get_particleCount")(emitter), 2);
    const Arr read = Bound<Arr(Obj)>("ParticleEmitter", "get_particles")(emitter);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(read), 2);
    // Points straight into the managed array's storage, so the change to records[1] below is what
    // set_particles later reads. The element size passed must be that of the script record.
    auto* records = static_cast<LegacyScriptParticle*>(GetScriptingArrayElementPtr(read, 0, sizeof(LegacyScriptParticle)));
    EXPECT_NEAR(records[0].rotation, 90.0f, 1e-4f) << "degrees to scripts";
    EXPECT_NEAR(records[0].color[1], 128.0f / 255.0f, 1e-6f);

    // The second record dies: written back, only the first remains, its angle through radians.
    records[1].energy = 0.0f;
    Bound<void(Obj, Arr)>("ParticleEmitter", "set_particles")(emitter, read);
    ASSERT_EQ(m_Emitter->GetParticles().size(), 1u);
    EXPECT_NEAR(m_Emitter->GetParticles()[0].rotation, float(M_PI) / 2.0f, 1e-6f);
    // The colour survives the round trip from byte to float and back: 128 becomes 128 / 255, about
    // 0.502, and returns as 128.
    EXPECT_EQ(m_Emitter->GetParticles()[0].color.g, 128);

    Bound<void(Obj, Arr)>("ParticleEmitter", "set_particles")(emitter, nullptr);
    EXPECT_TRUE(m_Emitter->GetParticles().empty()) << "a null array leaves no particle";
}

TEST_F(LegacyParticlesBindingsTest, EmissionByCountAndByArgumentsConvertsColoursAndIgnoresNegativeCounts)
{
    const Obj emitter = Wrap(*m_Emitter);
    // A negative count must emit nothing and raise nothing. It runs first, while the emitter is
    // still empty, so a single stray particle would show.
    Bound<void(Obj, int32_t)>("ParticleEmitter", "Emit2")(emitter, -3);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
    Bound<void(Obj, int32_t)>("ParticleEmitter", "Emit2")(emitter, 4);
    EXPECT_EQ(m_Emitter->GetParticles().size(), 4u);

    struct Arguments
    {
        // Must match the managed record byte for byte: two vectors take 24 bytes and eight floats
        // take 32, which gives the 56 asserted below. Reordering or adding a member breaks the
        // call.
        Vector3f position, velocity;
        float size, energy, color[4], rotation, angularVelocity;
    } arguments{Vector3f(1, 1, 1), Vector3f(0, 0, 0), 0.25f, 3.0f, {-1.0f, 0.5f, 2.0f, 1.0f}, 0.0f, 0.0f};
    static_assert(sizeof(Arguments) == 56, "the managed argument record");
    Bound<void(Obj, const Arguments*)>("ParticleEmitter", "Emit3")(emitter, &arguments);
    ASSERT_EQ(m_Emitter->GetParticles().size(), 5u);
    // The new particle is appended after the four emitted by count, so it sits at index 4. Its
    // float channels are clamped and then rounded: -1 gives 0, 0.5 gives 127.5 and so 128, and 2
    // gives 255.
    const ColorRGBA32& color = m_Emitter->GetParticles()[4].color;
    EXPECT_EQ(color.r, 0);
    EXPECT_EQ(color.g, 128);
    EXPECT_EQ(color.b, 255);
    Bound<void(Obj)>("ParticleEmitter", "INTERNAL_CALL_ClearParticles")(emitter);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
}

TEST_F(LegacyParticlesBindingsTest, TheAnimatorsAutodestructRearmsAndItsColourKeysMustBeFive)
{
    const Obj animator = Wrap(*m_Animator);
    m_Animator->SetAutodestruct(true);
    m_Emitter->EmitOne(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    // One update with a live particle moves the autodestruct state from 1 to 2. Without the
    // particle emitted above, the test would not reach the state it wants to leave again.
    m_Animator->UpdateAnimator(m_Emitter->GetParticles(), m_Emitter->GetUpdateData(), 0.01f);
    ASSERT_EQ(m_Animator->GetAutodestructState(), 2) << "armed, particles seen";
    // Setting true on an animator already in state 2 is not a no-op: it goes back to 1, so
    // particles have to be seen afresh. The getter reports true in that state too.
    Bound<void(Obj, bool)>("ParticleAnimator", "set_autodestruct")(animator, true);
    EXPECT_EQ(m_Animator->GetAutodestructState(), 1);
    EXPECT_TRUE(Bound<bool(Obj)>("ParticleAnimator", "get_autodestruct")(animator));

    const Arr keys = Bound<Arr(Obj)>("ParticleAnimator", "get_colorAnimation")(animator);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(keys), 5);
    // Copied by value, so the later comparison is against the old key and not against the
    // animator's own storage.
    const ColorRGBA32 before = m_Animator->GetColorKeys()[0];
    // One colour short of the required five, with the right element type, so the length alone
    // causes the refusal.
    const Arr four = m_Fake->NewArray(GetCoreScriptingClasses().Class(kCoreRowColor), sizeof(ColorRGBAf), 4);
    const auto refused = CatchManaged([&] { Bound<void(Obj, Arr)>("ParticleAnimator", "set_colorAnimation")(animator, four); });
    ASSERT_TRUE(refused.has_value());
    // The leading space is part of the message, and the comparison is exact.
    EXPECT_EQ(refused->message, " Array needs to contain exactly 5 Colors for colorAnimation.");
    EXPECT_EQ(m_Animator->GetColorKeys()[0], before) << "nothing changed";
    const auto null = CatchManaged([&] { Bound<void(Obj, Arr)>("ParticleAnimator", "set_colorAnimation")(animator, nullptr); });
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(null->className, "NullReferenceException");
    // A null array raises the same class as a destroyed receiver, but with the text "(null)" where
    // the receiver's message is empty.
    EXPECT_EQ(null->message, "(null)");

    // Reuses the array the getter returned, which already has five elements, and changes its first
    // key in place before handing it back.
    auto* colors = static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(keys, 0, sizeof(ColorRGBAf)));
    colors[0] = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    Bound<void(Obj, Arr)>("ParticleAnimator", "set_colorAnimation")(animator, keys);
    EXPECT_EQ(m_Animator->GetColorKeys()[0], ColorRGBA32(255, 0, 0, 255));
}

TEST_F(LegacyParticlesBindingsTest, TheRenderersTilesRebuildFramesAndItsTileTableCrossesAsRects)
{
    const Obj renderer = Wrap(*m_Renderer);
    Bound<void(Obj, int32_t)>("ParticleRenderer", "set_uvAnimationXTile")(renderer, 2);
    Bound<void(Obj, int32_t)>("ParticleRenderer", "set_uvAnimationYTile")(renderer, -4);
    // The tile count is clamped to at least 1, so -4 reads back as 1. The grid is then 2 by 1,
    // which gives the two rects expected below; the second starts halfway across, at x = 0.5.
    EXPECT_EQ(Bound<int32_t(Obj)>("ParticleRenderer", "get_uvAnimationYTile")(renderer), 1);
    const Arr tiles = Bound<Arr(Obj)>("ParticleRenderer", "get_uvTiles")(renderer);
    ASSERT_EQ(GetScriptingArrayLength(tiles), 2);
    EXPECT_EQ(static_cast<Rectf*>(GetScriptingArrayElementPtr(tiles, 1, sizeof(Rectf)))->x, 0.5f);

    const Arr three = m_Fake->NewArray(GetCoreScriptingClasses().Class(kCoreRowRect), sizeof(Rectf), 3);
    Bound<void(Obj, Arr)>("ParticleRenderer", "set_uvTiles")(renderer, three);
    // An explicit table replaces the one made from the tile counts: three rects give three frames,
    // although the grid is still 2 by 1.
    EXPECT_EQ(m_Renderer->GetUVFrameCount(), 3);
    const auto null = CatchManaged([&] { Bound<void(Obj, Arr)>("ParticleRenderer", "set_uvTiles")(renderer, nullptr); });
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(null->message, "(null)");
    // The refused null leaves the earlier table in place, so the frame count is still 3.
    EXPECT_EQ(m_Renderer->GetUVFrameCount(), 3);

    Bound<void(Obj, int32_t)>("ParticleRenderer", "set_particleRenderMode")(renderer, 3);
    EXPECT_EQ(m_Renderer->GetRenderMode(), 3);
    Bound<void(Obj, float)>("ParticleRenderer", "set_uvAnimationCycles")(renderer, -1.0f);
    // Negative cycles are clamped to zero, unlike the tile counts, whose lower limit is 1.
    EXPECT_EQ(Bound<float(Obj)>("ParticleRenderer", "get_uvAnimationCycles")(renderer), 0.0f);
}
