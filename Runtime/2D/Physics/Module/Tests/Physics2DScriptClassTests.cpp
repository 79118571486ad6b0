// A C# script calling the Physics2D class on the test runtime, over a row of boxes: the ray and
// overlap forms with their capacities and empty results, the area's corner order, the contact
// look-up's argument checks, the instance-ID look-ups' class check, manual simulation while the
// settings simulate on their own, the edge collider's points refused through its binding, and the
// contact points of the collision a script component hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Physics/Module/Physics2DScriptingClasses.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kScriptInfinity = std::numeric_limits<float>::infinity();

// Gives each test a running managed runtime, a fresh 2D scope and class maps that know the 2D
// classes. Tests call static methods of a C# helper class and mostly compare the text it returns.
// TearDown also checks that the calls left no temporary memory behind.
class Physics2DScriptClassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        // The player binds the module's calls when its runtime starts; the test runtime starts
        // without them.
        static const bool bound = [] {
            // The static local runs this once per process, however many tests use the fixture.
            RegisterPhysics2DScriptBindings();
            return true;
        }();
        (void)bound;
        // An empty hook would make the binding call above do nothing, and the later script calls
        // would then fail with a less obvious cause.
        ASSERT_NE(GetPhysics2DScriptBindingsHook(), nullptr) << "the bindings install their registrar";
        scope = std::make_unique<Physics2DTestScope>();
        // The scope registers the 2D classes after the runtime started: map them to their
        // managed classes as a domain load does.
        RebuildScriptingClassMaps();
        // Read last, so that what the set-up itself allocates is not counted against the test.
        m_TempBytes = int64_t(Physics2DTempAllocatedBytes());
    }
    void TearDown() override
    {
        // Compared before the scope goes, so the scope's own clean-up cannot hide or cause a
        // difference.
        EXPECT_EQ(int64_t(Physics2DTempAllocatedBytes()), m_TempBytes) << "the bindings' temporary lists are freed";
        scope.reset();
    }

    // Makes a node at (x, y) with a square box around it; size is the full side length, so the
    // faces lie size / 2 from the centre.
    BoxCollider2D* Box(const char* name, float x, float y, float size = 1.0f)
    {
        GameObject* node = scope->MakeNode(name);
        node->GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        auto* box = scope->Add<BoxCollider2D>(*node);
        box->SetSize(Vector2f(size, size));
        return box;
    }
    // Five boxes on the +x axis, nearest first.
    void RowOfFive()
    {
        // The centres are at x = 2, 4, 6, 8 and 10, so row[0] is the first box a ray from the
        // origin along +x meets, at 1.5.
        for (int i = 0; i < 5; ++i)
            row.push_back(Box("row", 2.0f + 2.0f * float(i), 0.0f));
    }
    // A null object gives "0", the same text the scripts print for an empty slot.
    static std::string Id(const Object* object) { return std::to_string(object != nullptr ? object->GetInstanceID() : 0); }

    // Calls a static helper method and returns its string. Values are passed by address and
    // managed objects directly. The vector is taken by value because the call needs a mutable
    // pointer array. An exception that leaves the script fails the test, so expected exceptions
    // must come back as text, such as "ArgumentNullException:results".
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = CallTestScript("Physics2DScriptCalls", method, arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingObjectToUTF8IfString(result).c_str();
    }

    std::unique_ptr<Physics2DTestScope> scope;
    std::vector<BoxCollider2D*> row;
    int64_t m_TempBytes = 0;
};
} // namespace

// The replies have the form count:ID:ID and so on, with one ID for each slot of the array, so both
// the number of hits and their order are compared.
TEST_F(Physics2DScriptClassTest, RaysFillAtMostTheirSlotsNearestFirstAndAMissGivesAnEmptyArray)
{
    RowOfFive();
    float x = 0.0f, y = 0.0f, dx = 1.0f, dy = 0.0f;
    int32_t three = 3;
    EXPECT_EQ(Call("RaycastNonAlloc", {&x, &y, &dx, &dy, &three}),
        "3:" + Id(row[0]) + ":" + Id(row[1]) + ":" + Id(row[2]));
    int32_t seven = 7;
    // Seven slots for five hits: the count is 5, and the two slots left over print as 0.
    EXPECT_EQ(Call("RaycastNonAlloc", {&x, &y, &dx, &dy, &seven}),
        "5:" + Id(row[0]) + ":" + Id(row[1]) + ":" + Id(row[2]) + ":" + Id(row[3]) + ":" + Id(row[4]) + ":0:0")
        << "slots past the hits stay empty";
    // An array without slots is allowed and reports no hits, although the ray would meet five
    // boxes.
    int32_t none = 0;
    EXPECT_EQ(Call("RaycastNonAlloc", {&x, &y, &dx, &dy, &none}), "0");
    // More slots than the bindings' stack scratch holds: the temporary block is freed again (the
    // fixture compares the temporary allocator's holdings).
    int32_t many = 100;
    const std::string spread = Call("RaycastNonAlloc", {&x, &y, &dx, &dy, &many});
    // Cuts the reply at the first empty slot, which leaves out the 95 zeros. The colons on both
    // sides keep an ID that merely ends in 0 from matching.
    EXPECT_EQ(spread.substr(0, spread.find(":0:")), "5:" + Id(row[0]) + ":" + Id(row[1]) + ":" + Id(row[2]) + ":" + Id(row[3]) + ":" + Id(row[4]));

    // Turns the ray to +y. The nearest box starts at x = 1.5, so the ray along x = 0 misses them
    // all.
    float up = 1.0f, across = 0.0f;
    EXPECT_EQ(Call("RaycastAllCount", {&x, &y, &across, &up}), "0") << "no hit: an empty array, not null";
    EXPECT_EQ(Call("RaycastAllCount", {&x, &y, &dx, &dy}), "5");
}

TEST_F(Physics2DScriptClassTest, AnInfiniteDistanceReachesAHundredThousandUnits)
{
    // With side 1 the near face is at 99990 - 0.5 = 99989.5, just short of one hundred thousand.
    BoxCollider2D* far = Box("far", 99990.0f, 0.0f);
    float x = 0.0f, y = 0.0f, dx = 1.0f, dy = 0.0f, distance = kScriptInfinity;
    const std::string answer = Call("RaycastFrom", {&x, &y, &dx, &dy, &distance});
    EXPECT_EQ(answer.substr(0, answer.find(':')), Id(far));
    // The script returns the ID and the distance in hundredths. Floats of this size are about
    // 0.008 apart, so the tolerance of 0.05 leaves room for rounding.
    const float hundredths = std::stof(answer.substr(answer.find(':') + 1));
    EXPECT_NEAR(hundredths / 100.0f, 99989.5f, 0.05f);
    float beyond = 100020.0f;
    // The near face is now at 100019.5, beyond the reach of the cast, so the same ray reports ID 0
    // and distance 0.
    far->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(beyond, 0.0f, 0.0f));
    EXPECT_EQ(Call("RaycastFrom", {&x, &y, &dx, &dy, &distance}), "0:0") << "past the cast length";
}

TEST_F(Physics2DScriptClassTest, OverlapsCopyWhatFitsAndAnAreaTakesItsCornersInAnyOrder)
{
    std::vector<BoxCollider2D*> near;
    // The centres are at x = -1.5, -0.5, 0.5 and 1.5 on the line y = 10, all well within the
    // circle of radius 3 around (0, 10).
    for (int i = 0; i < 4; ++i)
        near.push_back(Box("near", -1.5f + float(i), 10.0f, 0.5f));
    // Lies outside both the circle and the area, so it would show up as a fifth collider if the
    // bounds were ignored.
    Box("elsewhere", 30.0f, 30.0f);
    float x = 0.0f, y = 10.0f, radius = 3.0f;
    int32_t two = 2;
    const std::string two_found = Call("OverlapCircleNonAlloc", {&x, &y, &radius, &two});
    // Four boxes match but there are two slots. The test checks the count and that both slots are
    // filled, not which boxes were chosen.
    EXPECT_EQ(two_found.substr(0, 2), "2:");
    EXPECT_EQ(std::count(two_found.begin(), two_found.end(), ':'), 2);
    EXPECT_EQ(two_found.find(":0"), std::string::npos) << "both slots hold a collider";

    struct Corners
    {
        float ax, ay, bx, by;
    };
    // The reference answer: lower left corner first, then upper right, covering x from -3 to 3 and
    // y from 9 to 11.
    const std::string normal = [&] {
        Corners c{-3.0f, 9.0f, 3.0f, 11.0f};
        return Call("OverlapAreaAll", {&c.ax, &c.ay, &c.bx, &c.by});
    }();
    EXPECT_EQ(normal.substr(0, 2), "4:");
    // The three remaining ways to name the same rectangle. Comparing whole strings also requires
    // the colliders in the same order.
    for (const Corners& c : {Corners{3.0f, 11.0f, -3.0f, 9.0f}, Corners{-3.0f, 11.0f, 3.0f, 9.0f}, Corners{3.0f, 9.0f, -3.0f, 11.0f}})
    {
        // The loop variable is const, while the call takes plain pointers to the values.
        Corners copy = c;
        EXPECT_EQ(Call("OverlapAreaAll", {&copy.ax, &copy.ay, &copy.bx, &copy.by}), normal);
    }
}

TEST_F(Physics2DScriptClassTest, ContactLookUpsCheckTheirArrayAndInstanceIDsNameOnlyColliders)
{
    BoxCollider2D* box = Box("box", 0.0f, 0.0f);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(box);
    int32_t empty = 0, missing = -1;
    // An empty array is a valid argument and gives 0. The two failing calls must name different
    // parameters, which shows that the array and the collider are checked separately.
    EXPECT_EQ(Call("GetContacts", {wrapper, &empty}), "0");
    EXPECT_EQ(Call("GetContacts", {wrapper, &missing}), "ArgumentNullException:results");
    EXPECT_EQ(Call("GetContacts", {nullptr, &empty}), "ArgumentNullException:collider");

    int32_t zero = 0;
    int32_t colliderID = box->GetInstanceID();
    // Taken from the box's own GameObject, so the ID belongs to a live object and a null answer
    // can only come from the class check.
    int32_t transformID = box->GetGameObjectPtr()->GetTransform()->GetInstanceID();
    EXPECT_EQ(Call("ColliderFromInstanceID", {&zero}), "null");
    EXPECT_EQ(Call("ColliderFromInstanceID", {&transformID}), "null") << "a Transform is no collider";
    ASSERT_LT(colliderID, 0) << "made at run time";
    EXPECT_EQ(Call("ColliderFromInstanceID", {&colliderID}), "BoxCollider2D");

    // Adding a body gives a second live object of a different class, so each look-up can be tried
    // with the other one's ID.
    int32_t bodyID = scope->Add<Rigidbody2D>(*box->GetGameObjectPtr())->GetInstanceID();
    EXPECT_EQ(Call("RigidbodyFromInstanceID", {&bodyID}), "Rigidbody2D");
    EXPECT_EQ(Call("RigidbodyFromInstanceID", {&colliderID}), "null") << "a collider is no rigid body";
    EXPECT_EQ(Call("ColliderFromInstanceID", {&bodyID}), "null");
}

TEST_F(Physics2DScriptClassTest, DistanceNamesTheMissingColliderAndMeasuresThePair)
{
    ScriptingObjectPtr a = GetOrCreateManagedWrapper(Box("a", 0.0f, 0.0f));
    ScriptingObjectPtr b = GetOrCreateManagedWrapper(Box("b", 5.0f, 0.0f));
    // The boxes have side 1, so their faces are at 0.5 and 4.5. The expected distance is 4 - 2 *
    // 0.01 = 3.98, printed in hundredths as 398.
    EXPECT_EQ(Call("Distance", {a, b}), "398:True") << "faces 4 apart, less each box's skin of 0.01";
    // rfind with position 0 succeeds only if the reply starts with the text, so whatever follows
    // the message is not compared.
    EXPECT_EQ(Call("Distance", {nullptr, b}).rfind("ArgumentNullException:The colliderA cannot be null.", 0), 0u);
    EXPECT_EQ(Call("Distance", {a, nullptr}).rfind("ArgumentNullException:The colliderB cannot be null.", 0), 0u);
}

TEST_F(Physics2DScriptClassTest, SimulateRefusesWhileTheWorldSimulatesOnItsOwn)
{
    const char* const warning = "Physics2D.Simulate(...) was called but auto simulation is active.  You should disable "
                                "auto simulation first before calling this function therefore the simulation was not run.";
    scope->Settings().SetAutoSimulation(true);
    float step = 0.02f;
    // Two calls, each with its own capture, show that the warning comes every time and not just
    // the first time.
    for (int call = 1; call <= 2; ++call)
    {
        LogCapture log;
        // The temporary vector lives until the end of the full expression, so its data pointer
        // stays valid during the call.
        ScriptingObjectPtr result = CallTestScript("Physics2DScriptCalls", "Simulate", std::vector<void*>{&step}.data());
        EXPECT_FALSE(UnboxScriptingBoolean(result));
        EXPECT_EQ(log.CountContaining(warning), 1u) << "once per call";
    }
    scope->Settings().SetAutoSimulation(false);
    // A new capture, so the warnings of the refused calls cannot affect the check that this one is
    // silent.
    LogCapture log;
    EXPECT_TRUE(UnboxScriptingBoolean(CallTestScript("Physics2DScriptCalls", "Simulate", std::vector<void*>{&step}.data())));
    EXPECT_FALSE(log.Contains(warning));
    scope->Settings().SetAutoSimulation(true);
}

TEST_F(Physics2DScriptClassTest, TooFewEdgePointsAreRefusedWithTheBindingsError)
{
    GameObject* node = scope->MakeNode("edge");
    auto* edge = scope->Add<EdgeCollider2D>(*node);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(edge);
    int32_t one = 1;
    {
        LogCapture log;
        // One point cannot form an edge. The script reports the number of points after the
        // assignment, and the 2 is what the new collider already had.
        ScriptingObjectPtr count = CallTestScript("Physics2DScriptCalls", "AssignEdgePoints", std::vector<void*>{wrapper, &one}.data());
        EXPECT_EQ(UnboxScriptingInt32(count), 2) << "the old points stay";
        EXPECT_TRUE(log.Contains("Invalid points assigned to 2D edge collider."));
    }
    int32_t four = 4;
    LogCapture log;
    ScriptingObjectPtr count = CallTestScript("Physics2DScriptCalls", "AssignEdgePoints", std::vector<void*>{wrapper, &four}.data());
    EXPECT_EQ(UnboxScriptingInt32(count), 4);
    EXPECT_FALSE(log.Contains("Invalid points"));
    // Four points give three segments, but the collider keeps them together in a single shape.
    EXPECT_EQ(edge->GetShapes().size(), 1u);
}

// Asks for the composite in four states: none on the body, one present but not used by the box,
// one in use, and one destroyed. Comparing wrapper pointers proves that it is the same managed
// object each time.
TEST_F(Physics2DScriptClassTest, AColliderNamesTheCompositeOfItsBodyAndNoneWithoutOne)
{
    GameObject* node = scope->MakeNode("composite");
    auto* body = scope->Add<Rigidbody2D>(*node);
    body->SetBodyType(Rigidbody2D::kStatic, false);
    auto* box = scope->Add<BoxCollider2D>(*node);
    ScriptingObjectPtr boxWrapper = GetOrCreateManagedWrapper(box);
    EXPECT_EQ(CallTestScript("Physics2DScriptCalls", "ColliderComposite", std::vector<void*>{boxWrapper}.data()), nullptr)
        << "a box on a body without a composite";
    auto* composite = scope->Add<CompositeCollider2D>(*node);
    composite->ApplyLoadedState(4);
    // The composite a collider may feed is named before the collider is used by it.
    EXPECT_EQ(CallTestScript("Physics2DScriptCalls", "ColliderComposite", std::vector<void*>{boxWrapper}.data()),
        GetOrCreateManagedWrapper(composite));
    box->SetUsedByComposite(true);
    EXPECT_EQ(CallTestScript("Physics2DScriptCalls", "ColliderComposite", std::vector<void*>{boxWrapper}.data()),
        GetOrCreateManagedWrapper(composite));
    // The box is still marked as used by a composite, so the answer has to follow the composite's
    // actual presence and not that flag.
    scope->DestroyNow(composite);
    EXPECT_EQ(CallTestScript("Physics2DScriptCalls", "ColliderComposite", std::vector<void*>{boxWrapper}.data()), nullptr)
        << "a destroyed composite";
}

// Steps two touching boxes once and reads what the script on the upper one logs about the
// collision it received.
TEST_F(Physics2DScriptClassTest, TheCollisionAScriptHearsHoldsThePairsCurrentPoints)
{
    // The script scene first: the 2D scope then sets the object model up over it.
    scope.reset();
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    scope = std::make_unique<Physics2DTestScope>();
    // The script class's initialisation, which the test runner does not run for every class.
    InstallScriptMessageHandlers();
    // The new scope has registered the 2D classes again, so the maps built in SetUp have to be
    // rebuilt, as they are there.
    RebuildScriptingClassMaps();
    BoxCollider2D* ground = Box("Ground", 0.0f, 0.0f);
    // The ground reaches from x = -5 to 5 with its top at y = 0.5, so the narrower faller sets the
    // ends of the contact. The logged points -5,5 and 5,5 are in tenths: (-0.5, 0.5) and (0.5,
    // 0.5).
    ground->SetSize(Vector2f(10.0f, 1.0f));
    GameObject* faller = scope->MakeNode("Faller");
    // The bottom face is at 0.99 - 0.5 = 0.49, so the boxes already overlap by 0.01 and one step
    // is enough for a contact.
    faller->GetTransform()->SetPosition(Vector3f(0.0f, 0.99f, 0.0f));
    // Without gravity the contact depends on the starting overlap alone.
    scope->Add<Rigidbody2D>(*faller)->SetGravityScale(0.0f);
    scope->Add<BoxCollider2D>(*faller);
    // As a scene load makes it: the GameObject's message interests take the script's.
    MonoBehaviour& probe = scene.LoadScript(*faller, "Physics2DContactsProbe", true);
    // Discards what the script logged while loading, so that the comparison below sees only the
    // collision.
    TakeBehaviourLog();
    // Contact messages go out only while the world plays.
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    const bool stepped = scope->Step();
    // Restored before the assertion, which would otherwise leave the playing flag set for later
    // tests when it fails.
    SetWorldPlaying(wasPlaying);
    ASSERT_TRUE(stepped);
    // Two points along the shared face, at the faller's bottom corners.
    EXPECT_EQ(TakeBehaviourLog(), "Faller:2:-5,5:5,5");
    // The script goes while its scene's managers still run.
    scope->DestroyNow(&probe);
}

TEST_F(Physics2DScriptClassTest, TheModuleClassTableFindsItsFiveEntriesAgainAfterADomainReload)
{
    // Copies the handles out in the table's order, because the table they come from is freed
    // during the test.
    auto entries = [](const Physics2DScriptingClasses& table) {
        return std::vector<const void*>{table.collision2D, table.contactPoint2D, table.raycast, table.getRayIntersectionAll,
            table.raycastHit2D};
    };
    // This call builds the table if there is none yet and registers its fill and release, on which
    // the clear and fill below depend.
    const std::vector<const void*> first = entries(GetPhysics2DScriptingClasses());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i], nullptr) << "entry " << i;
    ASSERT_TRUE(HasPhysics2DScriptingClasses());
    ClearCommonScriptingClasses();
    EXPECT_FALSE(HasPhysics2DScriptingClasses()) << "the clean-up frees the table";
    FillCommonScriptingClasses();
    // Asked before the getter, which would build a missing table itself and hide a refill that
    // never ran.
    ASSERT_TRUE(HasPhysics2DScriptingClasses());
    // No domain is really unloaded here, so the look-ups have to return the same handles as
    // before.
    EXPECT_EQ(entries(GetPhysics2DScriptingClasses()), first);
}

TEST_F(Physics2DScriptClassTest, TheManagedRecordsHaveTheNativeLayouts)
{
    // The expected size of a managed struct and the offset of one named field, which need not be
    // the last in memory: in ContactFilter2D layerMask is at 8 of 28 bytes.
    struct Layout
    {
        const char* className;
        int size;
        const char* lastField;
        int lastFieldOffset;
    };
    // Offsets inside a boxed value start after the object header.
    const int header = int(2 * sizeof(void*));
    for (const Layout& layout : {Layout{"RaycastHit2D", 40, "m_Collider", 32}, Layout{"ContactFilter2D", 28, "layerMask", 8},
             Layout{"ColliderDistanceResult2D", 32, "m_IsValid", 28}})
    {
        SCOPED_TRACE(layout.className);
        ScriptingClassPtr klass = FindScriptingClass("QueltEngine.Physics2DModule.dll", "QueltEngine", layout.className);
        ASSERT_NE(klass, nullptr);
        // The element size is the stride of an array of these structs and does not include the
        // header of a boxed value.
        EXPECT_EQ(GetScriptingArrayElementSize(klass), layout.size);
        ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, layout.lastField);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(int(GetScriptingFieldOffset(field)) - header, layout.lastFieldOffset);
    }
}
