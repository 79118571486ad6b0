// A C# script calling the 2D components' members on the test runtime: the two rotation locks on
// one constraints bit, awake and sleeping, edge counts, polygon paths and primitives with their
// refusals, the composite's paths for any index, the body's distance, attached colliders, casts
// and overlaps into script arrays, a material made by a script, the joint records copied whole,
// and the effectors' and constant force's settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"
#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Each test builds 2D objects natively, passes their wrappers to methods of the script class
// Physics2DComponentCalls and compares the text that comes back; many then read the native object
// to see that the values arrived. Call wraps Invoke for methods that answer with a string. SetUp
// works in a fixed order: bind the internal calls, open the scope, rebuild the class maps, and
// last take the baseline of temporary memory. TearDown compares against that baseline, so a
// temporary list left behind by a binding fails whichever test caused it.
class Physics2DComponentScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        // The test runtime starts without the module's calls; the player binds them at start-up.
        static const bool bound = [] {
            // Runs once per process: the static's initialiser is evaluated in the first SetUp, and
            // later tests find the calls already bound.
            RegisterPhysics2DScriptBindings();
            return true;
        }();
        (void)bound;
        scope = std::make_unique<Physics2DTestScope>();
        // The scope registers the 2D classes after the runtime started: map them as a domain load does.
        RebuildScriptingClassMaps();
        // Taken last, so that temporary memory used by the steps above is not charged to the test.
        m_TempBytes = int64_t(Physics2DTempAllocatedBytes());
    }
    void TearDown() override
    {
        // Compared while the scope is still alive, so its teardown cannot shift the number.
        EXPECT_EQ(int64_t(Physics2DTempAllocatedBytes()), m_TempBytes) << "the bindings' temporary lists are freed";
        scope.reset();
    }

    // The position is local: a child made at x = 3 sits 3 from its parent, not from the world's
    // origin.
    GameObject* Node(const char* name, float x, float y, GameObject* parent = nullptr)
    {
        GameObject* node = scope->MakeNode(name, parent);
        node->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        return node;
    }
    BoxCollider2D* Box(GameObject& node) { return scope->Add<BoxCollider2D>(node); }
    // Gravity is off unless a test asks for it, so it does not pull a body away from the positions
    // the expected numbers rely on.
    Rigidbody2D* Body(GameObject& node, float gravityScale = 0.0f)
    {
        auto* body = scope->Add<Rigidbody2D>(node);
        body->SetGravityScale(gravityScale);
        return body;
    }

    // Tests that destroy an object take its wrapper first, because this needs the live native
    // object.
    static ScriptingObjectPtr W(Object* object) { return GetOrCreateManagedWrapper(object); }
    // Null gives "0", the same text the expected answers use for an array slot left empty.
    static std::string Id(const Object* object) { return std::to_string(object != nullptr ? object->GetInstanceID() : 0); }

    // The array follows the runtime's calling form: an object reference goes in as itself, a value
    // type as the address of its value. Those values must therefore outlive the call. An exception
    // that leaves the script fails the test; the ones a test expects come back as text in the
    // result.
    static ScriptingObjectPtr Invoke(const char* method, std::vector<void*> arguments)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = CallTestScript("Physics2DComponentCalls", method, arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method << " let an exception through";
        return result;
    }
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        // The characters are copied into the returned string before the temporary holding the
        // converted text is destroyed.
        return ScriptingObjectToUTF8IfString(Invoke(method, std::move(arguments))).c_str();
    }

    std::unique_ptr<Physics2DTestScope> scope;
    int64_t m_TempBytes = 0;
};
} // namespace

TEST_F(Physics2DComponentScriptTest, BothRotationLocksAreTheConstraintsBitFourAndAwakeIsNeverSleeping)
{
    Rigidbody2D* body = Body(*Node("body", 0.0f, 0.0f));
    Box(*body->GetGameObjectPtr());
    struct Row
    {
        int32_t constraints;
        int32_t which; // 0 freezeRotation, 1 fixedAngle
        bool value;
        const char* answer;
    };
    // A lock sets or clears only bit 4 and leaves the others: 3 with 4 added is 7, and 6 without 4
    // is 2. The rows go through both properties in both directions, and the two flags in each
    // answer must agree.
    const Row rows[] = {
        {3, 0, true, "7:True:True"},
        {7, 1, false, "3:False:False"},
        {0, 1, true, "4:True:True"},
        {6, 0, false, "2:False:False"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.answer);
        // The argument array takes non-const pointers, so the script gets addresses in a copy and
        // the table stays const.
        Row copy = row;
        EXPECT_EQ(Call("RotationLock", {W(body), &copy.constraints, &copy.which, &copy.value}), row.answer);
        // stoi stops at the first colon, so "7:True:True" gives 7, the bits the native body must
        // now hold.
        EXPECT_EQ(body->GetConstraints(), std::stoi(row.answer));
    }
    // Three pairs of awake and sleeping; in each pair the two halves are opposites.
    EXPECT_EQ(Call("SleepStates", {W(body)}), "True,False:False,True:True,False");
}

TEST_F(Physics2DComponentScriptTest, AnEdgeCountsOneEdgeFewerThanItsPointsAndMinusOneWithoutPoints)
{
    auto* edge = scope->Add<EdgeCollider2D>(*Node("edge", 0.0f, 0.0f));
    // A new edge collider starts with two points, hence one edge.
    EXPECT_EQ(Call("EdgeCounts", {W(edge)}), "2:1");
    const Vector2f four[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}};
    ASSERT_TRUE(edge->SetPoints(four, 4));
    EXPECT_EQ(Call("EdgeCounts", {W(edge)}), "4:3");

    // Only a stored form holds no points at all.
    auto* stored = static_cast<EdgeCollider2D*>(scope->MakeObject(EdgeCollider2D::GetClassTypeRecord()));
    // The points are emptied in the stored record, which is then read into the object.
    StoredEdgeCollider2D empty;
    empty.points.clear();
    StoredObject object = StoreObject(empty);
    ReadTypeChecked(object.tree, object.bytes, *stored, 0, nullptr, "EdgeCollider2D");
    // Guards the next check: had reading put default points back, the case without points would
    // not be tested.
    ASSERT_EQ(stored->GetPointCount(), 0);
    // The edge count is the point count less one with no clamp at zero, so 0 points answer -1.
    EXPECT_EQ(Call("EdgeCounts", {W(stored)}), "0:-1");
}

TEST_F(Physics2DComponentScriptTest, PolygonPathIndicesOutsideThePathsRaiseTheirTexts)
{
    auto* polygon = scope->Add<PolygonCollider2D>(*Node("polygon", 0.0f, 0.0f));
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 1u) << "a new collider's pentagon";
    struct Row
    {
        int32_t index;
        const char* answer;
    };
    // With one path, 0 is the only valid index and answers the pentagon's five points. Index 1 is
    // the first past the end, and a negative index has a text of its own.
    const Row rows[] = {
        {0, "5"},
        {-1, "ArgumentException:Path -1 does not exist; negative path index is invalid."},
        {1, "ArgumentException:Path 1 does not exist."},
        {7, "ArgumentException:Path 7 does not exist."},
    };
    for (const Row& row : rows)
    {
        Row copy = row;
        EXPECT_EQ(Call("PolygonPath", {W(polygon), &copy.index}), row.answer) << row.index;
    }

    // Setting: the path after the last is refused by the paths with their error; a negative
    // index is refused before the collider is looked at, so even a destroyed one answers so.
    int32_t second = 1, count = 3, negative = -2;
    {
        LogCapture log;
        // Index 1 equals the path count, so the call does not append: the collider still has one
        // path of five points, and the refusal is a logged error rather than an exception.
        EXPECT_EQ(Call("SetPolygonPath", {W(polygon), &second, &count}), "1:5");
        EXPECT_TRUE(log.Contains("Failed setting path. Index is out of bounds."));
    }
    int32_t first = 0;
    // Replacing the pentagon with three points drops the total from five to three.
    EXPECT_EQ(Call("SetPolygonPath", {W(polygon), &first, &count}), "1:3");
    int32_t two = 2, minusOne = -1;
    EXPECT_EQ(Call("SetPolygonPathCount", {W(polygon), &two}), "2:3:3") << "the added path is empty";
    // The same call that was refused above now succeeds, because the raised path count made index
    // 1 exist: 3 + 3 = 6 points.
    EXPECT_EQ(Call("SetPolygonPath", {W(polygon), &second, &count}), "2:6");
    EXPECT_EQ(Call("SetPolygonPathCount", {W(polygon), &minusOne}), "ArgumentException:Path count -1 is negative.");
    // The refused count of -1 left both paths in place.
    EXPECT_EQ(polygon->GetPoints().GetPathCount(), 2u);

    ScriptingObjectPtr wrapper = W(polygon);
    scope->DestroyNow(polygon);
    EXPECT_EQ(Call("SetPolygonPath", {wrapper, &negative, &count}),
        "ArgumentException:Path -2 does not exist; negative path index is invalid.");
    // rfind with position 0 is a prefix test: only the exception's type is fixed, not the text
    // after it. Unlike the negative index above, a valid index does reach the destroyed collider.
    EXPECT_EQ(Call("PolygonPath", {wrapper, &first}).rfind("NullReferenceException:", 0), 0u);
}

TEST_F(Physics2DComponentScriptTest, APrimitiveNeedsThreeSidesAndPositiveScalesAndElseChangesNothing)
{
    auto* polygon = scope->Add<PolygonCollider2D>(*Node("polygon", 0.0f, 0.0f));
    const char* const fewSides = "Cannot create a 2D polygon primitive collider with less than two sides.";
    const char* const flatScale = "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.";
    struct Row
    {
        int32_t sides;
        float scaleX, scaleY;
        const char* answer;
        const char* error;
    };
    // The rows share one polygon, so their order matters. The four refusals must leave the new
    // collider's single path of five points, and only the last row replaces it, with six. A
    // successful row placed earlier would break each "1:5" after it.
    const Row rows[] = {
        {2, 1.0f, 1.0f, "1:5", fewSides},
        {-4, 1.0f, 1.0f, "1:5", fewSides},
        {6, 0.0f, 1.0f, "1:5", flatScale},
        {6, 1.0f, -2.0f, "1:5", flatScale},
        {6, 2.0f, 1.0f, "1:6", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.sides);
        Row copy = row;
        LogCapture log;
        EXPECT_EQ(Call("CreatePrimitive", {W(polygon), &copy.sides, &copy.scaleX, &copy.scaleY}), row.answer);
        // A refusal logs its error exactly once and a success logs nothing at all.
        if (row.error != nullptr)
            EXPECT_EQ(log.CountContaining(row.error), 1u);
        else
            EXPECT_TRUE(log.Empty());
    }
    // This reads the shape the last row left. Its y scale is 1, so the top point is at y = 1; the
    // x scale of 2 does not touch that.
    EXPECT_NEAR(polygon->GetPoints().GetPath(0)[0].y, 1.0f, 1e-5f) << "the first point on top";
    // The refusals come before the collider is looked at.
    ScriptingObjectPtr wrapper = W(polygon);
    scope->DestroyNow(polygon);
    int32_t two = 2;
    float one = 1.0f;
    LogCapture log;
    // The refusal is a log entry, not an exception, so the script runs to its end even though the
    // collider is gone.
    EXPECT_EQ(Call("CreatePrimitive", {wrapper, &two, &one, &one}), "done");
    EXPECT_EQ(log.CountContaining(fewSides), 1u);
}

TEST_F(Physics2DComponentScriptTest, TheCompositeAnswersZeroForPathIndicesOutsideItsPaths)
{
    GameObject* node = Node("composite", 0.0f, 0.0f);
    scope->Add<Rigidbody2D>(*node)->SetBodyType(Rigidbody2D::kStatic, false);
    BoxCollider2D* box = Box(*node);
    auto* composite = scope->Add<CompositeCollider2D>(*node);
    composite->ApplyLoadedState(4);
    // The box joins once the composite exists on the same node; the composite then holds the one
    // path checked next.
    box->SetUsedByComposite(true);
    ASSERT_EQ(composite->GetPathCount(), 1u);
    // The single path has the box's four corners. The closing 0/0 pairs are the answers for
    // indices outside the paths: plain zeros, where a polygon collider raises an exception.
    EXPECT_EQ(Call("CompositePaths", {W(composite)}), "1:4:4/2:0/0:0/0:0/0:0/0");
}

TEST_F(Physics2DComponentScriptTest, ABodysDistanceIsItsNearestColliderAndInvalidWithoutColliders)
{
    Rigidbody2D* body = Body(*Node("body", 0.0f, 0.0f));
    BoxCollider2D* own = Box(*body->GetGameObjectPtr());
    Box(*Node("child", 3.0f, 0.0f, body->GetGameObjectPtr()));
    BoxCollider2D* target = Box(*Node("target", 6.0f, 0.0f));
    // The child's box ends at 3.5 and the target's starts at 5.5, so the gap is 2; the text gives
    // hundredths, 198 for 1.98. The body's own box ends at 0.5, a gap of 5, and must not win.
    EXPECT_EQ(Call("BodyDistance", {W(body), W(target)}), "198:True") << "from the child's box: faces 2 apart less two skins";

    Rigidbody2D* bare = Body(*Node("bare", 0.0f, 20.0f));
    // Without colliders there is nothing to measure from, so the result is marked invalid and no
    // exception is raised.
    EXPECT_EQ(Call("BodyDistance", {W(bare), W(target)}), "0:False");
    EXPECT_EQ(Call("BodyDistance", {W(body), W(own)}),
        "ArgumentException:The collider cannot be attached to the Rigidbody2D being searched.");
    EXPECT_EQ(Call("BodyDistance", {W(body), nullptr}).rfind("ArgumentNullException:The collider cannot be null.", 0), 0u);
}

TEST_F(Physics2DComponentScriptTest, AttachedCollidersFillWhatFitsAndAnEmptyArrayAsksNothingOfTheBody)
{
    Rigidbody2D* body = Body(*Node("body", 0.0f, 0.0f));
    Box(*body->GetGameObjectPtr());
    Box(*Node("child", 3.0f, 0.0f, body->GetGameObjectPtr()));
    // The child has no body of its own, so its box counts as attached to the parent's body.
    EXPECT_EQ(UnboxScriptingInt32(Invoke("AttachedColliderCount", {W(body)})), 2);
    // In the body's own order.
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    // The expected ids are taken from the native list, so the test does not depend on which
    // collider was attached first. The list is local, so its temporary memory is gone before
    // TearDown compares.
    ASSERT_EQ(body->GetAttachedColliders(attached), 2);
    struct Row
    {
        int32_t slots;
        std::string answer;
    };
    // The number returned is how many were stored, not how many exist: one slot gives 1 of 2. With
    // three slots the last stays empty and prints 0. A slot count of -1 stands for a null array.
    const Row rows[] = {
        {0, "0"},
        {1, "1:" + Id(attached[0])},
        {3, "2:" + Id(attached[0]) + ":" + Id(attached[1]) + ":0"},
        {-1, "ArgumentNullException:results"},
    };
    for (const Row& row : rows)
    {
        Row copy = row;
        EXPECT_EQ(Call("AttachedColliders", {W(body), &copy.slots}), row.answer) << row.slots;
    }
    ScriptingObjectPtr wrapper = W(body);
    scope->DestroyNow(body);
    // The array is judged before the body: a null array raises its own exception and an empty one
    // answers 0. Only an array with a slot to fill reaches the destroyed body and raises.
    int32_t none = 0, one = 1, missing = -1;
    EXPECT_EQ(Call("AttachedColliders", {wrapper, &none}), "0") << "a destroyed body with an empty array";
    EXPECT_EQ(Call("AttachedColliders", {wrapper, &missing}), "ArgumentNullException:results");
    EXPECT_EQ(Call("AttachedColliders", {wrapper, &one}), "NullReferenceException");
}

TEST_F(Physics2DComponentScriptTest, ABodysCastsAndOverlapsStoreWrappersIntoTheScriptsArrays)
{
    Rigidbody2D* body = Body(*Node("body", 0.0f, 0.0f));
    Box(*body->GetGameObjectPtr());
    BoxCollider2D* near = Box(*Node("near", 3.0f, 0.0f));
    BoxCollider2D* far = Box(*Node("far", 6.0f, 0.0f));
    int32_t one = 1, five = 5, two = 2;
    // One slot receives the nearest hit, at x = 3; the moving body's own box is not reported.
    EXPECT_EQ(Call("CastRight", {W(body), &one}), "1:" + Id(near));
    EXPECT_EQ(Call("CastRight", {W(body), &five}), "2:" + Id(near) + ":" + Id(far) + ":0:0:0");
    // More slots than the native scratch on the stack: the temporary block is freed again.
    int32_t many = 100;
    // Only the count is compared, since the rest is two ids followed by 98 zeros.
    EXPECT_EQ(Call("CastRight", {W(body), &many}).substr(0, 2), "2:");
    EXPECT_EQ(Call("OverlapColliders", {W(body), &two}), "0:0:0");
    // Unit boxes with centres 0.9 apart overlap by 0.1. This box is added after the casts, whose
    // expected hits do not include it.
    BoxCollider2D* touching = Box(*Node("touching", 0.0f, 0.9f));
    EXPECT_EQ(Call("OverlapColliders", {W(body), &two}), "1:" + Id(touching) + ":0");
}

TEST_F(Physics2DComponentScriptTest, AScriptsNewMaterialIsAnEngineMaterialTheColliderHolds)
{
    BoxCollider2D* box = Box(*Node("box", 0.0f, 0.0f));
    ScriptingStringPtr name = ScriptingStringFromUTF8("Ice");
    ScriptingObjectPtr held = Invoke("NewMaterial", {W(box), name});
    ASSERT_NE(held, nullptr);
    // The native pointer is taken as an Object first and then narrowed; the IsDerivedFrom check
    // below confirms the narrowing.
    auto* material = static_cast<PhysicsMaterial2D*>(static_cast<Object*>(GetWrapperNativePointer(held)));
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->IsDerivedFrom(*PhysicsMaterial2D::GetClassTypeRecord()));
    EXPECT_STREQ(material->GetName(), "Ice");
    // Only the bounciness was changed by the script, so the friction below still shows the
    // default. Both compare exactly, with no tolerance, because the values cross as floats without
    // arithmetic.
    EXPECT_EQ(material->GetBounciness(), 0.25f);
    EXPECT_EQ(material->GetFriction(), 0.4f) << "the reset default";
    EXPECT_EQ(box->GetMaterial(), material->GetInstanceID());
    EXPECT_EQ(GetOrCreateManagedWrapper(material), held) << "the script's object is the material's wrapper";
    // The script made this material rather than the scope, so the test destroys it itself.
    scope->DestroyNow(material);
}

TEST_F(Physics2DComponentScriptTest, JointRecordsCrossWholeAndTheConnectedBodyByInstanceID)
{
    GameObject* node = Node("joints", 0.0f, 0.0f);
    Body(*node);
    auto* hinge = scope->Add<HingeJoint2D>(*node);
    auto* slider = scope->Add<SliderJoint2D>(*node);
    auto* wheel = scope->Add<WheelJoint2D>(*node);
    Rigidbody2D* other = Body(*Node("other", 0.0f, 5.0f));
    // The text carries tenths: a motor force of 50 reads 500, an upper angle of 45 reads 450, a
    // lower translation of -1.5 reads -15 and a suspension angle of 80 reads 800. The native reads
    // below show that each value reached its own field, which a round trip inside the script alone
    // would not prove.
    EXPECT_EQ(Call("JointRecords", {W(hinge), W(slider), W(wheel), W(other)}),
        "300,500:-100,450:-15,25:5,30,800:" + Id(other) + ":5,-15");
    EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, 50.0f);
    EXPECT_EQ(hinge->GetLimits().m_UpperAngle, 45.0f);
    EXPECT_EQ(slider->GetLimits().m_LowerTranslation, -1.5f);
    EXPECT_EQ(wheel->GetSuspension().m_Angle, 80.0f);
    EXPECT_EQ(hinge->GetConnectedBody(), other->GetInstanceID());
    // A stored connection naming an object that is no Rigidbody2D.
    hinge->SetConnectedBody(other->GetGameObjectPtr()->GetTransform()->GetInstanceID());
    // The id belongs to a live Transform, so it is the object's type, not a failed lookup, that
    // makes the answer 0.
    EXPECT_EQ(UnboxScriptingInt32(Invoke("ConnectedBodyId", {W(hinge)})), 0);
}

TEST_F(Physics2DComponentScriptTest, EffectorAndConstantForceSettingsCrossAsTheirSettersTakeThem)
{
    GameObject* zone = Node("zone", 0.0f, 0.0f);
    Box(*zone)->SetIsTrigger(true);
    auto* area = scope->Add<AreaEffector2D>(*zone);
    auto* point = scope->Add<PointEffector2D>(*zone);
    auto* buoyancy = scope->Add<BuoyancyEffector2D>(*zone);
    // Read before the script runs, because the expected text is built from the collider's own
    // starting level and not from a fixed number.
    const float surfaceLevel = buoyancy->GetSurfaceLevel();
    GameObject* ground = Node("ground", 0.0f, -5.0f);
    Box(*ground);
    auto* platform = scope->Add<PlatformEffector2D>(*ground);
    auto* surface = scope->Add<SurfaceEffector2D>(*ground);
    GameObject* pushed = Node("pushed", 0.0f, 5.0f);
    Body(*pushed);
    auto* constant = scope->Add<ConstantForce2D>(*pushed);
    // Non-finite values keep the value before them.
    const std::string expected = "area:125,1,True,5,True,False,True point:2,5 buoyancy:20," +
        std::to_string(int(surfaceLevel * 10.0f)) + " platform:900,False,False,True surface:20,True constant:10,20,0,0,1800";
    // Several values are printed in tenths, as the torque shows: 1800 in the text is 180 in the
    // native check below.
    EXPECT_EQ(Call("EffectorSettings", {W(area), W(point), W(buoyancy), W(platform), W(surface), W(constant)}), expected);
    EXPECT_EQ(area->GetColliderMask(), 5);
    EXPECT_EQ(constant->GetTorque(), 180.0f);
    EXPECT_EQ(point->GetForceMode(), int32_t(PointEffector2D::kForceModeInverseSquared));
}
