// Strings, arrays, objects, GC handles and thread attachment against the real runtime.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// Checks string conversion, array access, boxing, GC handles and thread attachment against a live
// managed runtime. SetUp ends a test with a fatal assertion when the runtime cannot be brought up,
// so the test bodies use its function table without checking it. Tests that depend on an object
// surviving or dying ask for a full or a nursery collection themselves, and then read the object
// back through its handle or array. The runtime version is global state, so the test that changes
// it also puts it back.
class ScriptingInteropTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }

    static void CollectAll() { GetManagedRuntimeApi().mono_gc_collect(GetManagedRuntimeApi().mono_gc_max_generation()); }
    // Generation 0 is the nursery: old objects are not collected here, and their references to
    // young ones are found only through marked cards.
    static void CollectNursery() { GetManagedRuntimeApi().mono_gc_collect(0); }
};

// The collector scans native stacks conservatively: a copy of a new object's address left in a
// dead frame or a register can keep it. The object is therefore made on a thread of its own that
// detaches and ends before the collection, so no stack the collector scans held it. The main
// thread waits on a semaphore meanwhile: a collection the maker starts need not wait for it.
void AcquireWeakHandleToNewObject(ScriptingGCHandleRecord& record, ScriptingClassPtr klass)
{
    // The signal comes after the detach, so once the wait returns the runtime no longer counts the
    // maker among its threads and the join is a purely native wait. The lambda captures the record
    // and the class by reference, which holds because the function does not return before the
    // join.
    Semaphore made;
    std::thread maker([&] {
        const ManagedRuntimeApi& api = GetManagedRuntimeApi();
        // A native thread has to be attached before it may allocate managed objects.
        MonoThread* thread = api.mono_thread_attach(api.mono_get_root_domain());
        AcquireWeakScriptingGCHandle(record, NewScriptingObject(klass));
        api.mono_thread_detach(thread);
        made.Signal();
    });
    made.WaitForSignal();
    maker.join();
}
} // namespace

TEST_F(ScriptingInteropTest, ManagedStringsConvertToTheSameUtf8BytesOnEveryPath)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        // Length in UTF-16 units, not bytes or characters: "caf\xc3\xa9" is 5 bytes but 4 units,
        // and the surrogate pair is 4 bytes, one character and 2 units.
        int units;
    };
    const Case cases[] = {
        {"short ASCII", "Transform", 9},
        {"256 ASCII units (the stack buffer)", std::string(256, 'a'), 256},
        {"257 ASCII units (the runtime)", std::string(257, 'b'), 257},
        {"a non-ASCII unit", "caf\xc3\xa9", 4},
        {"a surrogate pair", "\xf0\x9f\x98\x80", 2},
        {"an embedded NUL in short ASCII", std::string("A\0B", 3), 3},
    };
    for (const Case& row : cases)
    {
        // The byte count is passed explicitly, so the row with the embedded NUL yields 3 units
        // instead of ending after the "A".
        ScriptingStringPtr string = ScriptingStringFromUTF8Length(row.utf8.data(), static_cast<uint32_t>(row.utf8.size()));
        ASSERT_NE(string, nullptr) << row.name;
        EXPECT_EQ(GetScriptingStringLength(string), row.units) << row.name;
        const core::string converted = ScriptingStringToUTF8(string);
        // Built from pointer and size, because a comparison of C strings would stop at the NUL and
        // miss a lost "B".
        EXPECT_EQ(std::string(converted.c_str(), converted.size()), row.utf8) << row.name;
    }
    // Past the stack buffer the runtime converts, and its text ends at an embedded NUL.
    const std::string longWithNul = std::string(300, 'c') + std::string("\0d", 2);
    // 302 bytes go in (300 letters, the NUL and a "d") and 300 come out, whereas the short row
    // above keeps its NUL.
    const core::string cut = ScriptingStringToUTF8(ScriptingStringFromUTF8Length(longWithNul.data(), static_cast<uint32_t>(longWithNul.size())));
    EXPECT_EQ(cut.size(), 300u);
    EXPECT_EQ(ScriptingStringToUTF8(nullptr).size(), 0u);
    EXPECT_EQ(GetScriptingStringLength(nullptr), 0);
}

TEST_F(ScriptingInteropTest, EngineTextBecomesManagedStringsAndEmptyTextTheSharedEmptyString)
{
    // The comparisons below are by address: empty input must give this very object, not another
    // string of length 0.
    ScriptingStringPtr shared = GetManagedRuntimeApi().mono_quelt_string_empty_wrapper();
    EXPECT_EQ(ScriptingStringFromUTF8(""), shared);
    // A leading NUL makes the text empty even though the length says 5, unlike a NUL further in,
    // which is kept.
    EXPECT_EQ(ScriptingStringFromUTF8Length("\0abcd", 5), shared);
    EXPECT_EQ(ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(u"")), shared);

    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringFromUTF8("caf\xc3\xa9")), core::string("caf\xc3\xa9"));
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringFromUTF8Length("abcdef", 3)), core::string("abc"));
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(u"Vector3"))), core::string("Vector3"));
    EXPECT_EQ(ScriptingStringToUTF8(EngineStringToScriptingString(core::string("Camera"))), core::string("Camera"));
}

TEST_F(ScriptingInteropTest, ArraysAreReadThroughTheirLayout)
{
    ScriptingClassPtr int32Class = GetManagedRuntimeApi().mono_get_int32_class();
    ScriptingArrayPtr numbers = NewScriptingArray(int32Class, sizeof(int32_t), 5);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(numbers), 5);
    EXPECT_EQ(GetScriptingArrayLength(nullptr), 0);
    // A plain store is enough because integers are not references; reference elements have to go
    // through the setter with the write barrier. The elements become 0, 10, 20, 30 and 40, so
    // index 3 reads 30 below.
    for (int i = 0; i < 5; ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(numbers, i, sizeof(int32_t))) = i * 10;
    // The runtime's own element address agrees with the layout the engine reads.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(GetManagedRuntimeApi().mono_array_addr_with_size(numbers, sizeof(int32_t), 3)), 30);
    EXPECT_EQ(GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(numbers))), 4);

    ScriptingArrayPtr grid = NewScriptingArray2D(int32Class, sizeof(int32_t), 3, 4);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(GetManagedRuntimeApi().mono_class_get_rank(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(grid))), 2);
    // The length of a multidimensional array is its total element count: 3 * 4 = 12 here and 2 * 3
    // * 4 = 24 for the cube.
    EXPECT_EQ(GetScriptingArrayLength(grid), 12);
    ScriptingArrayPtr cube = NewScriptingArray3D(int32Class, sizeof(int32_t), 2, 3, 4);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(cube), 24);

    // Each dimension's length, as the runtime's own bounds give it; none past the rank.
    struct DimensionCase
    {
        ScriptingArrayPtr array;
        int rank;
        std::vector<int64_t> lengths;
    };
    // The null array has rank 0, so the loop over its dimensions does not run and only the two
    // out-of-range queries, 0 and -1, apply to it.
    const DimensionCase dimensions[] = {{numbers, 1, {5}}, {grid, 2, {3, 4}}, {cube, 3, {2, 3, 4}}, {nullptr, 0, {}}};
    for (const DimensionCase& entry : dimensions)
    {
        EXPECT_EQ(GetScriptingArrayRank(entry.array), entry.rank);
        for (int d = 0; d < entry.rank; ++d)
        {
            EXPECT_EQ(GetScriptingArrayDimensionLength(entry.array, d), entry.lengths[size_t(d)]) << entry.rank << " " << d;
        }
        // Dimensions count from 0, so the rank itself is the first invalid index. The answer is -1
        // rather than 0, which could be a real length.
        EXPECT_EQ(GetScriptingArrayDimensionLength(entry.array, entry.rank), -1);
        EXPECT_EQ(GetScriptingArrayDimensionLength(entry.array, -1), -1);
    }
}

// An array that survived collections lives in the old generation; a young string stored into it
// stays alive through nursery collections only if the store went through the write barrier (a
// plain store leaves the old array's card clean, and the nursery collection frees the string).
TEST_F(ScriptingInteropTest, ReferencesStoredIntoOldArraysSurviveNurseryCollections)
{
    // Held by a handle that does not pin it, so the collections promote it out of the nursery.
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    // 64 elements of 8 bytes, the size of a reference in a 64-bit process. The final 0 asks for an
    // unpinned handle.
    const uint32_t keep =
        api.mono_gchandle_new(reinterpret_cast<ScriptingObjectPtr>(NewScriptingArray(api.mono_get_object_class(), 8, 64)), 0);
    CollectAll();
    CollectAll();
    // The address is read only after both collections, since promotion moves the array and an
    // earlier pointer would be stale.
    ScriptingArrayPtr old = reinterpret_cast<ScriptingArrayPtr>(api.mono_gchandle_get_target(keep));
    for (int i = 0; i < 64; ++i)
    {
        // Each element gets its own text, so a string that was lost or replaced shows up at its
        // index.
        const std::string text = "young " + std::to_string(i);
        SetScriptingArrayElementObject(old, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(text.c_str())));
    }
    // Value-type arguments are passed to a managed method by address, so the count must stay alive
    // during the calls.
    int32_t count = 200000;
    void* arguments[] = {&count};
    for (int round = 0; round < 3; ++round)
    {
        CallTestScript("Scenarios", "MakeGarbage", arguments);
        CollectNursery();
    }
    for (int i = 0; i < 64; ++i)
    {
        ScriptingStringPtr element = reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayElementObject(old, i));
        ASSERT_NE(element, nullptr) << i;
        // The text is what proves survival: an element whose string was freed would still hold a
        // non-null, stale address.
        EXPECT_EQ(ScriptingStringToUTF8(element), core::string(("young " + std::to_string(i)).c_str())) << i;
    }
    api.mono_gchandle_free(keep);
}

TEST_F(ScriptingInteropTest, ObjectsBoxUnboxAndConstruct)
{
    int32_t value = 42;
    ScriptingObjectPtr boxed = BoxScriptingValue(GetManagedRuntimeApi().mono_get_int32_class(), &value);
    EXPECT_EQ(UnboxScriptingInt32(boxed), 42);
    // Unboxing checks the type first: a boxed 42 is not read as true, and the boxed true below is
    // not read as 1 but gives -1. Since null gives -1 as well, a caller cannot tell these failures
    // from a boxed -1.
    EXPECT_FALSE(UnboxScriptingBoolean(boxed));
    EXPECT_EQ(UnboxScriptingInt32(nullptr), -1);
    bool flag = true;
    ScriptingObjectPtr boxedFlag = BoxScriptingValue(GetManagedRuntimeApi().mono_get_boolean_class(), &flag);
    EXPECT_TRUE(UnboxScriptingBoolean(boxedFlag));
    EXPECT_EQ(UnboxScriptingInt32(boxedFlag), -1);

    // Starts as a non-null dummy, so the null check below proves that the call wrote the out
    // parameter.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    ScriptingObjectPtr script = NewScriptingObjectConstructed(TestScriptClass("BaseScript"), &exception);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(exception, nullptr);

    // A wrapper is an engine class's object: its first field holds the native address.
    ScriptingObjectPtr wrapper = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowMonoBehaviour));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetWrapperNativePointer(wrapper), nullptr);
    int marker = 0;
    ConnectWrapperToNative(wrapper, &marker);
    EXPECT_EQ(GetWrapperNativePointer(wrapper), &marker);
    EXPECT_EQ(GetWrapperNativePointer(nullptr), nullptr);
}

TEST_F(ScriptingInteropTest, StrongHandlesCacheTheirTargetAndWeakOnesLoseItToTheCollector)
{
    ScriptingGCHandleRecord strong;
    ScriptingGCHandleRecord weak;
    ScriptingObjectPtr kept = NewScriptingObject(TestScriptClass("BaseScript"));
    AcquireStrongScriptingGCHandle(strong, kept);
    EXPECT_EQ(strong.m_Weakness, kScriptingGCHandleStrong);
    EXPECT_EQ(strong.m_CachedTarget, kept);
    EXPECT_EQ(GetScriptingGCHandleRecordTarget(strong), kept);
    EXPECT_TRUE(IsScriptingGCHandleInCurrentDomain(strong));

    AcquireWeakHandleToNewObject(weak, TestScriptClass("BaseScript"));
    // A weak record caches no address, because a cached one would outlast the object; the target
    // has to be asked of the handle each time.
    EXPECT_EQ(weak.m_CachedTarget, nullptr);
    CollectAll();
    EXPECT_EQ(GetScriptingGCHandleRecordTarget(weak), nullptr);
    // With its target collected, the handle counts as being in no domain, although it has not been
    // released yet.
    EXPECT_FALSE(IsScriptingGCHandleInCurrentDomain(weak));

    ReleaseScriptingGCHandle(strong);
    ReleaseScriptingGCHandle(weak);
    EXPECT_EQ(strong.m_Handle, -1);
    EXPECT_EQ(strong.m_Weakness, kScriptingGCHandleNone);
    EXPECT_EQ(strong.m_CachedTarget, nullptr);
    ScriptingGCHandleRecord empty;
    // Releasing a record that holds nothing is harmless, and acquiring for null leaves it in the
    // same empty state, with handle -1.
    ReleaseScriptingGCHandle(empty);
    EXPECT_EQ(empty.m_Handle, -1);
    AcquireStrongScriptingGCHandle(empty, nullptr);
    EXPECT_EQ(empty.m_Handle, -1);
    EXPECT_FALSE(IsScriptingGCHandleInCurrentDomain(empty));
}

TEST_F(ScriptingInteropTest, ANativeRecordKeepsOneCompanionAndReplacesOneTheCollectorTook)
{
    ScriptingClassPtr companionClass = TestScriptClass("Companion");
    ScriptingGCHandleRecord record;
    EXPECT_EQ(ResolveScriptingGCHandle(nullptr, companionClass), nullptr);
    EXPECT_EQ(ResolveScriptingGCHandle(&record, nullptr), nullptr);

    // An empty record makes Resolve create the companion, take a strong handle to it and store the
    // record's own address in it. The record must therefore stay at that address while the
    // companion is in use.
    ScriptingObjectPtr companion = ResolveScriptingGCHandle(&record, companionClass);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(GetManagedObjectClass(companion), companionClass);
    EXPECT_EQ(record.m_Weakness, kScriptingGCHandleStrong);
    EXPECT_EQ(GetWrapperNativePointer(companion), &record);
    CollectAll();
    // The strong handle kept the companion through the collection, so the second call returns the
    // same object instead of making another.
    EXPECT_EQ(ResolveScriptingGCHandle(&record, companionClass), companion);
    ReleaseScriptingGCHandle(record);

    // Puts the record in the state between empty and live: it has a handle, but the object behind
    // it is gone.
    AcquireWeakHandleToNewObject(record, companionClass);
    CollectAll();
    ASSERT_EQ(GetScriptingGCHandleRecordTarget(record), nullptr);
    ScriptingObjectPtr replacement = ResolveScriptingGCHandle(&record, companionClass);
    ASSERT_NE(replacement, nullptr);
    // The replacement is held strongly even though the handle it replaces was weak.
    EXPECT_EQ(record.m_Weakness, kScriptingGCHandleStrong);
    EXPECT_EQ(GetScriptingGCHandleRecordTarget(record), replacement);
    EXPECT_EQ(GetWrapperNativePointer(replacement), &record);
    ReleaseScriptingGCHandle(record);
    FreeScriptingGCHandleValue(-1);
}

TEST_F(ScriptingInteropTest, WorkerThreadsAttachCountedUnderTheLatestRuntimeAndStayAttachedUnderTheLegacyOne)
{
    const int32_t before = GetScriptingRuntimeVersion();
    MonoDomain* domain = GetManagedRuntimeApi().mono_get_root_domain();
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    std::thread latest([domain] {
        EXPECT_FALSE(IsCurrentThreadAttachedToScripting());
        // Attachments are counted: after three attaches, two detaches leave the thread attached
        // and the third lets it go. The fourth checks that a detach with no attach left does no
        // harm.
        for (int i = 0; i < 3; ++i)
            AttachCurrentThreadToScripting(domain);
        DetachCurrentThreadFromScripting();
        DetachCurrentThreadFromScripting();
        EXPECT_TRUE(IsCurrentThreadAttachedToScripting());
        DetachCurrentThreadFromScripting();
        EXPECT_FALSE(IsCurrentThreadAttachedToScripting());
        DetachCurrentThreadFromScripting();
    });
    // The worker must finish before the version changes, since the behaviour it checks depends on
    // that global setting.
    latest.join();

    SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    std::thread legacy([domain] {
        AttachCurrentThreadToScripting(domain);
        // Under the legacy runtime this detach leaves the thread attached, even though it matches
        // the only attach.
        DetachCurrentThreadFromScripting();
        EXPECT_TRUE(IsCurrentThreadAttachedToScripting());
        // The runtime itself must let the thread go before it ends.
        GetManagedRuntimeApi().mono_thread_detach(GetManagedRuntimeApi().mono_thread_current());
    });
    legacy.join();
    SetScriptingRuntimeVersion(before);

    // The main thread is the runtime's own and never counted.
    AttachCurrentThreadToScripting(domain);
    // If this pair really detached the main thread, later managed calls on it would run on a
    // thread unknown to the runtime.
    DetachCurrentThreadFromScripting();
    EXPECT_TRUE(IsCurrentThreadAttachedToScripting());
}
