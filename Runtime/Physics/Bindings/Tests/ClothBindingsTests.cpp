// The cloth calls on the scripting layer's test runtime, called through the cloth module's own
// managed members as a script calls them: the clamped settings read back, the float
// forms of the two switches, the particles one per welded vertex, the coefficient count refused
// with the old values kept, the collider lists crossing as wrappers both ways, null arrays and a
// destroyed cloth raising, and self-collision answering without looking at the cloth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Physics/Bindings/ClothManagedClasses.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsModuleAssemblyCalls.h"
#include "Runtime/Physics/Cloth/Tests/ClothTestFixture.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitCloth.h"

namespace
{
// Drives the cloth through managed members by name, so each test covers the managed declaration,
// the native binding and the component together. Where a test needs to know what was really
// stored, it looks at the native cloth directly.
class ClothBindingsTest : public ClothTest
{
protected:
    // The runtime has to be up before the module's calls are registered with it, and the class
    // maps are rebuilt last, once the base fixture is ready. A failed assertion here leaves SetUp
    // early, and GoogleTest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        RegisterPhysicsModuleAssemblyCalls();
        ClothTest::SetUp();
        RebuildScriptingClassMaps();
    }

    // The fill callback adds the arguments to the call in the order the managed member declares
    // them. Properties are reached by their accessor names, such as get_damping and set_damping.
    template<class Fill>
    static ManagedAnswer Call(const char* member, ScriptingObjectPtr cloth, Fill fill)
    {
        return CallManagedMember(kClothModuleAssemblyName, "QueltEngine", "Cloth", member, cloth, fill);
    }
    static ManagedAnswer Call(const char* member, ScriptingObjectPtr cloth)
    {
        return CallManagedMember(kClothModuleAssemblyName, "QueltEngine", "Cloth", member, cloth);
    }

    SphereCollider& Sphere(const Vector3f& position, float radius)
    {
        SphereCollider& collider = *Get<SphereCollider>(MakeGameObject("sphere", {"SphereCollider"}, position));
        collider.SetRadius(radius);
        return collider;
    }

    // Copies the native structs into a managed array as they are, so the native and managed
    // coefficient types must share one layout.
    static ScriptingArrayPtr Coefficients(const std::vector<ClothConstrainCoefficients>& values)
    {
        return NewScriptingArrayFrom(GetClothManagedClasses().clothSkinningCoefficient, values.data(), int32_t(values.size()));
    }
    // A managed pair array of (first, second) wrappers, null where the collider is null.
    static ScriptingArrayPtr Pairs(const std::vector<std::pair<Object*, Object*>>& pairs)
    {
        // An element holds two references side by side, which makes 16 bytes with 8-byte pointers.
        // The same size must be used when the elements are addressed, or later pairs would be read
        // from the wrong place.
        const int size = 2 * sizeof(ScriptingObjectPtr);
        ScriptingArrayPtr array = NewScriptingArray(GetClothManagedClasses().clothSphereColliderPair, size, uint32_t(pairs.size()));
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            // Points at the first reference of the pair; the second lies one pointer further on.
            char* element = static_cast<char*>(GetScriptingArrayElementPtr(array, int(i), size));
            SetScriptingReferenceAt(element, GetOrCreateManagedWrapper(pairs[i].first));
            SetScriptingReferenceAt(element + sizeof(ScriptingObjectPtr), GetOrCreateManagedWrapper(pairs[i].second));
        }
        return array;
    }
    // Reads one reference of a pair, with 0 for the first and 1 for the second. With 8-byte
    // pointers, index 1 and which 0 is the reference at byte 16 of the array's data.
    static ScriptingObjectPtr PairReference(ScriptingArrayPtr array, int index, int which)
    {
        ScriptingObjectPtr object = nullptr;
        const char* element = static_cast<const char*>(GetScriptingArrayElementPtr(array, index, 2 * sizeof(ScriptingObjectPtr)));
        std::memcpy(&object, element + which * sizeof(ScriptingObjectPtr), sizeof(object));
        return object;
    }
};

TEST_F(ClothBindingsTest, SettersClampAndGettersAnswerTheStoredValues)
{
    // A cloth with no mesh is enough here, since the settings live on the component and need no
    // simulated particles.
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&MakeCloth(nullptr));
    ASSERT_NE(wrapper, nullptr);
    struct FloatCase
    {
        const char* property;
        float value;
        float stored;
    };
    // The rows run in order on the same cloth, so a repeated property also shows that a later
    // write replaces the earlier one. Stiffness 1.5 comes back as 1 and -0.2 as 0, the solver
    // frequency has a floor of 1, and the world acceleration scale of 5 passes unchanged, so it is
    // not held to 1.
    const FloatCase cases[] = {
        {"stretchingStiffness", 1.5f, 1.0f},
        {"stretchingStiffness", 0.25f, 0.25f},
        {"bendingStiffness", -0.2f, 0.0f},
        {"damping", 0.3f, 0.3f},
        {"friction", 2.0f, 1.0f},
        {"clothSolverFrequency", 0.5f, 1.0f},
        {"sleepThreshold", -1.0f, 0.0f},
        {"collisionMassScale", -3.0f, 0.0f},
        {"worldAccelerationScale", 5.0f, 5.0f},
        {"worldVelocityScale", 2.0f, 2.0f},
        // The float forms of two switches: anything but 0 is on, and they read back as 1 or 0.
        {"useContinuousCollision", 0.5f, 1.0f},
        {"useContinuousCollision", 0.0f, 0.0f},
        {"useVirtualParticles", -2.0f, 1.0f},
        {"useVirtualParticles", 0.0f, 0.0f},
    };
    for (const FloatCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.property << " " << row.value);
        const std::string setter = std::string("set_") + row.property, getter = std::string("get_") + row.property;
        const ManagedAnswer set = Call(setter.c_str(), wrapper, [&](ManagedMethodCall& call) { call.AddFloat(row.value); });
        EXPECT_TRUE(set.exceptionClass.empty()) << set.exceptionMessage;
        // Exact comparison is fine for these floats: each is either a clamp limit or the very
        // value passed in, with no arithmetic in between.
        EXPECT_EQ(FloatOf(Call(getter.c_str(), wrapper)), row.stored);
    }
    // Two managed properties share one switch. The float form is written and the boolean form
    // read, then the other way round, which would fail if each kept a value of its own.
    Call("set_useContinuousCollision", wrapper, [](ManagedMethodCall& call) { call.AddFloat(0.5f); });
    EXPECT_TRUE(BoolOf(Call("get_enableContinuousCollision", wrapper)));
    Call("set_enableContinuousCollision", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_EQ(FloatOf(Call("get_useContinuousCollision", wrapper)), 0.0f);

    Call("set_useGravity", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_FALSE(BoolOf(Call("get_useGravity", wrapper)));

    // The vector properties cross by reference into the component.
    Vector3f external(1.0f, -2.0f, 3.0f), random(0.5f, 0.0f, 0.25f);
    // The call is given the address of the local vector, so the local must stay alive until the
    // call has returned.
    Call("set_externalAcceleration", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&external); });
    Call("set_randomAcceleration", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&random); });
    // The native pointer is taken as an Object first and only then cast down to Cloth, so the
    // compiler can apply any offset between the two; going straight from an untyped pointer to
    // Cloth would skip that.
    Cloth& cloth = *static_cast<Cloth*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    EXPECT_EQ(cloth.GetExternalAcceleration(), external);
    EXPECT_EQ(cloth.GetRandomAcceleration(), random);
    const ManagedAnswer readBack = Call("get_externalAcceleration", wrapper);
    // Stops the test before the unboxing below, which would otherwise dereference a missing result
    // if the getter had raised.
    ASSERT_NE(readBack.result, nullptr) << readBack.exceptionMessage;
    EXPECT_EQ(*static_cast<Vector3f*>(UnboxScriptingObject(readBack.result)), external);

    // Fading in over 2 s enables the cloth; the plain switch turns it off again.
    Call("SetEnabledFading", wrapper, [](ManagedMethodCall& call) {
        call.AddBoolean(true);
        call.AddFloat(2.0f);
    });
    // The script never set the enabled flag directly, so a true answer here comes from the fading
    // call.
    EXPECT_TRUE(BoolOf(Call("get_enabled", wrapper)));
    EXPECT_EQ(cloth.GetFadeTime(), 2.0f);
    Call("set_enabled", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_FALSE(cloth.GetEnabled());
}

TEST_F(ClothBindingsTest, ParticlesAndCoefficientsAreOnePerWeldedVertexAndAWrongCountKeepsTheOldValues)
{
    Mesh& mesh = Strip(4, 3);
    // Has no mesh, so no particles are ever built for it; its getters must answer arrays of length
    // 0 instead of raising.
    Cloth& unbuilt = MakeCloth(nullptr);
    const ScriptingObjectPtr unbuiltWrapper = GetOrCreateManagedWrapper(&unbuilt);
    EXPECT_EQ(GetScriptingArrayLength(ArrayOf(Call("get_coefficients", unbuiltWrapper))), 0) << "nothing stored, nothing built";
    EXPECT_EQ(GetScriptingArrayLength(ArrayOf(Call("get_vertices", unbuiltWrapper))), 0);
    EXPECT_EQ(GetScriptingArrayLength(ArrayOf(Call("get_normals", unbuiltWrapper))), 0);

    Cloth& cloth = MakeCloth(&mesh, Vector3f(2.0f, 2.0f, 2.0f));
    // A strip of 4 by 3 has 12 distinct points, while its mesh stores 16 vertices because some are
    // doubled. The assertion is fatal because the loops below index 12 particles.
    ASSERT_EQ(cloth.GetParticleCount(), 12u);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&cloth);
    const ScriptingArrayPtr vertices = ArrayOf(Call("get_vertices", wrapper));
    ASSERT_EQ(GetScriptingArrayLength(vertices), 12) << "one per welded particle, not per mesh vertex (16)";
    // Array elements lie next to each other, so one pointer to element 0 is enough to walk all
    // twelve.
    const Vector3f* first = static_cast<const Vector3f*>(GetScriptingArrayElementPtr(vertices, 0, sizeof(Vector3f)));
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(first[i], cloth.GetParticlePositions()[i]) << i;
    // Compares the array references and not their contents: a script that changes the array it was
    // given does not change what the next call answers.
    EXPECT_NE(ArrayOf(Call("get_vertices", wrapper)), vertices) << "a new array on every call";
    EXPECT_EQ(GetScriptingArrayLength(ArrayOf(Call("get_normals", wrapper))), 12);

    ASSERT_EQ(GetScriptingArrayLength(ArrayOf(Call("get_coefficients", wrapper))), 12);
    std::vector<ClothConstrainCoefficients> values(12);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = ClothConstrainCoefficients{0.1f * float(i), 0.5f};
    const ScriptingArrayPtr twelve = Coefficients(values);
    Call("set_coefficients", wrapper, [&](ManagedMethodCall& call) { call.AddObject(ArrayArgument(twelve)); });
    // Entry 7 was filled with the same product of 0.1f and 7, so the two floats match bit for bit;
    // writing 0.7f here could differ in the last bit.
    EXPECT_EQ(cloth.GetCoefficients()[7].maxDistance, 0.1f * 7.0f);
    EXPECT_EQ(cloth.GetCoefficients()[7].collisionSphereDistance, 0.5f);

    // Ten for twelve particles, and a null array (no entries), are refused with the old values kept.
    const ScriptingArrayPtr ten = Coefficients(std::vector<ClothConstrainCoefficients>(10, ClothConstrainCoefficients{9.0f, 9.0f}));
    for (ScriptingArrayPtr wrong : {ten, ScriptingArrayPtr(nullptr)})
    {
        // Made anew for each round, so each refusal has to log its message exactly once and the
        // first round's message cannot count for the second.
        LogCapture log;
        const ManagedAnswer refused = Call("set_coefficients", wrapper, [&](ManagedMethodCall& call) { call.AddObject(ArrayArgument(wrong)); });
        // A wrong count is reported in the log only; the script carries on without an exception,
        // unlike with the null collider arrays in the next test.
        EXPECT_TRUE(refused.exceptionClass.empty());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Number of coefficients must match number of vertices!"});
        ASSERT_EQ(cloth.GetCoefficients().size(), 12u);
        // The refused entries all hold 9, so finding 0 at entry 0 and the old product at entry 7
        // shows that nothing was written before the count was checked.
        EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, 0.0f);
        EXPECT_EQ(cloth.GetCoefficients()[7].maxDistance, 0.1f * 7.0f);
    }
    const ScriptingArrayPtr copy = ArrayOf(Call("get_coefficients", wrapper));
    ASSERT_EQ(GetScriptingArrayLength(copy), 12);
    // Each coefficient is two floats, 8 bytes, so this compares all 96 bytes of the twelve entries
    // and also proves that the refusals above left every one unchanged.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(copy, 0, 8), values.data(), 12 * 8), 0);
}

TEST_F(ClothBindingsTest, ColliderListsCrossAsWrappersAndNullArraysRaiseWithTheirNames)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    // The capsule count further down is read from the simulated cloth, so the test cannot go on
    // without one.
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&cloth);
    SphereCollider& a = Sphere(Vector3f(1, 0, 0), 0.1f);
    SphereCollider& b = Sphere(Vector3f(2, 0, 0), 0.2f);
    CapsuleCollider& capsule = *Get<CapsuleCollider>(MakeGameObject("capsule", {"CapsuleCollider"}, Vector3f(0, 1, 0)));

    // One complete pair and one whose first collider is missing, with b used in both.
    const ScriptingArrayPtr pairs = Pairs({{&a, &b}, {nullptr, &b}});
    Call("set_sphereColliders", wrapper, [&](ManagedMethodCall& call) { call.AddObject(ArrayArgument(pairs)); });
    ASSERT_EQ(cloth.GetSphereColliders().size(), 2u);
    EXPECT_EQ(cloth.GetSphereColliders()[0].first, a.GetInstanceID());
    EXPECT_EQ(cloth.GetSphereColliders()[0].second, b.GetInstanceID());
    EXPECT_EQ(cloth.GetSphereColliders()[1].first, 0) << "a null first collider is stored as 0";
    // The three filled places in the pairs name just two different colliders, and the list is
    // expected to hold two entries, so b is not counted twice.
    EXPECT_EQ(cloth.GetSphereList().size(), 2u) << "the colliders were set up again";

    const ScriptingArrayPtr readPairs = ArrayOf(Call("get_sphereColliders", wrapper));
    ASSERT_EQ(GetScriptingArrayLength(readPairs), 2);
    // Comparing references works because asking again for the wrapper of a live object gives the
    // one it already has.
    EXPECT_EQ(PairReference(readPairs, 0, 0), GetOrCreateManagedWrapper(&a));
    EXPECT_EQ(PairReference(readPairs, 0, 1), GetOrCreateManagedWrapper(&b));
    EXPECT_EQ(PairReference(readPairs, 1, 0), nullptr);

    // The capsule list: a null element stays 0, and reads back null.
    const ScriptingArrayPtr capsules = NewScriptingArray(GetPhysicsScriptingClasses().capsuleCollider, sizeof(ScriptingObjectPtr), 2);
    // Only element 0 is set; element 1 keeps the null a new array starts with, and that is the
    // case checked below.
    SetScriptingArrayElementObject(capsules, 0, GetOrCreateManagedWrapper(&capsule));
    Call("set_capsuleColliders", wrapper, [&](ManagedMethodCall& call) { call.AddObject(ArrayArgument(capsules)); });
    ASSERT_EQ(cloth.GetCapsuleColliders().size(), 2u);
    EXPECT_EQ(cloth.GetCapsuleColliders()[0].collider, capsule.GetInstanceID());
    EXPECT_EQ(cloth.GetCapsuleColliders()[1].collider, 0);
    // The pair of a and b gives one capsule and the capsule collider the other. The pair with a
    // missing first collider and the null capsule element add none.
    EXPECT_EQ(cloth.GetKitCloth()->GetNbCollisionCapsules(), 2u) << "the pair's capsule and the capsule collider's";
    const ScriptingArrayPtr readCapsules = ArrayOf(Call("get_capsuleColliders", wrapper));
    ASSERT_EQ(GetScriptingArrayLength(readCapsules), 2);
    EXPECT_EQ(GetScriptingArrayElementObject(readCapsules, 0), GetOrCreateManagedWrapper(&capsule));
    EXPECT_EQ(GetScriptingArrayElementObject(readCapsules, 1), nullptr);

    // Null arrays raise with the list's name and leave the lists as they were.
    struct NullCase
    {
        const char* setter;
        const char* message;
    };
    for (const NullCase& row : {NullCase{"set_sphereColliders", "NullReferenceException: sphereColliders array is null"},
             NullCase{"set_capsuleColliders", "NullReferenceException: capsuleColliders array is null"}})
    {
        // Here the array itself is null, which is a different case from the null elements above:
        // those are accepted and stored as 0.
        const ManagedAnswer raised = Call(row.setter, wrapper, [](ManagedMethodCall& call) { call.AddObject(nullptr); });
        EXPECT_EQ(raised.exceptionClass, "NullReferenceException") << row.setter;
        EXPECT_EQ(raised.exceptionMessage, row.message);
    }
    EXPECT_EQ(cloth.GetSphereColliders().size(), 2u);
    EXPECT_EQ(cloth.GetCapsuleColliders().size(), 2u);

    // A collider destroyed since reads back null.
    DestroyObject(&capsule);
    // The list stores instance IDs, not pointers, so an entry whose collider is gone can be looked
    // up without touching freed memory and comes back as null.
    EXPECT_EQ(GetScriptingArrayElementObject(ArrayOf(Call("get_capsuleColliders", wrapper)), 0), nullptr);
}

TEST_F(ClothBindingsTest, ADestroyedClothRaisesAnEmptyNullReferenceButSelfCollisionAnswersAnyway)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&cloth);
    // Switched on while the cloth is alive, so the false read back shows that the value is ignored
    // and not merely left at its default.
    Call("set_selfCollision", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(true); });
    EXPECT_FALSE(BoolOf(Call("get_selfCollision", wrapper))) << "self-collision is not simulated";

    DestroyObject(&cloth);
    // Starts after the destruction, so the empty log expected below speaks only for the calls made
    // on the dead wrapper.
    LogCapture log;
    for (const char* getter : {"get_damping", "get_vertices", "get_coefficients", "get_sphereColliders", "get_enabled"})
    {
        const ManagedAnswer raised = Call(getter, wrapper);
        EXPECT_EQ(raised.exceptionClass, "NullReferenceException") << getter;
        // With no text of its own, the exception's message is just the class name; the null arrays
        // in the test above add a colon and their reason.
        EXPECT_EQ(raised.exceptionMessage, "NullReferenceException") << getter;
    }
    const ManagedAnswer setter = Call("set_damping", wrapper, [](ManagedMethodCall& call) { call.AddFloat(0.5f); });
    EXPECT_EQ(setter.exceptionClass, "NullReferenceException");
    const ManagedAnswer clear = Call("ClearTransformMotion", wrapper);
    EXPECT_EQ(clear.exceptionClass, "NullReferenceException");
    // The coefficients' receiver is checked before their count.
    const ManagedAnswer coefficients = Call("set_coefficients", wrapper, [](ManagedMethodCall& call) { call.AddObject(nullptr); });
    EXPECT_EQ(coefficients.exceptionClass, "NullReferenceException");
    // On a live cloth a null coefficient array logs the count message, so an empty log confirms
    // that the missing receiver ended the call before the count was compared.
    EXPECT_TRUE(log.Messages().empty());

    // This property never resolves its receiver, so both its getter and its setter finish normally
    // on the same wrapper that made the other calls raise.
    const ManagedAnswer selfCollision = Call("get_selfCollision", wrapper);
    EXPECT_TRUE(selfCollision.exceptionClass.empty());
    EXPECT_FALSE(BoolOf(selfCollision));
    EXPECT_TRUE(Call("set_selfCollision", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(true); }).exceptionClass.empty());
}

} // namespace
