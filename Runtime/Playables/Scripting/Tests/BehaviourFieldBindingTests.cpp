/*
 * Resolves dotted field paths on a live managed behaviour into a type and an offset, then sends
 * floats through those bindings and checks the object's raw bytes. The fixture makes one object
 * per test and keeps it under a strong handle, because both the bindings and the byte checks work
 * on its plain address. The first test compares the resolver's offsets with those the scripting
 * runtime reports for the same fields. The second relies on such bindings to show how a float is
 * stored in and read back from double, float, bool and unsupported fields.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Playables/Scripting/BehaviourFieldBinding.h"
#include "Runtime/Playables/Scripting/Tests/PlayableBehaviourTestSupport.h"

namespace
{
// Reported offsets count an object header even for fields of a value type. A struct embedded in an
// object has no header of its own, so one is subtracted for each step down: with `inner` at 32 and
// `x` at 16, `inner.x` lies at 32 + 16 - 16 = 32.
constexpr int32_t kHeader = 16;

class BehaviourFieldBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        m_Object = NewTestBehaviour("DerivedAnimatedFieldBehaviour");
        ASSERT_NE(m_Object, nullptr);
        // Held, so that the collector neither frees nor moves it while the test writes into it.
        AcquireStrongScriptingGCHandle(m_Handle, m_Object);
    }
    // Runs even when an assertion in SetUp failed, in which case the record is still in its
    // value-initialised state.
    void TearDown() override { ReleaseScriptingGCHandle(m_Handle); }

    // The runtime's offset of a field of a test class (header included).
    static int32_t Offset(const char* className, const char* field)
    {
        // A missing field is reported by EXPECT, since ASSERT cannot be used in a function that
        // returns a value; the -1 lets the caller carry on.
        const ScriptingFieldPtr found = GetScriptingClassFieldByName(TestScriptClass(className), field);
        EXPECT_NE(found, nullptr) << className << "." << field;
        return found != nullptr ? GetScriptingFieldOffset(found) : -1;
    }

    // Binding offsets include the header, so they are added to the object's start without
    // correction.
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_Object); }

    ScriptingObjectPtr m_Object = nullptr;
    ScriptingGCHandleRecord m_Handle{};
};

TEST_F(BehaviourFieldBindingTest, PathsResolveThroughValueTypeFieldsOnly)
{
    struct Case
    {
        const char* path;
        bool resolves;
        // Whether a failed resolution still wrote the binding (an unsupported last field).
        bool written;
        uint32_t type;
        int32_t offset;
    };
    // Looked up on the base class although the object is of the derived one: inherited fields keep
    // their offsets in a derived object.
    const int32_t inner = Offset("AnimatedFieldBehaviour", "inner");
    const int32_t outer = Offset("AnimatedFieldBehaviour", "outer");
    const Case cases[] = {
        // The most derived class's field wins over the hidden one of its base.
        {"speed", true, true, kBehaviourFieldSingle, Offset("DerivedAnimatedFieldBehaviour", "speed")},
        {"precise", true, true, kBehaviourFieldDouble, Offset("AnimatedFieldBehaviour", "precise")},
        {"active", true, true, kBehaviourFieldBoolean, Offset("AnimatedFieldBehaviour", "active")},
        {"inner.x", true, true, kBehaviourFieldSingle, inner + Offset("AnimatedInner", "x") - kHeader},
        {"inner.d", true, true, kBehaviourFieldDouble, inner + Offset("AnimatedInner", "d") - kHeader},
        {"outer.inner.b", true, true, kBehaviourFieldBoolean,
            outer + Offset("AnimatedOuter", "inner") - kHeader + Offset("AnimatedInner", "b") - kHeader},
        // Unsupported last fields: the binding is written, the result is false.
        {"count", false, true, 8, Offset("AnimatedFieldBehaviour", "count")},
        {"text", false, true, 14, Offset("AnimatedFieldBehaviour", "text")},
        {"inner", false, true, 17, inner},
        // Nothing written: no such field, a class-typed step (its fields are in another object), a
        // static field, an empty path.
        {"missing", false, false, 0, 0},
        {"inner.missing", false, false, 0, 0},
        {"holder.y", false, false, 0, 0},
        {"shared", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"inner.", false, false, 0, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        // Seeded with 99 so that a binding left alone can be told from one that was written, whose
        // reserved member must come back as 0.
        BehaviourFieldBinding binding{99, 99, 99};
        EXPECT_EQ(ResolveBehaviourField(test.path, m_Object, binding), test.resolves);
        if (test.written)
        {
            EXPECT_EQ(binding.m_Type, test.type);
            EXPECT_EQ(binding.m_Offset, test.offset);
            EXPECT_EQ(binding.m_Reserved, 0);
        }
        else
        {
            EXPECT_EQ(binding.m_Type, 99u);
            EXPECT_EQ(binding.m_Offset, 99);
        }
    }
}

TEST_F(BehaviourFieldBindingTest, AnimatedValuesLandInTheFieldWithItsOwnWidth)
{
    BehaviourFieldBinding precise;
    BehaviourFieldBinding speed;
    BehaviourFieldBinding active;
    BehaviourFieldBinding nested;
    ASSERT_TRUE(ResolveBehaviourField("precise", m_Object, precise));
    ASSERT_TRUE(ResolveBehaviourField("speed", m_Object, speed));
    ASSERT_TRUE(ResolveBehaviourField("active", m_Object, active));
    ASSERT_TRUE(ResolveBehaviourField("inner.d", m_Object, nested));

    // A double field holds the whole value as a double.
    for (const BehaviourFieldBinding* binding : {&precise, &nested})
    {
        // The pattern covers all eight bytes, so a store of just four would leave some of it
        // behind and fail the comparison.
        std::memset(Bytes() + binding->m_Offset, 0xCD, sizeof(double));
        SetAnimatedPropertyValue(*binding, m_Object, 0.1f);
        double stored;
        std::memcpy(&stored, Bytes() + binding->m_Offset, sizeof(stored));
        // Compared with the widened float, not with the literal 0.1, which is a different double.
        // Widening is exact, so the read below gets the same float back.
        EXPECT_EQ(stored, double(0.1f));
        EXPECT_EQ(GetAnimatedPropertyValue(*binding, m_Object), 0.1f);
    }

    SetAnimatedPropertyValue(speed, m_Object, -2.5f);
    float single;
    std::memcpy(&single, Bytes() + speed.m_Offset, sizeof(single));
    EXPECT_EQ(single, -2.5f);
    EXPECT_EQ(GetAnimatedPropertyValue(speed, m_Object), -2.5f);

    struct BoolCase
    {
        float value;
        uint8_t stored;
    };
    // A bool becomes true when the value's magnitude exceeds 0.001: 0.0011 and -0.0011 store 1,
    // while exactly 0.001 of either sign stores 0. Reading gives 1 or 0, not the value that was
    // set.
    for (const BoolCase& test : {BoolCase{0.0011f, 1}, BoolCase{0.001f, 0}, BoolCase{-0.0011f, 1}, BoolCase{-0.001f, 0},
             BoolCase{0.0f, 0}, BoolCase{1.0f, 1}})
    {
        SCOPED_TRACE(test.value);
        SetAnimatedPropertyValue(active, m_Object, test.value);
        EXPECT_EQ(Bytes()[active.m_Offset], test.stored);
        EXPECT_EQ(GetAnimatedPropertyValue(active, m_Object), test.stored != 0 ? 1.0f : 0.0f);
    }
    // Any non-zero byte counts as true, not just the 1 that the setter stores.
    Bytes()[active.m_Offset] = 7;
    EXPECT_EQ(GetAnimatedPropertyValue(active, m_Object), 1.0f);

    // Another type takes nothing and reads as zero.
    BehaviourFieldBinding count;
    // The call fails but still fills in the offset, which the lines below use to reach the field.
    EXPECT_FALSE(ResolveBehaviourField("count", m_Object, count));
    std::memset(Bytes() + count.m_Offset, 0x11, sizeof(int32_t));
    SetAnimatedPropertyValue(count, m_Object, 3.0f);
    int32_t integer;
    std::memcpy(&integer, Bytes() + count.m_Offset, sizeof(integer));
    EXPECT_EQ(integer, 0x11111111);
    EXPECT_EQ(GetAnimatedPropertyValue(count, m_Object), 0.0f);
}
} // namespace
