// The safety-handle, unsafe-memory, property-name and user-assembly bindings, called as the
// runtime calls them (found by their registered names) on the fake runtime: the registrars' names,
// the handle's release and checks with their messages, memory by allocator kind (and no block for
// an alignment that is no power of two), the 32-bit copy size, the error entry's place, the
// property identifier as a CRC-32, and the refusal of a string array without a String class.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The names each registrar binds, written out here rather than read from the tables.
const std::vector<std::string> kSafetyHandleBindingNames = {
    "QueltEngine.AtomicSafetyHandle::Create_Injected",
    "QueltEngine.AtomicSafetyHandle::Release_Injected",
    "QueltEngine.AtomicSafetyHandle::PrepareUndisposable",
    "QueltEngine.AtomicSafetyHandle::UseSecondaryVersion",
    "QueltEngine.AtomicSafetyHandle::BumpSecondaryVersion",
    "QueltEngine.AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease_Injected",
    "QueltEngine.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
    "QueltEngine.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
    "QueltEngine.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
};
const std::vector<std::string> kUnsafeUtilityBindingNames = {
    "QueltEngine.UnsafeUtility::Malloc",
    "QueltEngine.UnsafeUtility::Free",
    "QueltEngine.UnsafeUtility::MemCpy",
    "QueltEngine.UnsafeUtility::SizeOfStruct",
    "QueltEngine.UnsafeUtility::LogError",
};

TEST(SafetyBindingsRegistration, EachRegistrarBindsExactlyItsNamesOnce)
{
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterAtomicSafetyHandleBindings, kSafetyHandleBindingNames));
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterUnsafeUtilityBindings, kUnsafeUtilityBindingNames));
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterPropertyNameUtilsBindings, {"QueltEngine.PropertyNameUtils::PropertyNameFromString_Injected"}));
}

using SafetyHandleCall = void (*)(AtomicSafetyHandle*);

// Finds a binding by its method name and casts it to the common signature. EXPECT is used because
// a gtest ASSERT cannot stand in a function that returns a value; a missing name is therefore
// reported and null is returned.
SafetyHandleCall SafetyHandleBinding(const char* method)
{
    SafetyHandleCall call = FindRegisteredBindingAs<void(AtomicSafetyHandle*)>(&RegisterAtomicSafetyHandleBindings,
        std::string("QueltEngine.AtomicSafetyHandle::") + method);
    EXPECT_NE(call, nullptr) << method;
    return call;
}

// Gives each test a fresh fake runtime and the nine handle bindings, reached by their registered
// names so that the registration is exercised along with the functions.
class SafetyHandleBindings : public testing::Test
{
protected:
    AtomicSafetyHandle Created()
    {
        AtomicSafetyHandle handle;
        m_Create(&handle);
        return handle;
    }

    // The managed exception the check raises on the handle, or nothing.
    std::optional<FakeManagedException> Check(SafetyHandleCall check, AtomicSafetyHandle handle)
    {
        // The handle was taken by value, so the binding gets the address of a copy. Tests can
        // therefore pass const handles, and a check cannot alter the handle they go on using.
        return CatchManaged([&] { check(&handle); });
    }

    static void ExpectDeallocated(const std::optional<FakeManagedException>& raised, const char* what)
    {
        // The ASSERT leaves only this helper, which keeps the lines below from reading an empty
        // optional; the calling test carries on with its next check.
        ASSERT_TRUE(raised.has_value()) << what;
        EXPECT_EQ(raised->nameSpace, "System") << what;
        EXPECT_EQ(raised->className, "InvalidOperationException") << what;
        EXPECT_EQ(raised->message, "The Buffer has been deallocated.") << what;
    }

    // Members are constructed in the order they are declared, so the runtime has to stay first: it
    // exists before the lookups run and is destroyed after them.
    FakeScriptingRuntime m_Runtime;
    SafetyHandleCall m_Create = SafetyHandleBinding("Create_Injected");
    SafetyHandleCall m_Release = SafetyHandleBinding("Release_Injected");
    SafetyHandleCall m_Enforce = SafetyHandleBinding("EnforceAllBufferJobsHaveCompletedAndRelease_Injected");
    SafetyHandleCall m_Undisposable = SafetyHandleBinding("PrepareUndisposable");
    SafetyHandleCall m_UseSecondary = SafetyHandleBinding("UseSecondaryVersion");
    SafetyHandleCall m_BumpSecondary = SafetyHandleBinding("BumpSecondaryVersion");
    SafetyHandleCall m_Read = SafetyHandleBinding("CheckReadAndThrowNoEarlyOut_Injected");
    SafetyHandleCall m_Write = SafetyHandleBinding("CheckWriteAndThrowNoEarlyOut_Injected");
    SafetyHandleCall m_Deallocate = SafetyHandleBinding("CheckDeallocateAndThrow_Injected");
};

TEST_F(SafetyHandleBindings, ALiveHandlePassesEveryCheckAndAReleasedOneNone)
{
    const AtomicSafetyHandle handle = Created();
    ASSERT_NE(handle.versionNode, nullptr);
    EXPECT_FALSE(Check(m_Read, handle).has_value());
    EXPECT_FALSE(Check(m_Write, handle).has_value());
    EXPECT_FALSE(Check(m_Deallocate, handle).has_value());

    // The release works on its own copy, so handle keeps the version it had while live. The checks
    // below then show that a copy held elsewhere is found to be stale.
    AtomicSafetyHandle released = handle;
    m_Release(&released);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
    ExpectDeallocated(Check(m_Read, handle), "read after release");
    ExpectDeallocated(Check(m_Write, handle), "write after release");
    ExpectDeallocated(Check(m_Deallocate, handle), "deallocate after release");
    ExpectDeallocated(Check(m_Read, AtomicSafetyHandle()), "read of a handle without a node");
}

TEST_F(SafetyHandleBindings, ASecondReleaseLogsOnceAndChangesNothing)
{
    // Both ways of releasing have to treat a second release alike, so the whole sequence runs once
    // for each.
    for (SafetyHandleCall release : {m_Release, m_Enforce})
    {
        AtomicSafetyHandle handle = Created();
        // Copied before the release, so that it still carries the old version when it is released
        // below.
        AtomicSafetyHandle copy = handle;
        release(&handle);
        EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
        // The node may serve a new handle now; the stale copy's release must leave it alone.
        const AtomicSafetyHandle next = Created();
        release(&copy);
        // Taking the errors also empties the list. Otherwise the second pass would find this
        // message after its first release, where none is expected.
        EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{"The Handle has already been released."});
        // The new handle must still pass its check. If the stale release had advanced the version
        // of a reused node, this read would raise.
        EXPECT_FALSE(Check(m_Read, next).has_value());
        AtomicSafetyHandle done = next;
        m_Release(&done);
    }
}

TEST_F(SafetyHandleBindings, AnUndisposableHandleStillReadsAndWritesButFailsTheDeallocateCheck)
{
    AtomicSafetyHandle owner = Created();
    AtomicSafetyHandle handle = owner;
    m_Undisposable(&handle);
    // The mark is the bit of value 4 in the version, set in the handle that was passed in. The
    // owner's copy was made earlier and lacks it, which is why the owner still passes the
    // deallocate check.
    EXPECT_NE(handle.version & 4u, 0u);
    EXPECT_FALSE(Check(m_Read, handle).has_value());
    EXPECT_FALSE(Check(m_Write, handle).has_value());
    ExpectDeallocated(Check(m_Deallocate, handle), "deallocate an undisposable handle");
    // The owner's copy still disposes of the buffer.
    EXPECT_FALSE(Check(m_Deallocate, owner).has_value());
    m_Release(&owner);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(SafetyHandleBindings, ASecondaryHandleGoesStaleWhenTheSecondaryVersionAdvances)
{
    AtomicSafetyHandle primary = Created();
    AtomicSafetyHandle secondary = primary;
    m_UseSecondary(&secondary);
    // The secondary handle points at another version node than the primary. That lets one of them
    // go stale while the other remains valid.
    EXPECT_NE(secondary.versionNode, primary.versionNode);
    EXPECT_FALSE(Check(m_Read, secondary).has_value());
    // The secondary version is advanced through the primary handle. The secondary copy still holds
    // the earlier version and fails its next check, while the primary keeps passing.
    m_BumpSecondary(&primary);
    ExpectDeallocated(Check(m_Read, secondary), "read of a bumped secondary handle");
    EXPECT_FALSE(Check(m_Read, primary).has_value());

    // Asking a released handle for its secondary version is logged and not raised. The single
    // expected message also shows that the release itself logged nothing.
    m_Release(&primary);
    AtomicSafetyHandle stale = primary;
    m_UseSecondary(&stale);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{"The Handle has already been released."});
}

using UnsafeMalloc = void*(int64_t, int32_t, int32_t);
using UnsafeFree = void(void*, int32_t);
using UnsafeMemCpy = void(void*, const void*, int64_t);

TEST(UnsafeUtilityBindings, MallocAllocatesOnlyForTheThreeAllocatorKindsAndPowerOfTwoAlignments)
{
    FakeScriptingRuntime runtime;
    UnsafeMalloc* unsafeMalloc = FindRegisteredBindingAs<UnsafeMalloc>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::Malloc");
    UnsafeFree* unsafeFree = FindRegisteredBindingAs<UnsafeFree>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::Free");
    ASSERT_NE(unsafeMalloc, nullptr);
    ASSERT_NE(unsafeFree, nullptr);
    struct Case
    {
        int64_t size;
        int32_t alignment;
        int32_t allocator;
        bool allocates;
    };
    // A row gives the size, the alignment, the allocator kind and whether a block is expected.
    // Each refused row differs from {16, 16, 4} in one value, so the refusal can be put down to
    // that value.
    const Case cases[] = {
        {16, 16, 2, true}, {16, 16, 3, true}, {16, 16, 4, true}, {100, 64, 4, true}, {1, 1, 4, true},
        // Kinds without a label.
        {16, 16, 0, false}, {16, 16, 1, false}, {16, 16, 5, false}, {16, 16, -1, false},
        // Alignments that are no power of two, and a negative size.
        {16, 3, 4, false}, {16, 0, 4, false}, {16, -16, 4, false}, {16, 24, 4, false}, {-1, 16, 4, false},
    };
    for (const Case& c : cases)
    {
        void* block = unsafeMalloc(c.size, c.alignment, c.allocator);
        EXPECT_EQ(block != nullptr, c.allocates) << c.size << " " << c.alignment << " " << c.allocator;
        if (block == nullptr)
            continue;
        // Reached only when a block was returned. For the row of 100 bytes aligned to 64, the
        // address has to be a multiple of 64 although the size is not.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(c.alignment), 0u);
        // Writes to every byte asked for, to show that the block really is that large before it is
        // freed under the same kind.
        std::memset(block, 0xAB, static_cast<size_t>(c.size));
        unsafeFree(block, c.allocator);
    }
}

TEST(UnsafeUtilityBindings, FreeReleasesUnderTheAllocatorsLabelAndAnUnknownKindFreesNothing)
{
    FakeScriptingRuntime runtime;
    UnsafeMalloc* unsafeMalloc = FindRegisteredBindingAs<UnsafeMalloc>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::Malloc");
    UnsafeFree* unsafeFree = FindRegisteredBindingAs<UnsafeFree>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::Free");
    // The first call keeps its small block for the process: count from after it.
    unsafeFree(unsafeMalloc(8, 8, 4), 4);
    // Taken after the warm-up allocation, so the difference measured below comes from this test's
    // block alone.
    const int64_t before = GetMemoryLabelLiveBytes(kMemNativeArray);
    void* block = unsafeMalloc(256, 16, 4);
    ASSERT_NE(block, nullptr);
    // The test asks for at least 256 more bytes, as the label may also count the allocator's own
    // overhead. The last comparison can be exact, because whatever was added has to be gone again.
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemNativeArray), before + 256);
    // Kinds 1 and 7 name no allocator, so these calls must leave the block alive; the live byte
    // count shows that they did, and the block can still be freed properly afterwards.
    unsafeFree(block, 1);
    unsafeFree(block, 7);
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemNativeArray), before + 256);
    unsafeFree(block, 4);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemNativeArray), before);
    unsafeFree(nullptr, 4);
}

TEST(UnsafeUtilityBindings, MemCpyTakesItsSizeAsA32BitSignedCount)
{
    FakeScriptingRuntime runtime;
    UnsafeMemCpy* memCpy = FindRegisteredBindingAs<UnsafeMemCpy>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::MemCpy");
    ASSERT_NE(memCpy, nullptr);
    struct Case
    {
        int64_t size;
        size_t copied;
    };
    // Only the low 32 bits count, read as signed. (1 << 32) + 3 leaves 3 and copies three bytes;
    // (1 << 32) - 1 leaves -1 and copies none; INT64_MIN leaves 0. A negative count copies
    // nothing.
    const Case cases[] = {{5, 5}, {0, 0}, {-1, 0}, {INT64_MIN, 0}, {(int64_t(1) << 32) + 3, 3}, {(int64_t(1) << 32) - 1, 0}};
    for (const Case& c : cases)
    {
        const char source[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        char destination[8] = {};
        memCpy(destination, source, c.size);
        // All eight bytes are compared, so the loop also catches a copy that runs past the
        // expected size: with a size of 5, bytes 5 to 7 must still be 0.
        for (size_t i = 0; i < sizeof(destination); ++i)
            EXPECT_EQ(destination[i], i < c.copied ? source[i] : 0) << c.size << " at " << i;
    }
}

TEST(UnsafeUtilityBindings, LogErrorReportsAnErrorAtTheCallersFileAndLine)
{
    FakeScriptingRuntime runtime;
    using LogError = void(ScriptingStringPtr, ScriptingStringPtr, int32_t);
    LogError* logError = FindRegisteredBindingAs<LogError>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::LogError");
    ASSERT_NE(logError, nullptr);
    LogCapture capture;
    logError(runtime.NewString("Index 9 is out of range"), runtime.NewString("Assets/Container.cs"), 42);
    // Null strings have to come out as an empty message and an empty file name, and the entry is
    // still logged.
    logError(nullptr, nullptr, 0);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Index 9 is out of range");
    EXPECT_EQ(entries[0].file, "Assets/Container.cs");
    EXPECT_EQ(entries[0].line, 42);
    EXPECT_EQ(entries[0].mode, 0x40100u);
    EXPECT_EQ(entries[0].type, kLogTypeError);
    EXPECT_EQ(entries[1].message, "");
    EXPECT_EQ(entries[1].file, "");
}

TEST(UnsafeUtilityBindings, SizeOfStructIsTheRuntimesInstanceSizeWithoutTheBoxedHeader)
{
    FakeScriptingRuntime runtime;
    using SizeOfStruct = int32_t(ScriptingObjectPtr);
    SizeOfStruct* sizeOf = FindRegisteredBindingAs<SizeOfStruct>(&RegisterUnsafeUtilityBindings, "QueltEngine.UnsafeUtility::SizeOfStruct");
    ASSERT_NE(sizeOf, nullptr);
    ScriptingClassPtr vector = runtime.EngineClass("Vector3");
    // The runtime's instance size includes the object header, two pointers or 16 bytes in a 64-bit
    // process, which an unboxed struct does not have. The expected size is read from the runtime
    // API, so the test does not depend on a fixed size for the class.
    EXPECT_EQ(sizeOf(runtime.TypeObjectOf(vector)), GetManagedRuntimeApi().mono_class_instance_size(vector) - 16);
    EXPECT_EQ(sizeOf(nullptr), 0);
}

TEST(PropertyNameUtilsBindings, TheIdentifierIsTheCrc32OfTheNamesText)
{
    FakeScriptingRuntime runtime;
    using FromString = void(ScriptingStringPtr, int32_t*);
    FromString* fromString =
        FindRegisteredBindingAs<FromString>(&RegisterPropertyNameUtilsBindings, "QueltEngine.PropertyNameUtils::PropertyNameFromString_Injected");
    ASSERT_NE(fromString, nullptr);
    struct Case
    {
        const char* name;
        uint32_t identifier;
    };
    // CRC-32 (reflected, initial and final all ones) of each name's UTF-8 bytes.
    const Case cases[] = {{"abc", 0x352441C2u}, {"\xC3\xA9", 0x0E048D3Eu}, {"ascii_Name", 0x1E265EEAu}, {"", 0u}};
    for (const Case& c : cases)
    {
        // Starts at -1, which matches no expected identifier, so a binding that writes nothing
        // fails the comparison. The same start value serves the null name below, where the result
        // must be 0.
        int32_t identifier = -1;
        fromString(runtime.NewString(c.name), &identifier);
        EXPECT_EQ(static_cast<uint32_t>(identifier), c.identifier) << c.name;
    }
    int32_t identifier = -1;
    fromString(nullptr, &identifier);
    EXPECT_EQ(identifier, 0);
}

TEST(ScriptingRuntimeUserAssemblies, WithoutAStringClassTheArrayIsRefusedAndWithOneItHoldsTheNames)
{
    FakeScriptingRuntime runtime;
    using GetAll = ScriptingArrayPtr();
    GetAll* getAll = FindRegisteredBindingAs<GetAll>(&RegisterScriptingRuntimeBindings, "QueltEngine.ScriptingRuntime::GetAllUserAssemblies");
    ASSERT_NE(getAll, nullptr);
    // No game is loaded here: no user assembly.
    ScriptingArrayPtr names = nullptr;
    // The lambda stores the array through a reference, so one call shows both that nothing was
    // raised and what was returned. Without user assemblies the result is an empty array, not
    // null.
    EXPECT_FALSE(CatchManaged([&] { names = getAll(); }).has_value());
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(names), 0);

    // The fake puts the whole table back when it ends.
    const_cast<CommonScriptingClasses&>(GetCommonScriptingClasses()).string = nullptr;
    // There is still no assembly name to convert, so the exception shows that the String class is
    // needed even for an array without elements.
    const auto raised = CatchManaged([&] { getAll(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "ArgumentException");
    EXPECT_EQ(raised->message, "Cannot unmarshal dynamic_array. No scripting class type for element!");
}
} // namespace
