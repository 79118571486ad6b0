// The culling group family's native side on the fake runtime: the names in order, the index
// refusals that come before the group is looked at, creation and disposal through the wrapper's
// field, the sphere array held by a handle while set, the query forms, the target camera and the
// finaliser's hand-over to the main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestPlanes.h"

namespace
{
// The bare member names in the order the registrar adds them. The names test compares the whole
// list position by position, so adding, dropping or moving a binding needs the same edit here.
const std::vector<std::string> kCullingGroupCallOrder = {"Init", "Dispose", "FinalizerFailure", "get_enabled",
    "set_enabled", "get_targetCamera", "set_targetCamera", "SetBoundingSpheres", "SetBoundingSphereCount",
    "EraseSwapBack", "QueryIndices", "IsVisible", "GetDistance", "SetBoundingDistances",
    "INTERNAL_CALL_SetDistanceReferencePoint", "SetDistanceReferencePoint"};

// Looks a binding up by its full name and returns it with the signature the caller spells out.
// That signature must match the registered function exactly, since the call goes straight through
// the pointer.
template<class Function>
Function* CullingGroupCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterCullingGroupBindings,
        std::string("QueltEngine.CullingGroup::") + member);
    // This check records a failure and carries on, so an unknown name still returns null and the
    // caller's next step would call through it. The streamed member name tells which lookup
    // failed.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using CullingGroupVoidCall = void(ScriptingObjectPtr);
using CullingGroupIndexCall = int32_t(ScriptingObjectPtr, int32_t);
using CullingGroupVisibleCall = bool(ScriptingObjectPtr, int32_t);
using CullingGroupQueryCall = int32_t(ScriptingObjectPtr, uint8_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
using CullingGroupArrayCall = void(ScriptingObjectPtr, ScriptingArrayPtr);

/// A camera no group in these tests targets: culling updates the states and delivers nothing.
constexpr int32_t kCullingGroupBindingOtherCamera = 987654;

// Each test gets its own runtime and one managed wrapper whose native pointer field is filled by
// Init. The list of enabled groups and the disposal queue are reached through global calls, so
// whatever a test leaves there would be seen by the next one; TearDown empties both.
class CullingGroupBindings : public testing::Test
{
protected:
    // Classes must be registered before a wrapper is made. The wrapper starts with a null field,
    // so the assertion after Init proves that Init created the group and stored it.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Self = m_Runtime.NewWrapper(m_Runtime.EngineClass("CullingGroup"), nullptr);
        CullingGroupCall<CullingGroupVoidCall>("Init")(m_Self);
        ASSERT_NE(Group(), nullptr);
    }
    void TearDown() override
    {
        // Dispose does nothing when the field is already null, so this also works after tests that
        // disposed or finalised the group themselves. DisposeQueued then takes care of a group
        // that was queued by the finaliser but not yet reached by a cull.
        CullingGroupCall<CullingGroupVoidCall>("Dispose")(m_Self);
        CullingGroup::DisposeQueued();
    }

    // Reads the wrapper's field on every call instead of remembering the pointer, so the answer
    // turns null as soon as Dispose or FinalizerFailure clears the field.
    CullingGroup* Group() const { return static_cast<CullingGroup*>(GetWrapperNativePointer(m_Self)); }

    /// Spheres at the given x (radius 1) set through the binding; |x| <= 10 is visible.
    ScriptingArrayPtr SetSpheresAt(const std::vector<float>& xs)
    {
        // The element size is that of the native Sphere because the group reads the array's memory
        // in place. Elements laid out in another way would be read as wrong centres and radii.
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("BoundingSphere"), sizeof(Sphere), int32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const Sphere sphere(Vector3f(xs[i], 0.0f, 0.0f), 1.0f);
            std::memcpy(GetScriptingArrayElementPtr(array, int(i), sizeof(Sphere)), &sphere, sizeof(Sphere));
        }
        CullingGroupCall<CullingGroupArrayCall>("SetBoundingSpheres")(m_Self, array);
        return array;
    }

    void Cull()
    {
        CullResults results;
        // A cull refreshes the visibility and band states that the queries read, so tests call
        // this after setting spheres and before asking. It also disposes the groups waiting in the
        // queue, which the finaliser test relies on.
        GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), kCullingGroupBindingOtherCamera, results.m_Output, results);
    }

    ScriptingArrayPtr IntArray(int32_t length)
    {
        return m_Runtime.NewArray(m_Runtime.Class("System", "Int32"), sizeof(int32_t), length);
    }

    static std::vector<int32_t> IntsOf(ScriptingArrayPtr array, int32_t count)
    {
        // A count of zero or less gives an empty vector, and the element pointer is then not asked
        // for. The count is not compared with the array's length, so callers pass what the query
        // returned for that same array.
        std::vector<int32_t> values(size_t(count > 0 ? count : 0));
        if (count > 0)
            std::memcpy(values.data(), GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), values.size() * sizeof(int32_t));
        return values;
    }

    // As a member the runtime outlives TearDown, so the handle on a sphere array can still be
    // released while the group is being disposed.
    FakeScriptingRuntime m_Runtime;
    ScriptingObjectPtr m_Self = nullptr;
};
} // namespace

TEST(CullingGroupBindingNames, RegistersItsSixteenNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kCullingGroupCallOrder)
        fullNames.push_back("QueltEngine.CullingGroup::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterCullingGroupBindings, fullNames));
    std::vector<std::string> registered;
    // Capturing the registrations again as a plain list and comparing the two vectors pins the
    // order as well as the names.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterCullingGroupBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(CullingGroupBindings, IndexRefusalsComeBeforeTheGroupIsLookedAt)
{
    FakeScriptingRuntime& runtime = m_Runtime;
    // A wrapper with a null field, as a script would hold after disposal. Index -1 on it must
    // raise the index error, while index 0 passes that check and only then meets the missing
    // group. The two results together show which check runs first.
    ScriptingObjectPtr disposed = runtime.NewWrapper(runtime.EngineClass("CullingGroup"), nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* className;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"IsVisible(-1)", [&] { CullingGroupCall<CullingGroupVisibleCall>("IsVisible")(disposed, -1); },
            "IndexOutOfRangeException", "Sphere index is out of range."},
        {"GetDistance(-1)", [&] { CullingGroupCall<CullingGroupIndexCall>("GetDistance")(disposed, -1); },
            "IndexOutOfRangeException", "Sphere index is out of range."},
        {"QueryIndices(firstIndex -1)",
            [&] { CullingGroupCall<CullingGroupQueryCall>("QueryIndices")(disposed, 1, 0, 0, nullptr, -1); },
            "IndexOutOfRangeException", "firstIndex must not be negative."},
        {"IsVisible(0) without a group", [&] { CullingGroupCall<CullingGroupVisibleCall>("IsVisible")(disposed, 0); },
            "NullReferenceException", "GetRef"},
        {"get_enabled without a group",
            [&] { CullingGroupCall<bool(ScriptingObjectPtr)>("get_enabled")(disposed); }, "NullReferenceException", "GetRef"},
        {"SetBoundingSpheres without a group",
            [&] { CullingGroupCall<CullingGroupArrayCall>("SetBoundingSpheres")(nullptr, nullptr); },
            "NullReferenceException", "GetRef"},
    };
    for (const Case& entry : cases)
    {
        const std::optional<FakeManagedException> raised = CatchManaged(entry.call);
        // Has to stop the test, because the following lines dereference the optional.
        ASSERT_TRUE(raised.has_value()) << entry.name;
        EXPECT_EQ(raised->className, entry.className) << entry.name;
        EXPECT_EQ(raised->message, entry.message) << entry.name;
    }
}

TEST_F(CullingGroupBindings, DisposeClearsTheFieldAndASecondDisposeDoesNothing)
{
    auto dispose = CullingGroupCall<CullingGroupVoidCall>("Dispose");
    CullingGroupCall<void(ScriptingObjectPtr, uint8_t)>("set_enabled")(m_Self, 1);
    // Enabling the group lists it for culling. The count is exactly 1 only if no earlier test left
    // a group listed.
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), 1u);
    dispose(m_Self);
    EXPECT_EQ(Group(), nullptr);
    EXPECT_TRUE(GetCullingGroups().GetGroups().empty());
    // The second call finds the null field and the third has no wrapper at all; neither may raise.
    // TearDown depends on this, since it disposes the same wrapper once more.
    EXPECT_FALSE(CatchManaged([&] { dispose(m_Self); }).has_value());
    EXPECT_FALSE(CatchManaged([&] { dispose(nullptr); }).has_value());
    const std::optional<FakeManagedException> raised =
        CatchManaged([&] { CullingGroupCall<CullingGroupVisibleCall>("IsVisible")(m_Self, -1); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, "Sphere index is out of range.");
}

TEST_F(CullingGroupBindings, TheSphereArrayIsHeldWhileSetAndLetGoWhenReplaced)
{
    // Taken after SetUp, so anything Init already holds is part of the baseline and the test
    // measures just the array's handle.
    const size_t heldBefore = m_Runtime.HeldBlocks();
    // Marks the point before the array exists. FreeBlocksAfter(mark) below therefore covers the
    // array, which survives only because a handle holds it.
    const size_t mark = m_Runtime.LiveBlocks();
    ScriptingArrayPtr array = SetSpheresAt({0.0f, 50.0f});
    // Equal addresses show that the group reads the managed array directly and keeps no copy. This
    // is why the array must be held and must not move while it is set.
    EXPECT_EQ(Group()->GetSpheres(), GetScriptingArrayElementPtr(array, 0, sizeof(Sphere)));
    EXPECT_EQ(Group()->GetSphereCount(), 2u);
    EXPECT_EQ(m_Runtime.HeldBlocks(), heldBefore + 1);
    // A collection keeps the array the group reads, where it is.
    m_Runtime.FreeBlocksAfter(mark);
    EXPECT_EQ(m_Runtime.HeldBlocks(), heldBefore + 1);
    // Setting null has to drop the pointer, the count and the handle together. A pointer kept
    // after the handle is gone would dangle at the next collection.
    CullingGroupCall<CullingGroupArrayCall>("SetBoundingSpheres")(m_Self, nullptr);
    EXPECT_EQ(Group()->GetSpheres(), nullptr);
    EXPECT_EQ(Group()->GetSphereCount(), 0u);
    EXPECT_EQ(m_Runtime.HeldBlocks(), heldBefore);
}

TEST_F(CullingGroupBindings, QueriesCountWithoutAnArrayAndScanOnlyAsFarAsTheArrayHolds)
{
    CullingGroupCall<void(ScriptingObjectPtr, uint8_t)>("set_enabled")(m_Self, 1);
    SetSpheresAt({0.0f, 50.0f, 1.0f, 2.0f, 60.0f, 3.0f});
    Cull();
    // The arguments after the wrapper are the wanted visibility, the distance band, the options,
    // the result array and the first index. Spheres 0, 2, 3 and 5 lie within |x| <= 10, while 1
    // and 4 (at 50 and 60) do not.
    auto query = CullingGroupCall<CullingGroupQueryCall>("QueryIndices");
    // Options: 2 ignores the distance band, 1 ignores visibility, 3 ignores both.
    EXPECT_EQ(query(m_Self, 1, 0, 2, nullptr, 0), 4);
    EXPECT_EQ(query(m_Self, 0, 0, 2, nullptr, 0), 2);
    // With both filters ignored, every sphere from index 1 up to 5 counts, which gives 5 of the 6.
    EXPECT_EQ(query(m_Self, 0, 0, 3, nullptr, 1), 5);

    // Eight slots for six spheres, so the array does not limit the scan and all four matches are
    // written.
    ScriptingArrayPtr wide = IntArray(8);
    EXPECT_EQ(IntsOf(wide, query(m_Self, 1, 0, 2, wide, 0)), (std::vector<int32_t>{0, 2, 3, 5}));
    // Two slots from index 1: spheres 1 and 2 are scanned, and only 2 matches.
    ScriptingArrayPtr narrow = IntArray(2);
    EXPECT_EQ(IntsOf(narrow, query(m_Self, 1, 0, 2, narrow, 1)), (std::vector<int32_t>{2}));
    // An array of length 0 allows no sphere to be scanned and gives 0, unlike a null array, which
    // counts over all of them.
    EXPECT_EQ(query(m_Self, 1, 0, 2, IntArray(0), 0), 0);
    EXPECT_EQ(query(m_Self, 1, 0, 0, wide, 0), 4) << "no distances: every sphere is in band 0";

    EXPECT_TRUE(CullingGroupCall<CullingGroupVisibleCall>("IsVisible")(m_Self, 5));
    EXPECT_FALSE(CullingGroupCall<CullingGroupVisibleCall>("IsVisible")(m_Self, 4));
    // Index 6 is one past the last of six spheres. It is not negative, so it passes the early
    // check and is refused against the group's own count, with the same message.
    const std::optional<FakeManagedException> pastEnd =
        CatchManaged([&] { CullingGroupCall<CullingGroupIndexCall>("GetDistance")(m_Self, 6); });
    ASSERT_TRUE(pastEnd.has_value());
    EXPECT_EQ(pastEnd->message, "Sphere index is out of range.");
}

TEST_F(CullingGroupBindings, DistanceBandsFollowTheDistancesAndTheReferencePoint)
{
    CullingGroupCall<void(ScriptingObjectPtr, uint8_t)>("set_enabled")(m_Self, 1);
    SetSpheresAt({0.0f, 5.0f, 9.0f});
    ScriptingArrayPtr distances = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), sizeof(float), 2);
    // Two distances make three bands: up to 2, up to 6, and beyond. The spheres at 0, 5 and 9 fall
    // into bands 0, 1 and 2, and would do so even with the radius of 1 taken off (4 and 8).
    const float bands[2] = {2.0f, 6.0f};
    std::memcpy(GetScriptingArrayElementPtr(distances, 0, sizeof(float)), bands, sizeof(bands));
    CullingGroupCall<CullingGroupArrayCall>("SetBoundingDistances")(m_Self, distances);
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    CullingGroupCall<void(ScriptingObjectPtr, const Vector3f*)>("INTERNAL_CALL_SetDistanceReferencePoint")(m_Self, &origin);
    Cull();
    auto distance = CullingGroupCall<CullingGroupIndexCall>("GetDistance");
    EXPECT_EQ(distance(m_Self, 0), 0);
    EXPECT_EQ(distance(m_Self, 1), 1);
    EXPECT_EQ(distance(m_Self, 2), 2);
    // Band 1 among the visible: sphere 1 alone.
    ScriptingArrayPtr result = IntArray(4);
    // Options 0 applies both filters. All three spheres are visible, so the band alone picks out
    // sphere 1.
    EXPECT_EQ(IntsOf(result, CullingGroupCall<CullingGroupQueryCall>("QueryIndices")(m_Self, 1, 1, 0, result, 0)),
        (std::vector<int32_t>{1}));
    CullingGroupCall<CullingGroupArrayCall>("SetBoundingDistances")(m_Self, nullptr);
    EXPECT_TRUE(Group()->GetSquaredDistances().empty());
}

TEST_F(CullingGroupBindings, ANullTargetCameraStoresZeroAndReadsBackNull)
{
    auto setCamera = CullingGroupCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("set_targetCamera");
    auto getCamera = CullingGroupCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_targetCamera");
    GameObject& holder = CreateGameObject("Culling Binding Camera", {"Transform", "Camera"});
    Object* camera = FindComponentOfType(holder, *Camera::GetClassTypeRecord());
    ASSERT_NE(camera, nullptr);
    ScriptingObjectPtr cameraWrapper = m_Runtime.WrapperOf(*camera);
    setCamera(m_Self, cameraWrapper);
    // The group stores the camera's instance ID, not a pointer, and 0 stands for no camera. The
    // getter turns the ID back into the very wrapper that was passed in.
    EXPECT_EQ(Group()->GetTargetCamera(), camera->GetInstanceID());
    EXPECT_EQ(getCamera(m_Self), cameraWrapper);
    setCamera(m_Self, nullptr);
    EXPECT_EQ(Group()->GetTargetCamera(), 0);
    EXPECT_EQ(getCamera(m_Self), nullptr);
    DestroyObject(&holder);
}

TEST_F(CullingGroupBindings, TheFinaliserHandsTheGroupToTheMainThreadWithItsError)
{
    // Enabled first so that the group is listed; otherwise the list could not show when the group
    // really goes away.
    CullingGroupCall<void(ScriptingObjectPtr, uint8_t)>("set_enabled")(m_Self, 1);
    SetSpheresAt({0.0f});
    // Throws away earlier messages, so the single error expected below can only come from
    // FinalizerFailure.
    m_Runtime.TakeLoggedErrors();
    CullingGroupCall<CullingGroupVoidCall>("FinalizerFailure")(m_Self);
    const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                             "This will likely result in a crash."),
        std::string::npos);
    // The field is cleared at once, so the wrapper can no longer reach the group, and from here on
    // the queue is what leads to its disposal.
    EXPECT_EQ(Group(), nullptr);
    // Still listed (and culled) until the main thread's next cull disposes it.
    EXPECT_EQ(CullingGroup::GetQueuedDisposalCount(), 1u);
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), 1u);
    Cull();
    EXPECT_EQ(CullingGroup::GetQueuedDisposalCount(), 0u);
    EXPECT_TRUE(GetCullingGroups().GetGroups().empty());
}
