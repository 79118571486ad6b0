// The obstacle calls on the scripting layer's test runtime, called through the AI module's own
// managed members as a script calls them: values reaching the obstacle (full sizes against its
// half extents, the setters' floors), an unknown shape reported and kept, and a destroyed obstacle
// raising.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

namespace
{
// Wraps the managed calls so that a test names just the member, the wrapper and the value. The
// setters drop the call's answer, so a setter that raised would show only in the checks that read
// the obstacle afterwards.
class NavMeshObstacleBindingsTest : public AIModuleBindingsTest
{
protected:
    NavMeshObstacle& MakeObstacle()
    {
        return *ComponentOf<NavMeshObstacle>(MakeObject({"Transform", "NavMeshObstacle"}, Vector3f(1, 0, 1)));
    }
    static ManagedAnswer CallObstacle(const char* member, ScriptingObjectPtr obstacle)
    {
        return Call("NavMeshObstacle", member, obstacle);
    }
    // `fill` receives the call before it is made and must add the arguments in the order of the
    // member's parameters.
    template<class Fill>
    static ManagedAnswer CallObstacle(const char* member, ScriptingObjectPtr obstacle, Fill fill)
    {
        return Call("NavMeshObstacle", member, obstacle, fill);
    }
    // Reads straight through the unboxed pointer, so it is meant for getters that returned a
    // vector, not for answers that hold an exception.
    static Vector3f VectorOf(const ManagedAnswer& answer) { return *static_cast<const Vector3f*>(UnboxScriptingObject(answer.result)); }
    static void SetVector(const char* member, ScriptingObjectPtr obstacle, Vector3f value)
    {
        // The struct is passed by address. `value` is this function's own parameter and lives
        // until the call has returned.
        CallObstacle(member, obstacle, [&](ManagedMethodCall& call) { call.AddStruct(&value); });
    }
    static void SetFloat(const char* member, ScriptingObjectPtr obstacle, float value)
    {
        CallObstacle(member, obstacle, [&](ManagedMethodCall& call) { call.AddFloat(value); });
    }
};

TEST_F(NavMeshObstacleBindingsTest, SizesCrossAsFullSizesOverTheHalfExtentsAndTheSettersFloorsHold)
{
    NavMeshObstacle& obstacle = MakeObstacle();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&obstacle);
    ASSERT_NE(wrapper, nullptr);
    // A new box without a renderer is fitted to the unit box: extents (0.5, 0.5, 0.5).
    EXPECT_EQ(VectorOf(CallObstacle("get_size", wrapper)), Vector3f(1, 1, 1));
    // Height is a full size, 2 * 0.5 = 1, while radius is the half extent itself, 0.5.
    EXPECT_EQ(FloatOf(CallObstacle("get_height", wrapper)), 1.0f);
    EXPECT_EQ(FloatOf(CallObstacle("get_radius", wrapper)), 0.5f);

    // The three axes differ so that a swapped axis would show: (2, 4, 6) is halved to (1, 2, 3)
    // and doubled again when read.
    SetVector("set_size", wrapper, Vector3f(2, 4, 6));
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1, 2, 3));
    EXPECT_EQ(VectorOf(CallObstacle("get_size", wrapper)), Vector3f(2, 4, 6));

    // One setter call, the extents it must leave, and what the matching getter then reads.
    struct Case
    {
        const char* setter;
        float value;
        Vector3f extents;
        const char* getter;
        float read;
    };
    // The rows build on each other, starting from extents (1, 2, 3). Radius 0.75 replaces x and z,
    // then height 3 makes y 1.5. Radius -1 is raised to 1e-5. Height 0 is raised to 1e-5 before it
    // is halved, so y ends at 0.5e-5. Reordering the rows changes the expected extents.
    const Case cases[] = {
        {"set_radius", 0.75f, Vector3f(0.75f, 2, 0.75f), "get_radius", 0.75f},
        {"set_height", 3.0f, Vector3f(0.75f, 1.5f, 0.75f), "get_height", 3.0f},
        {"set_radius", -1.0f, Vector3f(1e-5f, 1.5f, 1e-5f), "get_radius", 1e-5f},
        {"set_height", 0.0f, Vector3f(1e-5f, 0.5e-5f, 1e-5f), "get_height", 1e-5f},
    };
    for (const Case& c : cases)
    {
        SetFloat(c.setter, wrapper, c.value);
        EXPECT_EQ(obstacle.GetExtents(), c.extents) << c.setter << " " << c.value;
        EXPECT_FLOAT_EQ(FloatOf(CallObstacle(c.getter, wrapper)), c.read) << c.getter << " after " << c.value;
    }

    // Unlike the size, the centre crosses without scaling, negative parts included.
    SetVector("set_center", wrapper, Vector3f(0, 0.5f, -1));
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0.5f, -1));
    EXPECT_EQ(VectorOf(CallObstacle("get_center", wrapper)), Vector3f(0, 0.5f, -1));
    SetVector("set_velocity", wrapper, Vector3f(3, 0, -2));
    EXPECT_EQ(obstacle.GetVelocity(), Vector3f(3, 0, -2));
    EXPECT_EQ(VectorOf(CallObstacle("get_velocity", wrapper)), Vector3f(3, 0, -2));
}

TEST_F(NavMeshObstacleBindingsTest, TheCarvingSettingsAndTheShapeReachTheObstacle)
{
    NavMeshObstacle& obstacle = MakeObstacle();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&obstacle);
    // Both switches go on first and only one goes off below. If they shared a field, the second
    // would go off with it.
    for (const char* setter : {"set_carving", "set_carveOnlyStationary"})
        CallObstacle(setter, wrapper, [](ManagedMethodCall& call) { call.AddBoolean(true); });
    EXPECT_TRUE(obstacle.GetCarving());
    EXPECT_TRUE(obstacle.GetCarveOnlyStationary());
    EXPECT_TRUE(BoolOf(CallObstacle("get_carving", wrapper)));
    EXPECT_TRUE(BoolOf(CallObstacle("get_carveOnlyStationary", wrapper)));
    CallObstacle("set_carving", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_FALSE(obstacle.GetCarving());
    EXPECT_TRUE(obstacle.GetCarveOnlyStationary()) << "each switch keeps to its own field";

    // Two different values, so that a mix-up of the two settings would be noticed. Both are exact
    // in binary, which makes plain equality fit.
    SetFloat("set_carvingMoveThreshold", wrapper, 0.25f);
    SetFloat("set_carvingTimeToStationary", wrapper, 2.0f);
    EXPECT_EQ(obstacle.GetMoveThreshold(), 0.25f);
    EXPECT_EQ(obstacle.GetTimeToStationary(), 2.0f);
    EXPECT_EQ(FloatOf(CallObstacle("get_carvingMoveThreshold", wrapper)), 0.25f);
    EXPECT_EQ(FloatOf(CallObstacle("get_carvingTimeToStationary", wrapper)), 2.0f);

    // A capsule without a renderer fits the default capsule.
    CallObstacle("set_shape", wrapper, [](ManagedMethodCall& call) { call.AddInt(0); });
    EXPECT_EQ(obstacle.GetShape(), 0);
    EXPECT_EQ(IntOf(CallObstacle("get_shape", wrapper)), 0);
    // The default capsule has radius 0.5 and full height 2, so its y extent is 1.
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    // Moves the extents to (2, 2, 2) first; otherwise the result of FitExtents could not be told
    // from what was there before.
    SetVector("set_size", wrapper, Vector3f(4, 4, 4));
    CallObstacle("FitExtents", wrapper);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f)) << "fitted again through the call";

    // A shape that is neither is reported, kept, and leaves the extents alone.
    LogCapture log;
    // The capture was started just before this call, so the one message counted comes from the
    // unknown shape 7.
    CallObstacle("set_shape", wrapper, [](ManagedMethodCall& call) { call.AddInt(7); });
    EXPECT_EQ(log.CountContaining("Unknown NavMeshObstacle shape"), 1u);
    EXPECT_EQ(IntOf(CallObstacle("get_shape", wrapper)), 7);
    // Still the capsule's extents. Fitting a box would have made y 0.5.
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
}

TEST_F(NavMeshObstacleBindingsTest, ADestroyedObstacleRaisesAnEmptyNullReference)
{
    NavMeshObstacle& obstacle = MakeObstacle();
    // The wrapper has to be made while the obstacle is alive. It outlives the native object, and
    // that is the state under test.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&obstacle);
    Destroy(obstacle);
    LogCapture log;
    Vector3f size(2, 2, 2);
    // Covers getters, setters with a struct and with a bool, and a plain method, since each has to
    // find the native object before it does its work.
    const std::vector<ManagedAnswer> answers = {CallObstacle("get_radius", wrapper),
        CallObstacle("set_size", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&size); }),
        CallObstacle("get_center", wrapper), CallObstacle("FitExtents", wrapper),
        CallObstacle("set_carving", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(true); })};
    for (const ManagedAnswer& answer : answers)
    {
        EXPECT_EQ(answer.exceptionClass, "NullReferenceException");
        // The message is the bare class name, without the "(null)" that a null argument gives in
        // the build calls.
        EXPECT_EQ(answer.exceptionMessage, "NullReferenceException");
    }
    EXPECT_TRUE(log.Messages().empty());
}
} // namespace
