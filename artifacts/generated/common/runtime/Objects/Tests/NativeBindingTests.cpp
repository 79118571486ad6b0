// The native side of bindings whose effect is all engine state, called the way the runtime calls
// them (found by their registered names) with wrappers that hold the native object at byte 16:
// the RectTransform setters' 10-ULP rule, LookAt's fallbacks, DetachChildren, the scene handle,
// the instance-ID checks and the Behaviour flags' one-byte booleans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Bindings are called here through function pointers looked up by their full managed names, so
// that registration is tested along with behaviour. The first lookup registers the internal calls
// into this map, and later lookups in the same process reuse it. A test creates native objects,
// puts them into fake wrappers, calls the bindings and compares engine state, bit by bit where
// nearly equal is not enough. Each test destroys the objects it created when it runs to its end.
std::map<std::string, const void*> s_Bound;

// Receives each registered call while the sink scope in Bound is alive. If a name is registered
// twice, the later function replaces the earlier one.
void RememberBinding(const char* fullName, const void* function)
{
    s_Bound[fullName] = function;
}

// Gives the binding as the function type the caller names. Nothing checks that type, so it must
// match the binding's real signature. An unknown name gives null, which the tests assert before
// they call.
template<class Function>
Function Bound(const char* fullName)
{
    if (s_Bound.empty())
    {
        // Must be a named object that is alive during the registration below; a temporary would
        // end before the first call was registered.
        InternalCallSinkScope remembering(&RememberBinding);
        RegisterAllInternalCalls();
    }
    const auto found = s_Bound.find(fullName);
    // The const has to go first, because reinterpret_cast cannot remove it while turning the
    // address into a function pointer.
    return found != s_Bound.end() ? reinterpret_cast<Function>(const_cast<void*>(found->second)) : nullptr;
}

// A managed object as the bindings read it: two header words, then the native pointer.
struct FakeWrapper
{
    // Borrows the object: the wrapper neither keeps it alive nor destroys it.
    explicit FakeWrapper(Object* object) : native(object) {}
    // The struct's own address serves as the managed reference, so the wrapper has to outlive the
    // calls that receive it.
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }

    // Two pointers of 8 bytes place the native pointer at byte 16 on a 64-bit target. Reordering
    // or resizing these fields would make the bindings read the wrong word.
    void* header[2] = {nullptr, nullptr};
    Object* native;
};

uint32_t Bits(float value)
{
    uint32_t bits;
    // Copying the bytes is the defined way to see a float's bits. Comparing them tells -0.0 from
    // 0.0, which the operator == treats as equal.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float Ulps(float value, int32_t steps)
{
    uint32_t bits = Bits(value);
    // Neighbouring floats of one sign have neighbouring bit patterns: 0.25f is 0x3E800000, and 10
    // steps give 0x3E80000A. A negative step wraps as an unsigned number and so subtracts. For
    // positive values, more steps mean a larger float.
    bits += static_cast<uint32_t>(steps);
    float moved;
    std::memcpy(&moved, &bits, sizeof(moved));
    return moved;
}

class NativeBindingTest : public testing::Test
{
protected:
    // Runs before each test, because the tests create objects by class name or type and need the
    // classes registered.
    void SetUp() override { EnsureAllClassesRegistered(); }
};

using Vector2Getter = void (*)(ScriptingObjectPtr, Vector2f*);
using Vector2Setter = void (*)(ScriptingObjectPtr, const Vector2f*);

TEST_F(NativeBindingTest, RectTransformLayoutSettersKeepValuesWithinTenUnitsInTheLastPlace)
{
    GameObject& gameObject = CreateGameObject("Rect", {"RectTransform"});
    // The RectTransform takes the place of the Transform at index 0; the cast gives null if
    // another component is found there.
    RectTransform* rect = dynamic_cast<RectTransform*>(gameObject.GetComponentPtrAtIndex(0));
    ASSERT_NE(rect, nullptr);
    FakeWrapper wrapper(rect);

    const char* const properties[] = {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"};
    struct Case
    {
        const char* what;
        Vector2f stored;
        Vector2f offered;
        bool changes;
    };
    // The rows sit on both sides of the limit: 10 units away keeps the stored value, 11 units in a
    // single coordinate writes the new one. Minus zero counts as equal to plus zero although the
    // bit patterns are far apart, while 0.25 to -0.25 is a real change.
    const Case cases[] = {
        {"10 ulps in x", Vector2f(0.25f, 0.5f), Vector2f(Ulps(0.25f, 10), 0.5f), false},
        {"10 ulps down in both", Vector2f(0.25f, 0.5f), Vector2f(Ulps(0.25f, -10), Ulps(0.5f, -10)), false},
        {"11 ulps in y", Vector2f(0.25f, 0.5f), Vector2f(0.25f, Ulps(0.5f, 11)), true},
        {"minus zero over plus zero", Vector2f(0.0f, 0.0f), Vector2f(-0.0f, -0.0f), false},
        {"a sign change", Vector2f(0.25f, 0.5f), Vector2f(-0.25f, 0.5f), true},
    };
    for (const char* property : properties)
    {
        const std::string prefix = std::string("QueltEngine.RectTransform::INTERNAL_");
        const auto get = Bound<Vector2Getter>((prefix + "get_" + property).c_str());
        const auto set = Bound<Vector2Setter>((prefix + "set_" + property).c_str());
        ASSERT_NE(get, nullptr) << property;
        ASSERT_NE(set, nullptr) << property;
        for (const Case& row : cases)
        {
            set(wrapper.Get(), &row.stored);
            // The value is read back instead of taken from the row, because the first set follows
            // the same rule and may itself keep what was there. The check is then about the second
            // set alone.
            Vector2f before;
            get(wrapper.Get(), &before);
            set(wrapper.Get(), &row.offered);
            Vector2f after;
            get(wrapper.Get(), &after);
            const Vector2f& expected = row.changes ? row.offered : before;
            // Compared as bits: a float comparison would accept -0.0 for 0.0 and miss that the
            // stored zero had been overwritten.
            EXPECT_EQ(Bits(after.x), Bits(expected.x)) << property << ": " << row.what;
            EXPECT_EQ(Bits(after.y), Bits(expected.y)) << property << ": " << row.what;
        }
    }
    DestroyObject(&gameObject);
}

using LookAt = void (*)(ScriptingObjectPtr, const Vector3f*, const Vector3f*);

TEST_F(NativeBindingTest, LookAtTurnsTheForwardAxisOrLeavesTheRotationWhenThereIsNoDirection)
{
    const auto lookAt = Bound<LookAt>("QueltEngine.Transform::INTERNAL_CALL_LookAt");
    ASSERT_NE(lookAt, nullptr);
    struct Case
    {
        const char* what;
        Vector3f target;
        Vector3f up;
        Vector3f forward; // expected world forward afterwards; zero: the rotation stays
    };
    // The object stands at (0, 1, 0). A target of (5, 1, 0) lies 5 along x, so forward becomes (1,
    // 0, 0). Targets at heights 6 and -4 lie parallel to the up vector, which then cannot fix the
    // roll, yet forward must still point at them. The last target gives a direction of length
    // zero.
    const Case cases[] = {
        {"along x", Vector3f(5.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
        {"along the up vector", Vector3f(0.0f, 6.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)},
        {"against the up vector", Vector3f(0.0f, -4.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)},
        {"its own position", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& row : cases)
    {
        // Each row gets a new object, so the rotation left by one row cannot influence the next.
        GameObject& gameObject = CreateGameObject("Looker", {"Transform"});
        Transform& transform = *gameObject.GetTransform();
        transform.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
        // A start rotation other than identity lets the last row tell an untouched rotation from
        // one that was reset.
        const Quaternionf start = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
        transform.SetRotation(start);
        FakeWrapper wrapper(&transform);
        lookAt(wrapper.Get(), &row.target, &row.up);
        const Quaternionf end = transform.GetRotation();
        if (row.forward == Vector3f(0.0f, 0.0f, 0.0f))
        {
            // Bits are compared because the rotation must be left alone, not computed again to
            // nearly the same value.
            EXPECT_EQ(Bits(end.x), Bits(start.x)) << row.what;
            EXPECT_EQ(Bits(end.w), Bits(start.w)) << row.what;
        }
        else
        {
            // The local z axis turned into world space is the forward direction. The tolerance
            // allows for rounding in the quaternion.
            const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
            EXPECT_NEAR(forward.x, row.forward.x, 1e-5f) << row.what;
            EXPECT_NEAR(forward.y, row.forward.y, 1e-5f) << row.what;
            EXPECT_NEAR(forward.z, row.forward.z, 1e-5f) << row.what;
        }
        DestroyObject(&gameObject);
    }
}

TEST_F(NativeBindingTest, DetachChildrenMakesEveryChildARootThatKeepsItsWorldPose)
{
    const auto detach = Bound<void (*)(ScriptingObjectPtr)>("QueltEngine.Transform::DetachChildren");
    ASSERT_NE(detach, nullptr);
    GameObject& parent = CreateGameObject("Parent", {"Transform"});
    GameObject& first = CreateGameObject("First", {"Transform"});
    GameObject& second = CreateGameObject("Second", {"Transform"});
    // Moved before the children are attached, so that their world positions and their local
    // positions differ.
    parent.GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(first.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays));
    ASSERT_TRUE(second.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays));
    // With the parent at (1, 2, 3) and not rotated, this puts the second child at (2, 2, 3) in the
    // world.
    second.GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));

    FakeWrapper wrapper(parent.GetTransform());
    detach(wrapper.Get());
    EXPECT_TRUE(parent.GetTransform()->GetChildren().empty());
    EXPECT_EQ(first.GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(second.GetTransform()->GetParent(), nullptr);
    // The old local offset (1, 0, 0) would show up here if detaching had kept the local position
    // instead of the world position.
    EXPECT_EQ(second.GetTransform()->GetPosition(), Vector3f(2.0f, 2.0f, 3.0f));
    // The children are roots by now, so destroying the parent would not reach them; each is
    // destroyed separately.
    DestroyObject(&first);
    DestroyObject(&second);
    DestroyObject(&parent);
}

TEST_F(NativeBindingTest, InstanceIDChecksAndTheSceneHandleOfAGameObjectOutsideAnyScene)
{
    const auto exists = Bound<bool (*)(int32_t)>("QueltEngine.Object::DoesObjectWithInstanceIDExist");
    const auto offset = Bound<int32_t (*)()>("QueltEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject");
    const auto scene = Bound<void (*)(ScriptingObjectPtr, int32_t*)>("QueltEngine.GameObject::INTERNAL_get_scene");
    ASSERT_NE(exists, nullptr);
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(scene, nullptr);

    // Fixes the offset that managed code is given. The copy below then shows that the ID of a real
    // object is stored there.
    EXPECT_EQ(offset(), 8);
    EXPECT_FALSE(exists(0));
    GameObject& gameObject = CreateGameObject("Checked", {"Transform"});
    const int32_t id = gameObject.GetInstanceID();
    int32_t readAtOffset = 0;
    std::memcpy(&readAtOffset, reinterpret_cast<const char*>(&gameObject) + offset(), sizeof(readAtOffset));
    EXPECT_EQ(readAtOffset, id);
    EXPECT_TRUE(exists(id));

    FakeWrapper wrapper(&gameObject);
    // Starts at a value other than 0, so that reading 0 afterwards proves the binding wrote the
    // result.
    int32_t handle = 123;
    scene(wrapper.Get(), &handle);
    // The GameObject has a Transform, so its scene handle is really asked for; being in no scene
    // comes out as 0.
    EXPECT_EQ(handle, 0);

    DestroyObject(&gameObject);
    // After destruction the ID is neither registered nor available from stored objects, so both
    // steps of the check are passed through.
    EXPECT_FALSE(exists(id));
}
} // namespace

namespace
{
using ByteGetter = uint8_t (*)(ScriptingObjectPtr);
using ByteSetter = void (*)(ScriptingObjectPtr, uint8_t);
} // namespace

// A managed bool is one byte that may hold any non-zero value for true: the setters store true,
// read back as 1, and a later 1 finds the flag already set.
TEST_F(NativeBindingTest, BehaviourFlagSettersStoreAnyNonZeroByteAsTrue)
{
    Object* created = CreateObjectOfType(MonoBehaviour::GetClassTypeRecord());
    ASSERT_NE(created, nullptr);
    // The cast relies on the object having been created from MonoBehaviour's own type record just
    // above.
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*created);
    FakeWrapper wrapper(&behaviour);
    const struct
    {
        const char* getter;
        const char* setter;
    } flags[] = {
        {"QueltEngine.Behaviour::get_enabled", "QueltEngine.Behaviour::set_enabled"},
        {"QueltEngine.MonoBehaviour::get_useGUILayout", "QueltEngine.MonoBehaviour::set_useGUILayout"},
    };
    for (const auto& flag : flags)
    {
        const auto get = Bound<ByteGetter>(flag.getter);
        const auto set = Bound<ByteSetter>(flag.setter);
        ASSERT_NE(get, nullptr) << flag.getter;
        ASSERT_NE(set, nullptr) << flag.setter;
        // None of these bytes is 1, so a setter that stored the raw byte would be noticed: 2 would
        // not read back as 1.
        for (const uint8_t truth : {uint8_t{2}, uint8_t{0x80}, uint8_t{0xFF}})
        {
            set(wrapper.Get(), 0);
            // Clearing the flag first makes the next set a real change from false to true, for
            // each byte value.
            EXPECT_EQ(get(wrapper.Get()), 0) << flag.setter;
            set(wrapper.Get(), truth);
            EXPECT_EQ(get(wrapper.Get()), 1) << flag.setter << " " << int(truth);
            set(wrapper.Get(), 1);
            // Setting 1 over a flag that was stored as true must leave it reading 1.
            EXPECT_EQ(get(wrapper.Get()), 1) << flag.setter << " " << int(truth);
        }
    }
    // The loop ended with the flag set to 1, and the engine's own getter has to agree with what
    // the binding reported.
    EXPECT_EQ(behaviour.GetEnabled(), true);
    // The behaviour was created on its own, without a GameObject, so it is destroyed directly.
    DestroyObjectInstance(created);
}
