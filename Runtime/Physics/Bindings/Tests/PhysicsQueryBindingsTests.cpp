// The Physics family's query calls on the test runtime, called as the runtime calls them: hits and
// colliders come back as the managed wrappers of the colliders, arrays are exactly as long as the
// hits, a script's array is filled up to its length and no further, and the temporary buffers are
// freed.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsBindingLookup.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
// Null when no such name is registered, which is why each test asserts the pointer before calling
// it. The cast isn't checked: the signature given must be that of the binding, or the call passes
// its arguments wrongly.
template<class Function>
Function* PhysicsBinding(const char* member)
{
    return PhysicsBindingOf<Function>("Physics", member);
}

using BindingRaycastFunction = bool(const Vector3f*, const Vector3f*, void*, float, int32_t, int32_t);
using BindingRaycastAllFunction = ScriptingArrayPtr(const Vector3f*, const Vector3f*, float, int32_t, int32_t);
using BindingRaycastNonAllocFunction = int32_t(const Vector3f*, const Vector3f*, ScriptingArrayPtr, float, int32_t, int32_t);
using BindingOverlapSphereFunction = ScriptingArrayPtr(const Vector3f*, float, int32_t, int32_t);
using BindingOverlapSphereNonAllocFunction = int32_t(const Vector3f*, float, ScriptingArrayPtr, int32_t, int32_t);

// Bytes of one managed hit: 40 of plain data, then the 8-byte collider reference. It serves as
// buffer size, element size and stride, so it must change together with the managed struct.
constexpr int kManagedHitSize = 48;
// All 32 bits set, so no layer is filtered out.
constexpr int32_t kScriptLayerMaskAll = -1;

// Two boxes on the z axis, centred at 5 and 8, seen from the origin. Every test is also a leak
// check, since the fixture compares the live temporary memory before and after the body.
class PhysicsQueryBindingsTest : public PhysicsScriptTest
{
protected:
    void SetUp() override
    {
        PhysicsScriptTest::SetUp();
        m_Near = Get<BoxCollider>(MakeGameObject("Near", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 5.0f)));
        m_Far = Get<BoxCollider>(MakeGameObject("Far", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 8.0f)));
        ASSERT_NE(m_Near, nullptr);
        ASSERT_NE(m_Far, nullptr);
        // Brings the poses of the new objects into the physics scene before the first query. It
        // comes before the memory reading, so whatever it allocates isn't counted against the
        // test.
        m_Manager->SyncTransforms();
        m_TempBytes = GetMemoryLabelLiveBytes(kMemTempAlloc);
    }
    void TearDown() override
    {
        // Read before the base class tears down, so that only the test body lies between the two
        // readings.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempAlloc), m_TempBytes);
        PhysicsScriptTest::TearDown();
    }

    // Reads the reference straight from the element's bytes: element 1 starts at 48, so its
    // collider is at byte 88. The index isn't checked here and must be below the array's length.
    static ScriptingObjectPtr HitCollider(ScriptingArrayPtr hits, int index)
    {
        ScriptingObjectPtr collider;
        std::memcpy(&collider, static_cast<char*>(GetScriptingArrayElementPtr(hits, index, kManagedHitSize)) + 40, sizeof(collider));
        return collider;
    }

    BoxCollider* m_Near = nullptr;
    BoxCollider* m_Far = nullptr;
    int64_t m_TempBytes = 0;
    const Vector3f m_Origin = Vector3f(0.0f, 0.0f, 0.0f);
    // Length 3 on purpose of the distance check: a hit must report world units, not multiples of
    // this vector.
    const Vector3f m_Forward = Vector3f(0.0f, 0.0f, 3.0f);
};

TEST_F(PhysicsQueryBindingsTest, TheSingleHitCarriesTheCollidersWrapperAndAMissClearsIt)
{
    BindingRaycastFunction* raycast = PhysicsBinding<BindingRaycastFunction>("INTERNAL_CALL_Internal_Raycast");
    ASSERT_NE(raycast, nullptr);
    // Stands where a script's hit struct would be. The alignment suits the reference at byte 40.
    alignas(8) unsigned char hit[kManagedHitSize] = {};
    ASSERT_TRUE(raycast(&m_Origin, &m_Forward, hit, 100.0f, kScriptLayerMaskAll, 0));
    float distance;
    std::memcpy(&distance, hit + 28, sizeof(distance));
    // The near box is centred at 5 and its face lies half a unit closer, at 4.5. Measured in
    // lengths of the direction it would be 1.5.
    EXPECT_NEAR(distance, 4.5f, 1e-4f);
    ScriptingObjectPtr collider;
    std::memcpy(&collider, hit + 40, sizeof(collider));
    EXPECT_EQ(collider, GetOrCreateManagedWrapper(m_Near));

    const Vector3f back(0.0f, 0.0f, -1.0f);
    // Uses the same buffer, which still holds the near box's wrapper, so the null below proves
    // that a miss writes the field.
    EXPECT_FALSE(raycast(&m_Origin, &back, hit, 100.0f, kScriptLayerMaskAll, 0));
    std::memcpy(&collider, hit + 40, sizeof(collider));
    EXPECT_EQ(collider, nullptr);
}

TEST_F(PhysicsQueryBindingsTest, ArraysHoldExactlyTheHitsAndAScriptsArrayIsFilledToItsLength)
{
    BindingRaycastAllFunction* raycastAll = PhysicsBinding<BindingRaycastAllFunction>("INTERNAL_CALL_RaycastAll");
    BindingRaycastNonAllocFunction* raycastNonAlloc = PhysicsBinding<BindingRaycastNonAllocFunction>("INTERNAL_CALL_RaycastNonAlloc");
    ASSERT_NE(raycastAll, nullptr);
    ASSERT_NE(raycastNonAlloc, nullptr);
    ScriptingArrayPtr all = raycastAll(&m_Origin, &m_Forward, 100.0f, kScriptLayerMaskAll, 0);
    ASSERT_EQ(GetScriptingArrayLength(all), 2);
    const ScriptingObjectPtr near = GetOrCreateManagedWrapper(m_Near);
    const ScriptingObjectPtr far = GetOrCreateManagedWrapper(m_Far);
    // Either order is accepted, because the hits aren't promised sorted by distance.
    EXPECT_TRUE((HitCollider(all, 0) == near && HitCollider(all, 1) == far) || (HitCollider(all, 0) == far && HitCollider(all, 1) == near));
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // A zero vector gives no direction to cast along; the answer is an empty array.
    EXPECT_EQ(GetScriptingArrayLength(raycastAll(&m_Origin, &zero, 100.0f, kScriptLayerMaskAll, 0)), 0);

    ScriptingClassPtr hitClass = GetPhysicsScriptingClasses().raycastHit;
    ASSERT_NE(hitClass, nullptr);
    struct Case
    {
        uint32_t length;
        int32_t expected;
    };
    // The expected count is the smaller of the length and the two hits. With length 5, slots 0 and
    // 1 are filled and 2 to 4 stay null.
    for (const Case& test : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}})
    {
        SCOPED_TRACE(test.length);
        ScriptingArrayPtr results = NewScriptingArray(hitClass, kManagedHitSize, test.length);
        EXPECT_EQ(raycastNonAlloc(&m_Origin, &m_Forward, results, 100.0f, kScriptLayerMaskAll, 0), test.expected);
        for (int32_t i = 0; i < static_cast<int32_t>(test.length); ++i)
            EXPECT_EQ(HitCollider(results, i) != nullptr, i < test.expected) << i;
    }
    EXPECT_EQ(raycastNonAlloc(&m_Origin, &m_Forward, nullptr, 100.0f, kScriptLayerMaskAll, 0), 0) << "a null array has no room";
}

TEST_F(PhysicsQueryBindingsTest, OverlapArraysAreAsLongAsTheHitsAndTheNonAllocFormStopsAtTheLength)
{
    BindingOverlapSphereFunction* overlap = PhysicsBinding<BindingOverlapSphereFunction>("INTERNAL_CALL_OverlapSphere");
    BindingOverlapSphereNonAllocFunction* overlapNonAlloc = PhysicsBinding<BindingOverlapSphereNonAllocFunction>("INTERNAL_CALL_OverlapSphereNonAlloc");
    ASSERT_NE(overlap, nullptr);
    ASSERT_NE(overlapNonAlloc, nullptr);
    // Radius 3 around z 6.5 spans 3.5 to 9.5 and meets both boxes; radius 1 around z 5 ends at 6,
    // short of the far box's face at 7.5.
    const Vector3f between(0.0f, 0.0f, 6.5f);
    const Vector3f nearCentre(0.0f, 0.0f, 5.0f);
    const Vector3f open(0.0f, 50.0f, 0.0f);
    EXPECT_EQ(GetScriptingArrayLength(overlap(&between, 3.0f, kScriptLayerMaskAll, 0)), 2);
    ScriptingArrayPtr one = overlap(&nearCentre, 1.0f, kScriptLayerMaskAll, 0);
    ASSERT_EQ(GetScriptingArrayLength(one), 1);
    EXPECT_EQ(GetScriptingArrayElementObject(one, 0), GetOrCreateManagedWrapper(m_Near));
    EXPECT_EQ(GetScriptingArrayLength(overlap(&open, 1.0f, kScriptLayerMaskAll, 0)), 0);

    ScriptingClassPtr colliderClass = GetScriptingClassForNativeClass(Collider::GetClassTypeRecord());
    ASSERT_NE(colliderClass, nullptr);
    // Elements are references here, so the element size is that of a pointer, not the 48 bytes of
    // a hit.
    ScriptingArrayPtr single = NewScriptingArray(colliderClass, sizeof(ScriptingObjectPtr), 1);
    EXPECT_EQ(overlapNonAlloc(&between, 3.0f, single, kScriptLayerMaskAll, 0), 1);
    // Which of the two colliders takes the only slot isn't fixed, so only its presence is checked.
    EXPECT_NE(GetScriptingArrayElementObject(single, 0), nullptr);
    ScriptingArrayPtr room = NewScriptingArray(colliderClass, sizeof(ScriptingObjectPtr), 4);
    EXPECT_EQ(overlapNonAlloc(&between, 3.0f, room, kScriptLayerMaskAll, 0), 2);
    // Slot 2 is the first one past the two hits and must be left untouched.
    EXPECT_EQ(GetScriptingArrayElementObject(room, 2), nullptr);
}
} // namespace
