// The conventions every binding family shares, on the fake runtime: what each style raises for a
// missing receiver, counts clamped to their arrays, arrays in and out at their exact length, the
// backing array of a list, refusals raised from an outer frame, and the fault of a raise while a
// temporary is alive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// A plain struct with no tie to the engine's object types, so the receiver helper is tested on a
// bare native pointer. The value 7 shows that the reference reads the struct the wrapper was made
// over.
struct ConventionsNative
{
    int32_t value = 7;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own fake runtime,
// and arrays, lists and wrappers made in one test are not seen by the next.
class BindingConventions : public testing::Test
{
protected:
    FakeScriptingRuntime m_Runtime;
};

// Runs three receiver helpers over a null wrapper and over one whose native object is gone. Both
// must end in the same exception within one style, while the exception type, message and parameter
// name differ between styles.
TEST_F(BindingConventions, EachStyleRaisesItsOwnExceptionForAMissingReceiver)
{
    ScriptingClassPtr offsetClass = m_Runtime.EngineClass("RectOffset");
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(offsetClass);
    struct Case
    {
        // Streamed into each failure, since all rows share the same assertions.
        const char* style;
        ScriptingObjectPtr receiver;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*call)(ScriptingObjectPtr);
        const char* className;
        const char* message;
        // An empty string here, or in the message, is compared like any other value: the exception
        // must then carry no text in that place.
        const char* parameter;
    };
    const Case cases[] = {
        {"table, null", nullptr, [](ScriptingObjectPtr self) { NativeOrRaise<Object>(self); }, "NullReferenceException", "", ""},
        {"table, destroyed", destroyed, [](ScriptingObjectPtr self) { NativeOrRaise<Object>(self); }, "NullReferenceException", "", ""},
        {"generated, null", nullptr, [](ScriptingObjectPtr self) { NativeSelfOrRaise<ConventionsNative>(self); },
            "ArgumentNullException", "", "_quelt_self"},
        {"generated, destroyed", destroyed, [](ScriptingObjectPtr self) { NativeSelfOrRaise<ConventionsNative>(self); },
            "ArgumentNullException", "", "_quelt_self"},
        {"pointer-owning, null", nullptr, [](ScriptingObjectPtr self) { NativeRefOrRaise<RectOffset>(self); }, "NullReferenceException",
            "GetRef", ""},
        {"pointer-owning, destroyed", destroyed, [](ScriptingObjectPtr self) { NativeRefOrRaise<RectOffset>(self); },
            "NullReferenceException", "GetRef", ""},
    };
    for (const Case& c : cases)
    {
        // CatchManaged hands back an empty optional when nothing was raised. The ASSERT that
        // follows stops the test there, because the later lines dereference the result.
        const auto raised = CatchManaged([&] { c.call(c.receiver); });
        ASSERT_TRUE(raised.has_value()) << c.style;
        EXPECT_EQ(raised->nameSpace, "System") << c.style;
        EXPECT_EQ(raised->className, c.className) << c.style;
        EXPECT_EQ(raised->message, c.message) << c.style;
        EXPECT_EQ(raised->parameter, c.parameter) << c.style;
    }
}

// Comparing addresses, not just values, proves that the helper returns the wrapped object itself
// and not a copy of it.
TEST_F(BindingConventions, ALiveReceiverGivesItsNativeObject)
{
    ConventionsNative native;
    ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), &native);
    EXPECT_EQ(&NativeSelfOrRaise<ConventionsNative>(wrapper), &native);
    EXPECT_EQ(NativeSelfOrRaise<ConventionsNative>(wrapper).value, 7);
}

// The clamp is min(count, length) with a floor of zero, and a null array counts as length zero.
// With five elements, 6 becomes 5 and -1 becomes 0.
TEST_F(BindingConventions, ACountBesideAnArrayNeverReachesPastIt)
{
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 5);
    struct Case
    {
        ScriptingArrayPtr array;
        int32_t count;
        int32_t clamped;
    };
    // The extremes of int32_t are included because a clamp that did arithmetic on the count,
    // rather than comparing it, could overflow there.
    const Case cases[] = {{floats, 3, 3}, {floats, 5, 5}, {floats, 6, 5}, {floats, 0x7FFFFFFF, 5}, {floats, -1, 0},
        {floats, INT32_MIN, 0}, {nullptr, 4, 0}, {nullptr, -4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampCountToArray(c.array, c.count), c.clamped) << c.count;
}

// Two limits apply together and the smaller wins. With 10 matrices a count of 11 gives 10, and
// with 2000 matrices a count of 1024 gives 1023, so a long array does not lift the draw maximum.
TEST_F(BindingConventions, AnInstanceCountStaysWithinItsMatricesAndTheInstancedDrawMaximum)
{
    ScriptingClassPtr matrixClass = m_Runtime.EngineClass("Matrix4x4");
    ScriptingArrayPtr few = m_Runtime.NewArray(matrixClass, 64, 10);
    ScriptingArrayPtr many = m_Runtime.NewArray(matrixClass, 64, 2000);
    // The 1023 and 1024 rows sit on either side of the maximum, so a limit that is off by one
    // fails one of them.
    const std::tuple<ScriptingArrayPtr, int32_t, int32_t> cases[] = {{few, 4, 4}, {few, 11, 10}, {few, -3, 0},
        {many, 1023, 1023}, {many, 1024, 1023}, {many, 0x7FFFFFFF, 1023}, {nullptr, 5, 0}};
    for (const auto& [array, count, clamped] : cases)
        EXPECT_EQ(ClampInstanceCount(array, count), clamped) << count;
}

// Ranges measured in bytes against the array's own element size, whatever size the caller
// counts its elements in.
TEST_F(BindingConventions, AnArrayRangeFitsOnlyWithinTheArraysBytesInSixtyFourBits)
{
    // Eight elements of 4 bytes make 32 bytes, the limit that the rows below are measured against.
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 8);
    struct Case
    {
        ScriptingArrayPtr array;
        int64_t first, count, elementSize;
        bool fits;
    };
    // A range fits when (first + count) * elementSize stays within the 32 bytes. First 2 with
    // count 6 ends at byte 32 and fits; count 7 ends at 36 and does not. An empty range may start
    // at the very end (8 * 4 = 32) but not past it (9 * 4 = 36). Negative values and element sizes
    // of zero or less are refused, and a null array takes only the empty range.
    const Case cases[] = {
        {floats, 0, 8, 4, true}, {floats, 2, 6, 4, true}, {floats, 2, 7, 4, false}, {floats, 0, 0, 4, true},
        {floats, 8, 0, 4, true}, {floats, 9, 0, 4, false},
        // Counted in 16-byte elements: two fit, three do not.
        {floats, 0, 2, 16, true}, {floats, 1, 2, 16, false},
        {floats, -1, 1, 4, false}, {floats, 0, -1, 4, false}, {floats, 0, 1, 0, false}, {floats, 0, 1, -4, false},
        // Products that overflow 64 bits, or 32 bits when multiplied naively.
        {floats, 0, INT64_MAX, 4, false}, {floats, INT64_MAX, 1, 4, false}, {floats, INT64_MAX - 1, INT64_MAX - 1, 1, false},
        {floats, 0, 0x40000001, 4, false}, {floats, 0, 1, INT64_MAX, false},
        {nullptr, 0, 0, 4, true}, {nullptr, 0, 1, 4, false}};
    // The trailing flag tells a null array from a real one in the failure text, since the numbers
    // 0, 0, 4 appear in a row for each.
    for (const Case& c : cases)
        EXPECT_EQ(ManagedArrayRangeFits(c.array, c.first, c.count, c.elementSize), c.fits)
            << c.first << " " << c.count << " " << c.elementSize << " " << (c.array != nullptr);
}

TEST_F(BindingConventions, AValueListGivesTheElementsItHoldsInPlaceAndANullListRaises)
{
    // The list has room for six floats and holds four, so capacity and size cannot be mistaken for
    // one another in the count checked below.
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.Class("System", "Single"), 4, 6, 4);
    // Index 3 is the last element the list holds. It is written through the backing array and read
    // back through the helper, which shows that both see the same memory.
    static_cast<float*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(list), 0, 4))[3] = 1.5f;
    // Starts at a value no list can give, so a helper that left the count unset would be noticed.
    int32_t count = -1;
    const float* elements = ScriptingListElementsOrRaise<float>(list, "values", count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(elements, GetScriptingArrayElementPtr(m_Runtime.ListItems(list), 0, 4));
    EXPECT_EQ(elements[3], 1.5f);

    // Room for two but none held: the helper answers a null pointer although a backing array
    // exists, so callers must go by the count before reading.
    ScriptingObjectPtr empty = m_Runtime.NewList(m_Runtime.Class("System", "Single"), 4, 2, 0);
    EXPECT_EQ(ScriptingListElementsOrRaise<float>(empty, "values", count), nullptr);
    EXPECT_EQ(count, 0);

    // A null list is an error, unlike an empty one, and the exception carries the parameter name
    // the caller passed in.
    const auto raised = CatchManaged([&] { ScriptingListElementsOrRaise<float>(nullptr, "values", count); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "ArgumentNullException");
    EXPECT_EQ(raised->parameter, "values");
}

TEST_F(BindingConventions, ArraysAreReadInPlaceAndMadeAtTheirExactLength)
{
    ScriptingClassPtr vectorClass = m_Runtime.EngineClass("Vector3");
    ScriptingArrayPtr array = m_Runtime.NewArray(vectorClass, 12, 2);
    float* stored = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, 12));
    // Float 4 is the y of element 1, as each vector takes three floats: 4 = 1 * 3 + 1.
    stored[4] = 2.5f;
    // Three floats make 12 bytes, the element size the array was created with. The typed pointer
    // steps correctly only while the two sizes agree.
    struct ConventionsVector
    {
        float x, y, z;
    };
    int32_t count = -1;
    ConventionsVector* elements = ScriptingArrayElements<ConventionsVector>(array, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(elements[1].y, 2.5f);
    // A null array raises nothing here. It gives a null pointer and sets the count, which still
    // held 2, back to zero.
    EXPECT_EQ(ScriptingArrayElements<ConventionsVector>(nullptr, count), nullptr);
    EXPECT_EQ(count, 0);

    const ConventionsVector values[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    ScriptingArrayPtr made = NewScriptingArrayFrom(vectorClass, values, 3);
    EXPECT_EQ(GetScriptingArrayLength(made), 3);
    // Compares all 36 bytes, so each component of the three vectors must have been copied in
    // order.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(made, 0, 12), values, sizeof(values)), 0);
    // A negative length is taken as zero and the null source is not read. The element type is
    // spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(GetScriptingArrayLength(NewScriptingArrayFrom<ConventionsVector>(vectorClass, nullptr, -2)), 0);
}

TEST_F(BindingConventions, AListGivesItsBackingArrayAndTheElementsItHolds)
{
    ScriptingClassPtr intClass = m_Runtime.Class("System", "Int32");
    ScriptingObjectPtr list = m_Runtime.NewList(intClass, 4, 8, 3);
    // The array returned is the list's own, all eight slots of it. Only the first three are held
    // elements, so it has to be paired with GetScriptingListSize.
    EXPECT_EQ(ExtractArrayFromList(list), m_Runtime.ListItems(list));
    EXPECT_EQ(GetScriptingListSize(list), 3);
    EXPECT_EQ(ExtractArrayFromList(nullptr), nullptr);
    EXPECT_EQ(GetScriptingListSize(nullptr), 0);
    // An object that is no list has no backing array.
    EXPECT_EQ(ExtractArrayFromList(m_Runtime.NewWrapper(m_Runtime.EngineClass("RectOffset"), nullptr)), nullptr);
    // A size written past the backing array (or below zero) counts only what the array holds.
    ScriptingFieldPtr sizeField = GetScriptingClassFieldByName(GetManagedObjectClass(list), "_size");
    // The offset is looked up from the field, so the test writes the size where the list's class
    // keeps it. Without the field there would be no offset to use, hence the ASSERT.
    ASSERT_NE(sizeField, nullptr);
    char* sizeBytes = reinterpret_cast<char*>(list) + GetScriptingFieldOffset(sizeField);
    // With eight slots in the backing array, a written size of 20 is counted as 8 and -1 as 0.
    // Code that loops up to the reported size therefore stays inside the array even when the field
    // holds nonsense.
    for (const auto& [written, counted] : {std::pair{20, 8}, std::pair{-1, 0}})
    {
        std::memcpy(sizeBytes, &written, sizeof(written));
        EXPECT_EQ(GetScriptingListSize(list), counted) << written;
    }

    const auto raised = CatchManaged([] { RaiseArgumentNullIfNull(nullptr, "results"); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "ArgumentNullException");
    EXPECT_EQ(raised->parameter, "results");
    // The same check lets an object through without raising.
    EXPECT_FALSE(CatchManaged([&] { RaiseArgumentNullIfNull(list, "results"); }).has_value());
}

// A resize succeeds from zero up to the capacity of the backing array and never grows it. Any
// other size is refused and leaves the list as it was.
TEST_F(BindingConventions, AListIsResizedOnlyWithinItsBackingArray)
{
    ScriptingClassPtr intClass = m_Runtime.Class("System", "Int32");
    struct ResizeCase
    {
        int32_t size;
        ScriptingListResize expected;
        int32_t sizeAfter;
    };
    // The list starts with three elements in eight slots. Size 8 is the last that succeeds; 9 and
    // -1 are refused, and the size stays 3.
    const ResizeCase cases[] = {
        {0, ScriptingListResize::kResized, 0},
        {5, ScriptingListResize::kResized, 5},
        {8, ScriptingListResize::kResized, 8},
        {9, ScriptingListResize::kPastItems, 3},
        {-1, ScriptingListResize::kPastItems, 3},
    };
    for (const ResizeCase& row : cases)
    {
        // Each row gets its own list, so the size left by one resize does not become the starting
        // point of the next.
        ScriptingObjectPtr list = m_Runtime.NewList(intClass, 4, 8, 3);
        const int32_t version = m_Runtime.ListVersion(list);
        EXPECT_EQ(ResizeScriptingList(list, row.size), row.expected) << row.size;
        EXPECT_EQ(m_Runtime.ListSize(list), row.sizeAfter) << row.size;
        // A successful resize raises the version by exactly one, as managed enumerators use it to
        // notice that a list changed under them. A refused resize must leave it alone.
        EXPECT_EQ(m_Runtime.ListVersion(list), version + (row.expected == ScriptingListResize::kResized ? 1 : 0)) << row.size;
    }
    // Null and an object that is no list get the same answer, even for size 0, which any real list
    // would accept.
    EXPECT_EQ(ResizeScriptingList(nullptr, 0), ScriptingListResize::kNullList);
    EXPECT_EQ(ResizeScriptingList(m_Runtime.NewWrapper(m_Runtime.EngineClass("RectOffset"), nullptr), 0),
        ScriptingListResize::kNullList);
}

// A binding that converts a string before it can refuse: the inner frame owns the engine string
// and answers the refusal; the outer frame raises once the string is gone.
BindingRefusal ConventionsCheckName(ScriptingStringPtr name)
{
    // Ties the mark to the string: both live and die in one object, so the count of live
    // temporaries covers the time the converted text exists.
    struct CountedName
    {
        core::string text;
        BindingTemporaryMark mark;
    } temporary{ScriptingStringToUTF8(name), {}};
    // The message is formatted while the text is still alive, since the refusal is read after this
    // frame has gone. The doubled percent sign comes out as a single one.
    if (temporary.text.size() > 4)
        return MakeBindingRefusal(BindingRefusalKind::kArgument, "Name '%s' is longer than %d characters (100%%)", temporary.text.c_str(), 4);
    // A default refusal tests false in the caller and stands for success.
    return BindingRefusal();
}

// Holds no string of its own. By the time the refusal is raised, ConventionsCheckName has returned
// and its temporary is destroyed, so a raise that skips destructors has nothing to leak.
void ConventionsSetName(ScriptingStringPtr name)
{
    const BindingRefusal refusal = ConventionsCheckName(name);
    if (refusal)
        RaiseBindingRefusal(refusal);
}

TEST_F(BindingConventions, ARefusalIsRaisedFromTheOuterFrameWithItsMessageAsText)
{
    // Three characters pass the limit of four, and six in the next call do not.
    EXPECT_FALSE(CatchManaged([&] { ConventionsSetName(m_Runtime.NewString("abc")); }).has_value());
    const auto raised = CatchManaged([&] { ConventionsSetName(m_Runtime.NewString("abcdef")); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "ArgumentException");
    // The lone percent sign shows that the finished message is passed on as text. Formatting it a
    // second time could misread that sign.
    EXPECT_EQ(raised->message, "Name 'abcdef' is longer than 4 characters (100%)");
    EXPECT_EQ(LiveBindingTemporaries(), 0);

    struct Case
    {
        BindingRefusal refusal;
        const char* nameSpace;
        const char* className;
    };
    // Each refusal kind maps to one exception class of the System namespace. The null argument has
    // its own maker, which takes the parameter name instead of a format.
    const Case cases[] = {
        {MakeBindingRefusal(BindingRefusalKind::kIndexOutOfRange, "index %d", 3), "System", "IndexOutOfRangeException"},
        {MakeBindingRefusal(BindingRefusalKind::kInvalidOperation, "state"), "System", "InvalidOperationException"},
        {MakeBindingRefusal(BindingRefusalKind::kNullReference, "GetRef"), "System", "NullReferenceException"},
        {MakeArgumentNullRefusal("values"), "System", "ArgumentNullException"},
    };
    for (const Case& c : cases)
    {
        const auto other = CatchManaged([&] { RaiseBindingRefusal(c.refusal); });
        ASSERT_TRUE(other.has_value()) << c.className;
        EXPECT_EQ(other->nameSpace, c.nameSpace);
        EXPECT_EQ(other->className, c.className);
    }
}

// An overlong message is shortened rather than refused or written past its buffer. One byte of the
// capacity belongs to the terminator, so the longest text is the capacity minus one.
TEST_F(BindingConventions, ARefusalMessageIsCutToTheRaisersCapacity)
{
    const std::string longText(6000, 'x');
    const BindingRefusal refusal = MakeBindingRefusal(BindingRefusalKind::kArgument, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(refusal.message), size_t(kBindingRefusalMessageCapacity - 1));
}

// The real runtime unwinds past a temporary without destroying it; the fake turns that into a
// fault the test sees.
TEST_F(BindingConventions, ARaiseWhileATemporaryIsAliveIsAFault)
{
    // The fault is an ordinary C++ exception, so unlike a managed raise it does run the destructor
    // of the mark on its way out.
    EXPECT_THROW(
        {
            BindingTemporaryMark alive;
            RaiseArgumentException("too late");
        },
        FakeRuntimeFault);
    // The count is back at zero, so the fault leaves nothing behind that would make a later raise
    // fail.
    EXPECT_EQ(LiveBindingTemporaries(), 0);
}

// Null is accepted and cannot be told from an empty string afterwards. The last line sends
// two-byte UTF-8 characters to a managed string and back, which a conversion byte by byte would
// spoil.
TEST_F(BindingConventions, ATableStyleNullStringReadsAsEmpty)
{
    EXPECT_EQ(ScriptingStringToUTF8(nullptr), core::string());
    EXPECT_EQ(ScriptingStringToUTF8(m_Runtime.NewString("Main")), core::string("Main"));
    EXPECT_EQ(m_Runtime.StringText(ScriptingStringFromUTF8("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
}

// Blocks are freed back to a mark, which is simply the count of live blocks at some moment. What
// was made before the mark stays.
TEST(FakeScriptingRuntimeBlocks, EveryBlockItMadeIsFreedAndTheFreedAfterAMarkAreGone)
{
    FakeScriptingRuntime runtime;
    // The later checks compare with this count, so they hold even if the runtime makes blocks of
    // its own on construction.
    const size_t start = runtime.LiveBlocks();
    runtime.NewString("a");
    const size_t mark = runtime.LiveBlocks();
    runtime.NewArray(runtime.Class("System", "Int32"), 4, 3);
    runtime.NewList(runtime.Class("System", "Int32"), 4, 2, 1);
    // One block for the array and two for the list, which consists of the list object and its
    // backing array.
    EXPECT_EQ(runtime.LiveBlocks(), mark + 3);
    runtime.FreeBlocksAfter(mark);
    EXPECT_EQ(runtime.LiveBlocks(), mark);
    EXPECT_EQ(mark, start + 1);
    // A runtime function the fake does not stand in for is a fault naming it.
    try
    {
        // The trap throws, so the failure on the next line is reached only if the call returns.
        GetManagedRuntimeApi().mono_jit_init("x");
        ADD_FAILURE() << "the trap returned";
    }
    catch (const FakeRuntimeFault& fault)
    {
        EXPECT_NE(std::string(fault.what()).find("mono_jit_init"), std::string::npos);
    }
}
} // namespace

namespace
{
// One wrapper per engine object: asking again, or through the engine's own lookup, gives the same
// managed object, and its ID is the object's.
TEST(FakeScriptingRuntimeWrappers, AnEngineObjectHasOneWrapperLinkedBothWays)
{
    // The classes must be registered before an engine object can be created by name and type.
    EnsureAllClassesRegistered();
    FakeScriptingRuntime runtime;
    GameObject& gameObject = CreateGameObject("Wrapped", {"Transform"});
    Transform& transform = *gameObject.GetTransform();
    ScriptingObjectPtr wrapper = runtime.WrapperOf(transform);
    ASSERT_NE(wrapper, nullptr);
    // The first call may create the wrapper, while this one and the engine's lookup below must
    // find it again. Equal pointers show that no second wrapper was made.
    EXPECT_EQ(runtime.WrapperOf(transform), wrapper);
    EXPECT_EQ(GetOrCreateManagedWrapper(&transform), wrapper);
    EXPECT_EQ(GetInstanceIDOfWrapper(wrapper), transform.GetInstanceID());
    EXPECT_EQ(GetScriptingClassName(GetManagedObjectClass(wrapper)), std::string("Transform"));
    EXPECT_EQ(&NativeOrRaise<Transform>(wrapper), &transform);
    DestroyObject(&gameObject);
}

// An object's record caches its wrapper's address behind a strong handle, so freeing the blocks of
// a call keeps a wrapper made during it for as long as the object holds it; a weakly held block
// goes, and its handle answers null.
TEST(FakeScriptingRuntimeWrappers, AWrapperMadeAfterAMarkOutlivesTheFreeWhileItsObjectHoldsIt)
{
    EnsureAllClassesRegistered();
    FakeScriptingRuntime runtime;
    GameObject& gameObject = CreateGameObject("Held", {"Transform"});
    Transform& transform = *gameObject.GetTransform();
    // Taken after the game object exists but before its wrapper, so the wrapper falls among the
    // blocks that the free considers.
    const size_t mark = runtime.LiveBlocks();
    ScriptingObjectPtr wrapper = runtime.WrapperOf(transform);
    ScriptingObjectPtr weaklyHeld = reinterpret_cast<ScriptingObjectPtr>(runtime.NewString("weak"));
    // A weak handle does not keep its target alive. The second argument asks for tracking through
    // resurrection.
    const uint32_t weak = GetManagedRuntimeApi().mono_gchandle_new_weakref(weaklyHeld, 1);
    runtime.FreeBlocksAfter(mark);
    // Two blocks were made after the mark. The string goes and the wrapper stays, which leaves
    // one.
    EXPECT_EQ(runtime.LiveBlocks(), mark + 1);
    EXPECT_EQ(GetManagedRuntimeApi().mono_gchandle_get_target(weak), nullptr);
    GetManagedRuntimeApi().mono_gchandle_free(weak);
    // The same address comes back, so the object's cached pointer still leads to a live wrapper
    // and not to a freed block.
    EXPECT_EQ(runtime.WrapperOf(transform), wrapper);
    EXPECT_EQ(GetInstanceIDOfWrapper(GetOrCreateManagedWrapper(&transform)), transform.GetInstanceID());
    // Once the object let its wrapper go, the next free takes it too.
    DestroyObject(&gameObject);
    runtime.FreeBlocksAfter(mark);
    EXPECT_EQ(runtime.LiveBlocks(), mark);
}
} // namespace

namespace
{
// The two bindings do nothing and are never called. Only their addresses matter, as they tell
// which registration of the repeated name won.
void ConventionsFirstBinding()
{
}
void ConventionsSecondBinding()
{
}

// A registrar that binds one name twice and another without a function.
void ConventionsFaultyRegistrar()
{
    RegisterBinding("QueltEngine.Conventions::Twice", reinterpret_cast<const void*>(&ConventionsFirstBinding));
    RegisterBinding("QueltEngine.Conventions::Twice", reinterpret_cast<const void*>(&ConventionsSecondBinding));
    RegisterBinding("QueltEngine.Conventions::Empty", nullptr);
}

// One faulty registrar is checked for all four faults in a single message, so the check must go on
// after the first fault it finds.
TEST(RegisteredBindingNames, TheCheckNamesEveryRepeatedMissingUnexpectedAndEmptyRegistration)
{
    const std::vector<CapturedRegistration> captured = CaptureRegistrations(&ConventionsFaultyRegistrar);
    // Repeated names and null functions are captured as they come, giving three records for two
    // names.
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[0].name, "QueltEngine.Conventions::Twice");
    // The runtime keeps the last function registered under a name.
    EXPECT_EQ(FindRegisteredBinding(&ConventionsFaultyRegistrar, "QueltEngine.Conventions::Twice"),
        reinterpret_cast<const void*>(&ConventionsSecondBinding));

    // The expected list names Twice, which is registered too often, and Missing, which is not
    // registered at all. It leaves out Empty, so that name is reported both as unexpected and as
    // lacking a function.
    const testing::AssertionResult result =
        RegistersExactlyOnce(&ConventionsFaultyRegistrar, {"QueltEngine.Conventions::Twice", "QueltEngine.Conventions::Missing"});
    ASSERT_FALSE(result);
    const std::string message = result.message();
    for (const char* expected : {"registered 2 times: QueltEngine.Conventions::Twice", "not registered: QueltEngine.Conventions::Missing",
             "registered but not expected: QueltEngine.Conventions::Empty", "registered without a function: QueltEngine.Conventions::Empty"})
        EXPECT_NE(message.find(expected), std::string::npos) << expected << "\n" << message;
    // A real registrar with its exact list passes, so the check does not simply reject everything.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterPropertyNameUtilsBindings, {"QueltEngine.PropertyNameUtils::PropertyNameFromString_Injected"}));
}
} // namespace
