// The particle system's internal calls on the fake runtime: the assembly declares exactly the
// bound names; settings go to the system's records; the hierarchy actions reach the children; a
// null or destroyed system raises an empty NullReferenceException and changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Scripting/ParticleSystemBindings.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptingClasses.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
using Obj = ScriptingObjectPtr;

// What the particle registrar binds to "QueltEngine.CLASS::MEMBER"; null, with a failure, when nothing.
template<class Signature>
Signature* BoundIn(const std::string& managedClass, const char* member)
{
    // The caller passes the class without the namespace, and a nested type with a slash:
    // "ParticleSystem/TriggerModule" and "SetInside" become
    // "QueltEngine.ParticleSystem/TriggerModule::SetInside".
    Signature* found = FindRegisteredBindingAs<Signature>(&RegisterParticleSystemBindings, "QueltEngine." + managedClass + "::" + member);
    // This has to be an EXPECT: gtest's ASSERT macros return without a value, which does not
    // compile in a function that returns a pointer. The message names the member before the caller
    // goes on with null.
    EXPECT_NE(found, nullptr) << managedClass << "::" << member;
    return found;
}

// Signature is a plain function type such as float(Obj), so Signature* is the pointer to call. It
// cannot be deduced from the arguments and has to be written out at each call.
template<class Signature>
Signature* Bound(const char* member)
{
    return BoundIn<Signature>("ParticleSystem", member);
}

// Adds the fake scripting runtime to the scene fixture. The runtime lives strictly inside the
// scene's lifetime: made after the base SetUp and dropped before the base TearDown.
class ParticleSystemBindingsTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        // The core module's image is registered a second time under the particle module's name, so
        // a class looked up in the particle assembly is searched for in the core image.
        RegisterManagedAssemblyImage(kParticleSystemModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the runtime, which hands out wrappers of scene objects, goes first
        // while those objects still exist.
        m_Fake.reset();
        ParticleSystemSceneTest::TearDown();
    }
    // Several tests compare a getter's result with a second Wrap of the same object, so they rely
    // on one object keeping one wrapper.
    Obj Wrap(Object& object) { return m_Fake->WrapperOf(object); }

    // Made anew for each test, so wrappers, lists and logged errors do not carry over from one
    // test to the next.
    std::unique_ptr<FakeScriptingRuntime> m_Fake;
};
} // namespace

// A plain TEST without the fixture: it compares two lists of names and needs neither a scene nor
// the fake runtime.
TEST(ParticleSystemAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    // A multiset keeps repeats, so a name registered twice counts 2 and fails the check for
    // exactly one; a set would hide it.
    std::multiset<std::string> bound;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterParticleSystemBindings))
        bound.insert(registration.name);
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kParticleSystemModuleAssemblyName, &failure);
    // Stops here when the declarations could not be read; otherwise an incomplete list would
    // report bound names as undeclared and bury the real cause.
    ASSERT_TRUE(failure.empty()) << failure;
    // This loop sees declared names and catches those bound zero times or twice. A name that is
    // bound but has no extern does not turn up here, which is why the second loop runs the other
    // way.
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}

// Values go in through the bound setters and are read back partly through the getters and partly
// from the native records. The direct reads matter: a setter and getter that shared one wrong
// field would still agree with each other.
TEST_F(ParticleSystemBindingsTest, SettingsReachTheSystemsRecords)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = Wrap(system);
    // Switched on first, so the false read after the seed is set can come only from the seed
    // setter.
    system.GetReadOnlyState().autoRandomSeed = true;
    Bound<void(Obj, uint32_t)>("set_randomSeed")(self, 7u);
    EXPECT_EQ(system.GetReadOnlyState().randomSeed, 7u);
    EXPECT_FALSE(Bound<bool(Obj)>("get_useAutoRandomSeed")(self)) << "a fixed seed ends automatic seeding";

    // With a length of 2 seconds, a time of 3.5 would come back as 1.5 if it wrapped and as 2 if
    // it were clamped; the getter must give 3.5.
    system.GetReadOnlyState().lengthInSec = 2.0f;
    Bound<void(Obj, float)>("set_time")(self, 3.5f);
    EXPECT_EQ(Bound<float(Obj)>("get_time")(self), 3.5f) << "a time past the duration is kept";
    EXPECT_EQ(Bound<float(Obj)>("get_duration")(self), 2.0f);

    struct FloatRow
    {
        const char* setter;
        const char* getter;
    };
    // The order counts: the values start at 1.25 and rise by 1 per row, and the check after the
    // loop relies on the place of the lifetime row.
    const FloatRow rows[] = {{"set_startDelay", "get_startDelay"}, {"set_playbackSpeed", "get_playbackSpeed"},
        {"set_startSpeed", "get_startSpeed"}, {"set_startSize", "get_startSize"}, {"set_startRotation", "get_startRotation"},
        {"set_startLifetime", "get_startLifetime"}, {"set_gravityModifier", "get_gravityModifier"}};
    // Quarter steps are exact in binary floating point, so the rows can be compared with EXPECT_EQ
    // rather than with a tolerance.
    float value = 1.25f;
    for (const FloatRow& row : rows)
    {
        Bound<void(Obj, float)>(row.setter)(self, value);
        EXPECT_EQ(Bound<float(Obj)>(row.getter)(self), value) << row.setter;
        value += 1.0f;
    }
    // The lifetime is the sixth row, so it got 1.25 + 5 = 6.25. Reading it after the gravity row
    // also shows that the later write left it alone.
    EXPECT_EQ(system.GetModules().initial.startLifetime.GetScalar(), 6.25f);

    const ColorRGBAf red{1.0f, 0.0f, 0.0f, 0.5f};
    Bound<void(Obj, const ColorRGBAf*)>("INTERNAL_set_startColor")(self, &red);
    // Starts at zero, so an alpha of 0.5 below can come only from the getter writing through the
    // pointer.
    ColorRGBAf read{};
    Bound<void(Obj, ColorRGBAf*)>("INTERNAL_get_startColor")(self, &read);
    EXPECT_EQ(read.a, 0.5f);
    // Three different components, so a swapped axis shows: the y angle must arrive in the y curve
    // as 0.2, stored as passed and without a change of unit.
    const Vector3f angles(0.1f, 0.2f, 0.3f);
    Bound<void(Obj, const Vector3f*)>("INTERNAL_set_startRotation3D")(self, &angles);
    EXPECT_EQ(system.GetModules().initial.startRotationY.GetScalar(), 0.2f);

    // A negative limit is stored as 0 rather than refused, so the script sees no exception.
    Bound<void(Obj, int32_t)>("set_maxParticles")(self, -4);
    EXPECT_EQ(Bound<int32_t(Obj)>("get_maxParticles")(self), 0);
    // The script's value 1 lands unchanged in the record's moveWithTransform field.
    Bound<void(Obj, int32_t)>("set_simulationSpace")(self, 1);
    EXPECT_EQ(system.GetReadOnlyState().moveWithTransform, 1);
    Bound<void(Obj, bool)>("set_loop")(self, false);
    EXPECT_FALSE(system.GetReadOnlyState().looping);
}

// Parent and child are driven through the parent's wrapper alone, so a change in the child's state
// shows that the call went down the hierarchy.
TEST_F(ParticleSystemBindingsTest, ActionsReachTheChildrenOnlyWhenAsked)
{
    GameObject& root = Node("Root", true);
    GameObject& child = Node("Child", true, &root);
    ParticleSystem& parent = SystemOf(root);
    ParticleSystem& nested = SystemOf(child);
    // Play on awake is cleared on both systems, so a playing child can be put down to the calls
    // below.
    for (ParticleSystem* system : {&parent, &nested})
        system->GetReadOnlyState().playOnAwake = false;
    const Obj self = Wrap(parent);
    // The call without children has to come first: once the child plays, there would be no way to
    // see that this call leaves it alone.
    Bound<void(Obj, bool)>("Play")(self, false);
    EXPECT_TRUE(Bound<bool(Obj)>("get_isPlaying")(self));
    EXPECT_FALSE(nested.IsPlaying());
    // The parent is already playing here, and the call must still reach the child.
    Bound<void(Obj, bool)>("Play")(self, true);
    EXPECT_TRUE(nested.IsPlaying());
    Bound<void(Obj, bool)>("Pause")(self, true);
    EXPECT_TRUE(nested.IsPaused());
    EXPECT_TRUE(Bound<bool(Obj)>("get_isPaused")(self));
    Bound<void(Obj, bool, int32_t)>("Stop")(self, true, 0);
    EXPECT_TRUE(Bound<bool(Obj)>("get_isStopped")(self));
    // Asked with children, so the false answer covers the nested system as well as the stopped
    // parent.
    EXPECT_FALSE(Bound<bool(Obj, bool)>("IsAlive")(self, true));

    // Emitting works on the stopped system, and the three particles are counted at once, with no
    // simulation step in between.
    Bound<void(Obj, int32_t)>("INTERNAL_CALL_Emit")(self, 3);
    EXPECT_EQ(Bound<int32_t(Obj)>("get_particleCount")(self), 3);
    Bound<void(Obj, bool)>("Clear")(self, false);
    // Read from the particle store itself rather than through the bound count, so the particles
    // are known to be gone and not just reported as none.
    EXPECT_EQ(parent.GetParticles().GetParticleCount(), 0u);
}

TEST_F(ParticleSystemBindingsTest, ANullOrDestroyedSystemRaisesAnEmptyNullReferenceException)
{
    // A managed wrapper that is not null itself but has no native object behind it; the bindings
    // must treat it like a null reference.
    const Obj destroyed = m_Fake->DestroyedWrapper(m_Fake->EngineClass("ParticleSystem"));
    for (const Obj self : {Obj(nullptr), destroyed})
    {
        // The three getters share one signature, so a single cast fits the whole row; Stop below
        // covers a call that takes more arguments and returns nothing.
        for (const char* getter : {"get_time", "get_playbackSpeed", "get_startSpeed"})
        {
            const auto raised = CatchManaged([&] { Bound<float(Obj)>(getter)(self); });
            // An ASSERT, because the next lines dereference the optional, which is undefined when
            // nothing was raised.
            ASSERT_TRUE(raised.has_value()) << getter;
            EXPECT_EQ(raised->className, "NullReferenceException");
            EXPECT_EQ(raised->message, "");
        }
        const auto raised = CatchManaged([&] { Bound<void(Obj, bool, int32_t)>("Stop")(self, true, 0); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
    }
}

// Whole particles go out and back as 120-byte records; a null array counts as empty.
TEST_F(ParticleSystemBindingsTest, ParticlesRoundTripAsScriptRecords)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    // Keeps the system from starting by itself, so the four particles counted below are the
    // emitted ones.
    system.GetReadOnlyState().playOnAwake = false;
    const Obj self = Wrap(system);
    Bound<void(Obj, int32_t)>("INTERNAL_CALL_Emit")(self, 4);
    ASSERT_EQ(system.GetParticles().GetParticleCount(), 4u);
    // Three elements for four particles, so the copy has to stop at the array's end. The element
    // size of 120 must equal sizeof(ParticleRecord), since the element pointer below is computed
    // with that size.
    const ScriptingArrayPtr small = m_Fake->NewArray(m_Fake->EngineClass("ParticleSystem/Particle"), 120, 3);
    EXPECT_EQ((Bound<int32_t(Obj, ScriptingArrayPtr)>("GetParticles")(self, small)), 3) << "at most the array's length";
    // Points straight into the managed array, so the edit below changes the script's copy; the
    // system sees it only once SetParticles is called.
    auto* records = static_cast<ParticleRecord*>(GetScriptingArrayElementPtr(small, 0, sizeof(ParticleRecord)));
    records[1].position[1] = 42.0f;
    // The call replaces the particles rather than merging them: three records go in, and the count
    // falls from 4 to 3.
    Bound<void(Obj, ScriptingArrayPtr, int32_t)>("SetParticles")(self, small, -1);
    ASSERT_EQ(system.GetParticles().GetParticleCount(), 3u) << "size -1 takes the whole array";
    EXPECT_EQ(system.GetParticles().position.y[1], 42.0f);
    EXPECT_EQ((Bound<int32_t(Obj, ScriptingArrayPtr)>("GetParticles")(self, nullptr)), 0);
    // The size of 5 cannot make up particles for a missing array: a null array with any count
    // leaves the system empty, where a null system would raise.
    Bound<void(Obj, ScriptingArrayPtr, int32_t)>("SetParticles")(self, nullptr, 5);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u);
}

TEST_F(ParticleSystemBindingsTest, CustomDataChecksItsListAndStreamAndReadsZerosUnwritten)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    system.GetReadOnlyState().playOnAwake = false;
    const Obj self = Wrap(system);
    // Five particles against a list of two entries, so the read below has to enlarge the list.
    Bound<void(Obj, int32_t)>("INTERNAL_CALL_Emit")(self, 5);
    using Get = int32_t(Obj, Obj, int32_t);
    // Elements of 16 bytes, the size of four floats, with room for two and two in use.
    const Obj list = m_Fake->NewList(m_Fake->EngineClass("Vector4"), 16, 2, 2);
    // Stream 0 is valid here, so the null list is the one thing wrong with the call.
    EXPECT_EQ(CatchManagedText([&] { Bound<Get>("GetCustomParticleDataInternal")(self, nullptr, 0); }),
        "System.NullReferenceException: customData is null");
    // The two range checks sit just outside either end, 2 for the getter and -1 for the setter,
    // and the message repeats the index that was passed.
    EXPECT_EQ(CatchManagedText([&] { Bound<Get>("GetCustomParticleDataInternal")(self, list, 2); }),
        "System.IndexOutOfRangeException: streamIndex (2) is out of range (0-1)");
    EXPECT_EQ(CatchManagedText([&] { Bound<void(Obj, Obj, int32_t)>("SetCustomParticleDataInternal")(self, list, -1); }),
        "System.IndexOutOfRangeException: streamIndex (-1) is out of range (0-1)");

    ASSERT_EQ(Bound<Get>("GetCustomParticleDataInternal")(self, list, 1), 5) << "the list grows to the particles";
    // The items are fetched after the call, because a list with room for two needs a larger array
    // to hold five. The elements begin 32 bytes into that array.
    const auto* values = reinterpret_cast<const Vector4f*>(reinterpret_cast<char*>(m_Fake->ListItems(list)) + 32);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << "an unwritten stream reads zeros";
}

namespace
{
// The renderer's counterpart of Bound: the class name is fixed, and the signature is again spelled
// out by the caller.
template<class Signature>
Signature* BoundRenderer(const char* member)
{
    return BoundIn<Signature>("ParticleSystemRenderer", member);
}
} // namespace

TEST_F(ParticleSystemBindingsTest, RendererSettingsStoreWhatTheRendererKeeps)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    // The renderer sits on the same game object as the system. The static_cast holds because the
    // lookup asks for exactly this type, and the dereference needs the node to have one.
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
    const Obj self = Wrap(renderer);
    // 65537 is 65536 + 1, so cutting it to 16 bits leaves 1; the value is neither clamped nor
    // refused.
    BoundRenderer<void(Obj, int32_t)>("set_renderMode")(self, 65537);
    EXPECT_EQ(BoundRenderer<int32_t(Obj)>("get_renderMode")(self), 1) << "the low 16 bits";
    const Vector3f pivot(0.5f, -1.0f, 2.0f);
    BoundRenderer<void(Obj, const Vector3f*)>("INTERNAL_set_pivot")(self, &pivot);
    Vector3f read;
    BoundRenderer<void(Obj, Vector3f*)>("INTERNAL_get_pivot")(self, &read);
    EXPECT_EQ(read, pivot);
    BoundRenderer<void(Obj, float)>("set_maxParticleSize")(self, 0.25f);
    // Read from the native renderer, so this row does not depend on a bound getter being right.
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.25f);
    // Unlike the render mode, which loses its high bits, a value that is too large here falls to
    // the highest one allowed: 7 becomes 2.
    BoundRenderer<void(Obj, int32_t)>("set_maskInteraction")(self, 7);
    EXPECT_EQ(BoundRenderer<int32_t(Obj)>("get_maskInteraction")(self), 2) << "clamped to the stencil table";

    // The custom stream list keeps its values and switches custom streams on.
    const Obj streams = m_Fake->NewList(m_Fake->EngineClass("ParticleSystemVertexStream"), 4, 3, 3);
    // The fake's list is filled directly in memory, past the 32 bytes that precede the first
    // element; three entries are in use, so three writes stay inside.
    auto* values = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(m_Fake->ListItems(streams)) + 32);
    values[0] = kParticleStreamPosition;
    values[1] = kParticleStreamColor;
    values[2] = kParticleStreamCenter;
    // Nothing else in this test turns custom streams on, so the flag checked next comes from this
    // call along with the count of 3.
    BoundRenderer<void(Obj, Obj)>("SetActiveVertexStreamsInternal")(self, streams);
    EXPECT_TRUE(renderer.GetUseCustomVertexStreams());
    EXPECT_EQ(BoundRenderer<int32_t(Obj)>("get_activeVertexStreamsCount")(self), 3);

    // The trail material needs a second slot: the setter makes it.
    renderer.SetMaterialCount(1);
    // With a single material slot the getter answers null instead of reading a second one.
    EXPECT_EQ(BoundRenderer<Obj(Obj)>("get_trailMaterial")(self), nullptr);
    // Even a null material creates the slot: the count goes from 1 to 2 although nothing is
    // assigned.
    BoundRenderer<void(Obj, Obj)>("set_trailMaterial")(self, nullptr);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);

    const Obj destroyed = m_Fake->DestroyedWrapper(m_Fake->EngineClass("ParticleSystemRenderer"));
    // The text ends right after the colon and space, which is how an exception with an empty
    // message reads here.
    EXPECT_EQ(CatchManagedText([&] { BoundRenderer<int32_t(Obj)>("get_renderMode")(destroyed); }), "System.NullReferenceException: ");
}

TEST_F(ParticleSystemBindingsTest, MeshSlotsFollowTheScriptsArray)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
    const Obj self = Wrap(renderer);
    // Native meshes created by this test and attached to no game object, so the loop at the end
    // has to destroy them.
    std::vector<Mesh*> meshes;
    // An array of references, hence the pointer-sized elements. Five meshes are one more than the
    // four slots checked below.
    const ScriptingArrayPtr five = m_Fake->NewArray(m_Fake->EngineClass("Mesh"), int32_t(sizeof(void*)), 5);
    for (int i = 0; i < 5; ++i)
    {
        meshes.push_back(static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord())));
        SetScriptingArrayElementObject(five, i, Wrap(*meshes.back()));
    }
    // The count of 5 is beyond the slots: meshes 0 to 3 go to the slots of the same number and the
    // fifth has no place.
    BoundRenderer<void(Obj, ScriptingArrayPtr, int32_t)>("SetMeshes")(self, five, 5);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(renderer.GetMeshID(slot), meshes[size_t(slot)]->GetInstanceID()) << slot;
    // The same array with a smaller count. Slots beyond the count must be cleared, or meshes from
    // the earlier call would stay in use.
    BoundRenderer<void(Obj, ScriptingArrayPtr, int32_t)>("SetMeshes")(self, five, 1);
    EXPECT_EQ(renderer.GetMeshID(1), 0) << "size 1 empties the other slots";

    // Leaves gaps on purpose: slots 0 and 2 are empty, slot 1 holds mesh 0 and slot 3 holds mesh
    // 1. Slot 2 was emptied by the call with size 1.
    renderer.SetMeshID(0, 0);
    renderer.SetMeshID(1, meshes[0]->GetInstanceID());
    renderer.SetMeshID(3, meshes[1]->GetInstanceID());
    // Counts filled slots, 2, and not the position of the last one, which would give 4.
    EXPECT_EQ(BoundRenderer<int32_t(Obj)>("Internal_GetMeshCount")(self), 2);
    const ScriptingArrayPtr out = m_Fake->NewArray(m_Fake->EngineClass("Mesh"), int32_t(sizeof(void*)), 4);
    // The copy closes the gaps: slot 1 goes to element 0 and slot 3 to element 1, so an element's
    // index need not match its slot.
    EXPECT_EQ((BoundRenderer<int32_t(Obj, ScriptingArrayPtr)>("GetMeshes")(self, out)), 2);
    EXPECT_EQ(GetScriptingArrayElementObject(out, 0), Wrap(*meshes[0]));
    EXPECT_EQ(GetScriptingArrayElementObject(out, 1), Wrap(*meshes[1]));
    for (Mesh* mesh : meshes)
        DestroyObjectInstance(mesh);
}

// A script's particle record shows the colour the system draws it in: its stored colour through
// colour over lifetime and then colour by speed, each only while it is on.
TEST_F(ParticleSystemBindingsTest, TheCurrentColourOfARecordGoesThroughTheColourModulesThatAreOn)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = Wrap(system);
    // The function is registered under the nested Particle type but takes the system first,
    // because the modules that change the colour belong to the system.
    const auto getCurrentColor = BoundIn<void(Obj, const ParticleRecord*, ColorRGBA32*)>("ParticleSystem/Particle", "INTERNAL_CALL_GetCurrentColor");
    ParticleSystemModules& modules = system.GetModules();
    // Black to white over the life; red by speed: full red at speed 0, none from speed 1 on.
    modules.color.gradient.SetMode(kMinMaxGradientGradient);
    // In gradient mode the curve object's maximum gradient is the one used, so it is edited in
    // place through this reference.
    Gradient& life = *modules.color.gradient.GetMaxGradient();
    life.m_NumColorKeys = 2;
    life.m_Keys[0] = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    life.m_Keys[1] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    life.m_ColorTimes[0] = 0;
    // Key times are 16-bit fractions of the gradient's length: 0 is the start and 65535 the end.
    life.m_ColorTimes[1] = 65535;
    life.m_Mode = kGradientModeBlend;
    modules.colorBySpeed.gradient.SetMode(kMinMaxGradientGradient);
    Gradient& speed = *modules.colorBySpeed.gradient.GetMaxGradient();
    speed.m_NumColorKeys = 2;
    speed.m_Keys[0] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    // The second key drops red alone. Green and blue stay at 1 along the whole speed gradient, so
    // the green channel shows the lifetime gradient by itself and red shows both.
    speed.m_Keys[1] = ColorRGBAf{0.0f, 1.0f, 1.0f, 1.0f};
    speed.m_ColorTimes[0] = 0;
    speed.m_ColorTimes[1] = 65535;
    speed.m_Mode = kGradientModeBlend;
    // Speeds are mapped from this range onto the gradient, and a speed of 2 lies beyond it and
    // takes the end key, where red is 0.
    modules.colorBySpeed.range = Vector2f(0.0f, 1.0f);

    // Zeroed, so the y and z velocities are 0 and the x component set in the loop is the
    // particle's whole speed.
    ParticleRecord record{};
    record.color = ColorRGBA32(255, 255, 255, 255).ToPacked();
    record.startLifetime = 2.0f;
    // One second left of two puts the particle halfway through its life, where black to white
    // gives 0.5, and 0.5 * 255 = 127.5 is expected as 128.
    record.remainingLifetime = 1.0f;
    struct Case
    {
        bool overLifetime;
        bool bySpeed;
        float speed;
        uint8_t red;
        uint8_t green;
    };
    // The two modules multiply. With both on at speed 2, red is 128 * 0 = 0 and green 128 * 1 =
    // 128; at speed 0 the speed gradient is white and leaves 128 in both. With both off the stored
    // white comes through.
    const Case cases[] = {
        {false, false, 0.0f, 255, 255},
        {true, false, 0.0f, 128, 128},
        {false, true, 2.0f, 0, 255},
        {true, true, 2.0f, 0, 128},
        {true, true, 0.0f, 128, 128},
    };
    for (const Case& c : cases)
    {
        // Both switches are written in each round because the modules keep their state from one
        // case to the next.
        modules.color.SetEnabled(c.overLifetime);
        modules.colorBySpeed.SetEnabled(c.bySpeed);
        record.velocity[0] = c.speed;
        ColorRGBA32 color;
        getCurrentColor(self, &record, &color);
        EXPECT_EQ(color.r, c.red) << c.overLifetime << c.bySpeed << " speed " << c.speed;
        EXPECT_EQ(color.g, c.green) << c.overLifetime << c.bySpeed << " speed " << c.speed;
        // Each gradient key and the stored colour have full alpha, so no combination may lower it.
        EXPECT_EQ(color.a, 255);
    }
    // Here the record is null and not the system, and the message differs: "(null)" instead of the
    // empty text raised for a missing system.
    EXPECT_EQ(CatchManagedText([&] {
        ColorRGBA32 color;
        getCurrentColor(self, nullptr, &color);
    }),
        "System.NullReferenceException: (null)");
}

// A module value made by script has no system: its switch's setter refuses it with the module
// message while the getter answers off; a stream outside 0-1 is refused before anything else.
TEST_F(ParticleSystemBindingsTest, CustomDataStreamsAndModuleValuesMadeByScript)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = Wrap(system);
    // Looks the member up as an untyped pointer, so one lambda serves several signatures. The
    // casts below then fix how each function is called and must match its real parameters.
    const auto bound = [](const char* member) { return BoundIn<const void>("ParticleSystem/CustomDataModule", member); };
    const auto setEnabled = reinterpret_cast<void (*)(Obj, bool)>(const_cast<void*>(bound("SetEnabled")));
    const auto getEnabled = reinterpret_cast<bool (*)(Obj)>(const_cast<void*>(bound("GetEnabled")));
    const auto setMode = reinterpret_cast<void (*)(Obj, int32_t, int32_t)>(const_cast<void*>(bound("SetMode")));
    const auto getMode = reinterpret_cast<int32_t (*)(Obj, int32_t)>(const_cast<void*>(bound("GetMode")));

    // Cleared before the switch, so the flag found set below was set by this call.
    system.GetState().scriptModified = false;
    setEnabled(self, true);
    EXPECT_TRUE(getEnabled(self));
    EXPECT_TRUE(system.GetState().scriptModified) << "a switched module marks the system as changed by script";
    // Arguments are the stream, then the mode: the 2 must land in entry 1 of the mode array.
    setMode(self, 1, 2);
    EXPECT_EQ(system.GetModules().customData.mode[1], 2);
    EXPECT_EQ(getMode(self, 1), 2);

    EXPECT_EQ(CatchManagedText([&] { getMode(self, 2); }), "System.IndexOutOfRangeException: stream (2) is out of bounds (0-1)");
    EXPECT_EQ(CatchManagedText([&] { setMode(self, -1, 0); }), "System.IndexOutOfRangeException: stream (-1) is out of bounds (0-1)");
    // Both arguments are wrong here, the system and the stream. The index error shows which test
    // runs first and keeps its message the same with or without a system.
    EXPECT_EQ(CatchManagedText([&] { getMode(nullptr, 2); }), "System.IndexOutOfRangeException: stream (2) is out of bounds (0-1)")
        << "the stream is tested first";

    EXPECT_FALSE(getEnabled(nullptr)) << "a getter answers off for a module value made by script";
    EXPECT_EQ(CatchManagedText([&] { setEnabled(nullptr, true); }),
        "System.NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance");
    // Not each getter answers quietly for a missing system: with a valid stream, GetMode raises,
    // while GetEnabled above returns false.
    EXPECT_EQ(CatchManagedText([&] { getMode(nullptr, 0); }), "System.NullReferenceException: ");
}

TEST_F(ParticleSystemBindingsTest, EmissionWithParametersAndAsOneRecord)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    system.GetReadOnlyState().playOnAwake = false;
    const Obj self = Wrap(system);
    // Carries a particle record together with flags that say which of its values were set, so a
    // value and its flag are filled in as a pair.
    ParticleEmitParameters parameters;
    parameters.particle.position[1] = 7.0f;
    parameters.positionSet = true;
    parameters.particle.startLifetime = 3.0f;
    // The one lifetime flag below goes with two fields, and both the full and the remaining
    // lifetime are set to 3 so that the particles start with their whole life ahead.
    parameters.particle.remainingLifetime = 3.0f;
    parameters.startLifetimeSet = true;
    Bound<void(Obj, const ParticleEmitParameters*, int32_t)>("Internal_Emit")(self, &parameters, 2);
    ASSERT_EQ(system.GetParticles().GetParticleCount(), 2u);
    // Looks at the second particle, so the position is known to reach the whole batch and not just
    // its first member.
    EXPECT_EQ(system.GetParticles().position.y[1], 7.0f);
    // The older call takes a bare record, with no flags and no count, and adds one particle: 2
    // becomes 3.
    ParticleRecord record = parameters.particle;
    Bound<void(Obj, const ParticleRecord*)>("Internal_EmitOld")(self, &record);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
    // The system is valid and the record is null. The count checked afterwards shows that the
    // refusal comes before anything is added.
    const auto raised = CatchManaged([&] { Bound<void(Obj, const ParticleRecord*)>("Internal_EmitOld")(self, nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u) << "nothing emitted";
}

TEST_F(ParticleSystemBindingsTest, ExternalForcesModuleValues)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = Wrap(system);
    const auto setMultiplier = BoundIn<void(Obj, float)>("ParticleSystem/ExternalForcesModule", "SetMultiplier");
    const auto getMultiplier = BoundIn<float(Obj)>("ParticleSystem/ExternalForcesModule", "GetMultiplier");
    // Reset so that the flag checked after the setter cannot be left over from building the scene.
    system.GetState().scriptModified = false;
    setMultiplier(self, 0.5f);
    EXPECT_EQ(system.GetModules().externalForces.multiplier, 0.5f);
    EXPECT_TRUE(system.GetState().scriptModified);
    EXPECT_EQ(getMultiplier(self), 0.5f);
    // Without a system the getter answers 0 while the setter raises: a read has a harmless
    // default, but a write has nowhere to go.
    EXPECT_EQ(getMultiplier(nullptr), 0.0f);
    EXPECT_EQ(CatchManagedText([&] { setMultiplier(nullptr, 1.0f); }),
        "System.NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance");
}

// Trigger colliders: an index outside 0-5 takes the nearest slot; the slots need a live system
// but leave the script-change flag alone.
TEST_F(ParticleSystemBindingsTest, TriggerColliderSlotsClampTheirIndex)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    GameObject& other = Node("Collider", false);
    // A transform serves as the stored component, since the slot keeps an instance ID and this
    // test needs just an object to find again.
    Component* transform = FindComponentOfType(other, *Transform::GetClassTypeRecord());
    const Obj self = Wrap(system);
    const auto bound = [](const char* member) { return BoundIn<void>("ParticleSystem/TriggerModule", member); };
    const auto setCollider = reinterpret_cast<void (*)(Obj, int32_t, Obj)>(bound("SetCollider"));
    const auto getCollider = reinterpret_cast<Obj (*)(Obj, int32_t)>(bound("GetCollider"));
    const auto setInside = reinterpret_cast<void (*)(Obj, int32_t)>(bound("SetInside"));
    system.GetState().scriptModified = false;
    // Index 7 is above the last slot, 5. The write is neither dropped nor refused, so a script
    // that passes too large an index overwrites the last slot.
    setCollider(self, 7, Wrap(*transform));
    EXPECT_EQ(system.GetModules().trigger.colliders[5], transform->GetInstanceID()) << "index 7 writes slot 5";
    EXPECT_FALSE(system.GetState().scriptModified);
    EXPECT_EQ(getCollider(self, 9), Wrap(*transform));
    // Slot 0 was not written in this test, so null here means that the index was raised to 0; it
    // would differ if -2 had ended up at slot 5.
    EXPECT_EQ(getCollider(self, -2), nullptr) << "index -2 reads slot 0";
    EXPECT_EQ(CatchManagedText([&] { setCollider(nullptr, 0, nullptr); }), "System.NullReferenceException: ");
    // The contrast to SetCollider: the flag is still false at this point, and this plain setting
    // turns it on.
    setInside(self, 2);
    EXPECT_EQ(system.GetModules().trigger.inside, 2);
    EXPECT_TRUE(system.GetState().scriptModified);
    EXPECT_EQ(reinterpret_cast<int32_t (*)(Obj)>(bound("GetMaxColliderCount"))(self), 6);
}

// Each collision module call reaches its own field (a distinct value per row, so two names bound
// to one field show), marks the system as changed by script, and reads 0 without a system; the
// multipliers are the curves' scalars.
TEST_F(ParticleSystemBindingsTest, CollisionModuleCallsReachTheirOwnFields)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    const Obj self = Wrap(system);
    // A reference to the live module. The lambdas in the tables capture it and read the field when
    // called, so they see what the setter just wrote.
    CollisionModule& c = system.GetModules().collision;
    const auto bound = [](const std::string& member) { return BoundIn<void>("ParticleSystem/CollisionModule", member.c_str()); };
    struct FloatRow
    {
        const char* name;
        float value;
        // A function rather than a member pointer, because some rows read a plain float and others
        // the scalar of a curve.
        std::function<float()> field;
    };
    const FloatRow floats[] = {
        {"MinKillSpeed", 1.5f, [&] { return c.minKillSpeed; }},
        {"MaxKillSpeed", 2.5f, [&] { return c.maxKillSpeed; }},
        {"VoxelSize", 3.5f, [&] { return c.voxelSize; }},
        {"RadiusScale", 4.5f, [&] { return c.radiusScale; }},
        {"ColliderForce", 5.5f, [&] { return c.colliderForce; }},
        {"DampenMultiplier", 0.25f, [&] { return c.dampen.GetScalar(); }},
        {"BounceMultiplier", 0.75f, [&] { return c.bounce.GetScalar(); }},
        {"LifetimeLossMultiplier", 0.125f, [&] { return c.energyLossOnCollision.GetScalar(); }},
    };
    for (const FloatRow& row : floats)
    {
        // Cleared for each row; otherwise the first setter would leave the flag on and the later
        // rows would prove nothing.
        system.GetState().scriptModified = false;
        // The table holds the bare name, and "Set" or "Get" is put in front: "VoxelSize" gives
        // SetVoxelSize and GetVoxelSize.
        reinterpret_cast<void (*)(Obj, float)>(bound(std::string("Set") + row.name))(self, row.value);
        EXPECT_EQ(row.field(), row.value) << row.name;
        EXPECT_TRUE(system.GetState().scriptModified) << row.name;
        const auto get = reinterpret_cast<float (*)(Obj)>(bound(std::string("Get") + row.name));
        EXPECT_EQ(get(self), row.value) << row.name;
        EXPECT_EQ(get(nullptr), 0.0f) << row.name;
    }
    struct IntRow
    {
        const char* name;
        int32_t value;
        std::function<int32_t()> field;
    };
    // The mask value -2 has each bit set but the lowest. It is negative as a script int, so the
    // round trip shows that the high bits survive in the field.
    const IntRow ints[] = {
        {"Type", 1, [&] { return c.type; }},
        {"Mode", 1, [&] { return c.collisionMode; }},
        {"Quality", 2, [&] { return c.quality; }},
        {"MaxCollisionShapes", 17, [&] { return c.maxCollisionShapes; }},
        {"CollidesWith", -2, [&] { return int32_t(c.collidesWith); }},
    };
    for (const IntRow& row : ints)
    {
        reinterpret_cast<void (*)(Obj, int32_t)>(bound(std::string("Set") + row.name))(self, row.value);
        EXPECT_EQ(row.field(), row.value) << row.name;
        EXPECT_EQ(reinterpret_cast<int32_t (*)(Obj)>(bound(std::string("Get") + row.name))(self), row.value) << row.name;
    }
    struct BoolRow
    {
        const char* name;
        std::function<bool()> field;
    };
    const BoolRow bools[] = {
        {"Enabled", [&] { return c.GetEnabled(); }},
        {"EnableDynamicColliders", [&] { return c.collidesWithDynamic; }},
        {"EnableInteriorCollisions", [&] { return c.interiorCollisions; }},
        {"UsesCollisionMessages", [&] { return c.collisionMessages; }},
        {"MultiplyColliderForceByCollisionAngle", [&] { return c.multiplyColliderForceByCollisionAngle; }},
        {"MultiplyColliderForceByParticleSpeed", [&] { return c.multiplyColliderForceByParticleSpeed; }},
        {"MultiplyColliderForceByParticleSize", [&] { return c.multiplyColliderForceByParticleSize; }},
    };
    // Both values are written to each switch, so one that already holds the wanted value by
    // default cannot pass without its setter working.
    for (const bool value : {true, false})
    {
        for (const BoolRow& row : bools)
        {
            reinterpret_cast<void (*)(Obj, bool)>(bound(std::string("Set") + row.name))(self, value);
            EXPECT_EQ(row.field(), value) << row.name;
            EXPECT_EQ(reinterpret_cast<bool (*)(Obj)>(bound(std::string("Get") + row.name))(self), value) << row.name;
        }
    }
    // One setter stands for the module: called without a system it raises the module message,
    // where the float getters above answered 0.
    EXPECT_EQ(CatchManagedText([&] { reinterpret_cast<void (*)(Obj, float)>(bound("SetBounceMultiplier"))(nullptr, 1.0f); }),
        "System.NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance");
}

// Plane slots: an index outside 0-5 takes the nearest slot; they need a live system and, unlike
// the trigger's collider slots, mark the system as changed by script.
TEST_F(ParticleSystemBindingsTest, CollisionPlaneSlotsClampTheirIndex)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    GameObject& other = Node("Plane", false);
    Component* transform = FindComponentOfType(other, *Transform::GetClassTypeRecord());
    const Obj self = Wrap(system);
    const auto bound = [](const char* member) { return BoundIn<void>("ParticleSystem/CollisionModule", member); };
    const auto setPlane = reinterpret_cast<void (*)(Obj, int32_t, Obj)>(bound("SetPlane"));
    const auto getPlane = reinterpret_cast<Obj (*)(Obj, int32_t)>(bound("GetPlane"));
    system.GetState().scriptModified = false;
    // Clamped like the trigger's slots, so 7 and 9 both mean slot 5, but this write also sets the
    // script-change flag checked below.
    setPlane(self, 7, Wrap(*transform));
    EXPECT_EQ(system.GetModules().collision.planes[5], transform->GetInstanceID()) << "index 7 writes slot 5";
    EXPECT_TRUE(system.GetState().scriptModified);
    EXPECT_EQ(getPlane(self, 9), Wrap(*transform));
    EXPECT_EQ(getPlane(self, -2), nullptr) << "index -2 reads slot 0";
    // The message is empty here, unlike the module message that SetBounceMultiplier gives for a
    // missing system.
    EXPECT_EQ(CatchManagedText([&] { setPlane(nullptr, 0, nullptr); }), "System.NullReferenceException: ");
    EXPECT_EQ(reinterpret_cast<int32_t (*)(Obj)>(bound("GetMaxPlaneCount"))(self), 6);
}

// The trigger lists as scripts copy them: a kind outside 0-3 is refused before any list is read,
// and a write takes no more records than the script's list holds, whatever count it asks for.
TEST_F(ParticleSystemBindingsTest, TriggerParticleCopiesStayInsideTheListsAndTheParticles)
{
    ParticleSystem& system = SystemOf(Node("Fx", true));
    system.GetReadOnlyState().playOnAwake = false;
    const Obj self = Wrap(system);
    // Four particles, so the valid particle indices are 0 to 3.
    Bound<void(Obj, int32_t)>("INTERNAL_CALL_Emit")(self, 4);
    system.GetModules().trigger.inside = 2;
    // The index list is filled by hand instead of by a simulation step, which gives a known order
    // and lets it hold 99, an index no particle has.
    dynamic_array<uint32_t>& inside = system.GetParticles().triggerParticleIndices[kParticleTriggerInside];
    inside.clear();
    for (const uint32_t index : {1u, 99u, 3u})
        inside.push_back(index);
    const auto extension = [](const char* member) { return BoundIn<void>("ParticleSystemExtensionsImpl", member); };
    const auto safeSize = reinterpret_cast<int32_t (*)(Obj, int32_t)>(extension("GetSafeTriggerParticlesSize"));
    const auto get = reinterpret_cast<int32_t (*)(Obj, int32_t, Obj)>(extension("GetTriggerParticles"));
    const auto set = reinterpret_cast<void (*)(Obj, int32_t, Obj, int32_t, int32_t)>(extension("SetTriggerParticles"));
    const ScriptingClassPtr particleClass = m_Fake->EngineClass("ParticleSystem/Particle");
    ASSERT_NE(particleClass, nullptr);

    // The nearest kinds outside the range on either side. The list passed is null, so an argument
    // error, and not a null reference, shows that the kind is tested first.
    for (const int32_t kind : {-1, 4})
    {
        // rfind with position 0 asks whether the text starts with this prefix, so the rest of the
        // message is left open.
        EXPECT_EQ(CatchManagedText([&] { safeSize(self, kind); }).rfind("System.ArgumentException: ", 0), 0u) << kind;
        EXPECT_EQ(CatchManagedText([&] { get(self, kind, nullptr); }).rfind("System.ArgumentException: ", 0), 0u) << kind;
        EXPECT_EQ(CatchManagedText([&] { set(self, kind, nullptr, 0, 1); }).rfind("System.ArgumentException: ", 0), 0u) << kind;
    }
    // The size is the number of entries, 3, and the stale index 99 is counted with the others.
    EXPECT_EQ(safeSize(self, kParticleTriggerInside), 3);
    // This runtime resolves no nested class, so the element class is not found: the list (of
    // room for one) is left alone rather than filled with three. The player's check group copies.
    const Obj list = m_Fake->NewList(particleClass, int32_t(sizeof(ParticleRecord)), 1, 0);
    EXPECT_EQ(get(self, kParticleTriggerInside, list), 0);
    EXPECT_EQ(m_Fake->ListSize(list), 0);

    // One record in the script's list, a count of 50: one particle (entry 0, particle 1) changes.
    const Obj one = m_Fake->NewList(particleClass, int32_t(sizeof(ParticleRecord)), 1, 1);
    auto* record = reinterpret_cast<ParticleRecord*>(reinterpret_cast<char*>(m_Fake->ListItems(one)) + 32);
    // Copies one record starting at particle 1, the particle that entry 0 names, so the x position
    // changed next is the sole difference to what the system holds.
    system.GetParticles().CopyToRecords(record, 1, 1);
    record->position[0] = 7.0f;
    set(self, kParticleTriggerInside, one, 0, 50);
    ParticleRecord back[4];
    // Reads the four particles back from the store, so an element's index here is the particle's
    // own index and not its place in the trigger list.
    system.GetParticles().CopyToRecords(back, 4, 0);
    EXPECT_EQ(back[1].position[0], 7.0f);
    // Particle 3 stands behind entry 2. To reach it, the copy would have had to read a third
    // record from a list that holds one.
    EXPECT_NE(back[3].position[0], 7.0f);
}

// The class table: built on first use under "ScriptManager" and freed by its release; a class its
// assembly lacks is null without a log line (games ship without the legacy particles), and a
// refill after a reload finds what the new domain has. The fake has no nested classes, so
// "ParticleSystem/Particle" stays null here; the player's check group reads trigger particles
// through it.
TEST_F(ParticleSystemBindingsTest, ClassTableFindsItsClassesOnFirstUseAndAgainAfterAReload)
{
    // Another test may have built the table already; releasing it makes the call below a true
    // first use and gives a clean baseline for the memory count.
    ReleaseParticleSystemScriptingClasses();
    RegisterManagedAssemblyImage(kParticlesLegacyModuleAssemblyName, nullptr);
    const int64_t before = GetMemoryLabelLiveBytes(kMemScriptManager);
    const ScriptingClassPtr event = m_Fake->EngineClass("ParticleCollisionEvent");
    const ScriptingClassPtr stream = m_Fake->EngineClass("ParticleSystemVertexStream");
    const ScriptingClassPtr legacy = m_Fake->EngineClass("Particle");
    // Drops whatever the lookups above logged, so the later check sees just what building the
    // table logs.
    m_Fake->TakeLoggedErrors();

    const ParticleSystemScriptingClasses& table = GetParticleSystemScriptingClasses();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&table) % 16, 0u);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemScriptManager), before);
    EXPECT_EQ(table.legacyParticle, nullptr) << "no legacy assembly";
    EXPECT_EQ(table.particleCollisionEvent, event);
    EXPECT_EQ(table.particleSystemVertexStream, stream);
    EXPECT_EQ(&GetParticleSystemScriptingClasses(), &table) << "built once";
    EXPECT_TRUE(m_Fake->TakeLoggedErrors().empty()) << "a missing class is not an error";

    // Stands for a reload in which the legacy assembly has appeared: its name now leads to the
    // core image, where the class can be found.
    RegisterManagedAssemblyImage(kParticlesLegacyModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
    // Called without a release before it: the table that already exists is filled again.
    FillParticleSystemScriptingClasses();
    EXPECT_EQ(GetParticleSystemScriptingClasses().legacyParticle, legacy) << "the refill looks again";
    ReleaseParticleSystemScriptingClasses();
    // Back to the exact count from before the first use, so neither the build nor the refill
    // leaves memory under this label.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemScriptManager), before);
    // Takes the core image away from the legacy name again, so that registration does not outlast
    // the test.
    RegisterManagedAssemblyImage(kParticlesLegacyModuleAssemblyName, nullptr);
}
