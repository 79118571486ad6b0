// The heap walk over the real runtime, and the small string, array, domain and thread operations
// around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingHeap.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
class ScriptingHeapTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }
};

struct LivenessRecord
{
    std::vector<int> batches;
    std::set<ScriptingObjectPtr> objects;
};

int s_WorldStops = 0;
int s_WorldStarts = 0;

void RecordLiveObjects(ScriptingObjectPtr* objects, int count, void* userData)
{
    LivenessRecord& record = *static_cast<LivenessRecord*>(userData);
    record.batches.push_back(count);
    record.objects.insert(objects, objects + count);
}

// The runtime library's count of field values its walks looked at, found in the library that
// serves the bound walk functions; null when it has none.
using ScannedValuesFunc = uint64_t (*)();
ScannedValuesFunc FindScannedValuesCounter()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(GetManagedRuntimeApi().mono_quelt_liveness_calculation_begin), &info) == 0)
        return nullptr;
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    ScannedValuesFunc counter = reinterpret_cast<ScannedValuesFunc>(dlsym(library, "quelt_shim_liveness_scanned_values"));
    dlclose(library);
    return counter;
}
} // namespace

TEST_F(ScriptingHeapTest, TheWalkReportsWhatARootAndTheStaticsReachInBoundedBatches)
{
    ScriptingClassPtr companion = TestScriptClass("Companion");
    int32_t count = 5;
    void* arguments[] = {&count};
    ScriptingObjectPtr chain = CallTestScript("Node", "BuildChain", arguments);
    ASSERT_NE(chain, nullptr);
    ScriptingGCHandleRecord keep;
    AcquireScriptingGCHandle(keep, chain, kScriptingGCHandleStrong);

    s_WorldStops = s_WorldStarts = 0;
    LivenessRecord fromRoot;
    void* walk = LivenessCalculationBegin(companion, 2, &RecordLiveObjects, &fromRoot, [] { ++s_WorldStops; }, [] { ++s_WorldStarts; });
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(s_WorldStops, 1);
    LivenessCalculationFromRoot(chain, walk);
    LivenessCalculationEnd(walk);
    EXPECT_EQ(s_WorldStarts, 1);
    EXPECT_EQ(fromRoot.objects.size(), 5u);
    for (int batch : fromRoot.batches)
        EXPECT_LE(batch, 2);
    for (ScriptingObjectPtr object : fromRoot.objects)
        EXPECT_EQ(GetManagedObjectClass(object), companion);

    CallTestScript("StaticHolder", "Touch", nullptr);
    LivenessRecord fromStatics;
    walk = LivenessCalculationBegin(companion, 16, &RecordLiveObjects, &fromStatics, nullptr, nullptr);
    LivenessCalculationFromStatics(walk);
    LivenessCalculationEnd(walk);
    EXPECT_GE(fromStatics.objects.size(), 1u);
    for (ScriptingObjectPtr object : fromRoot.objects)
        EXPECT_EQ(fromStatics.objects.count(object), 0u) << "a chain companion is reached from no static";
    ReleaseScriptingGCHandle(keep);

    EXPECT_GT(GetScriptingHeapSize(), 0);
    EXPECT_GT(GetScriptingHeapUsedSize(), 0);
    CollectScriptingGarbage(GetScriptingMaxGeneration());
}

// An unused-asset sweep walks every static; a large array of numbers there must cost nothing per
// element, while arrays whose elements hold references are still followed.
TEST_F(ScriptingHeapTest, TheWalkSkipsArraysWhoseElementsHoldNoReferences)
{
    const ScannedValuesFunc scannedValues = FindScannedValuesCounter();
    ASSERT_NE(scannedValues, nullptr);
    ScriptingObjectPtr holder = CallTestScript("ArrayHolder", "Build", nullptr);
    ASSERT_NE(holder, nullptr);
    ScriptingGCHandleRecord keep;
    AcquireScriptingGCHandle(keep, holder, kScriptingGCHandleStrong);

    LivenessRecord reached;
    const uint64_t before = scannedValues();
    void* walk = LivenessCalculationBegin(TestScriptClass("Companion"), 16, &RecordLiveObjects, &reached, nullptr, nullptr);
    ASSERT_NE(walk, nullptr);
    LivenessCalculationFromRoot(holder, walk);
    LivenessCalculationEnd(walk);
    const uint64_t scanned = scannedValues() - before;
    ReleaseScriptingGCHandle(keep);

    // The companions of the struct array and of the object array.
    EXPECT_EQ(reached.objects.size(), 2u);
    // The holder's four fields, the carrier's two and the object array's element, not the 4 Mi
    // bytes or the plain structs' fields.
    EXPECT_LT(scanned, 100u);
}

TEST_F(ScriptingHeapTest, StringsFormatAndReadOnlyFromStringObjects)
{
    EXPECT_EQ(ScriptingStringToUTF8(FormatScriptingString("%s has %d lives", "cat", 9)), core::string("cat has 9 lives"));
    const std::string longText(6000, 'x');
    EXPECT_EQ(GetScriptingStringLength(FormatScriptingString("%s", longText.c_str())), 5119);

    ScriptingStringPtr empty = reinterpret_cast<ScriptingStringPtr>(&empty);
    EXPECT_EQ(NewEmptyScriptingString(&empty), empty);
    EXPECT_EQ(GetScriptingStringLength(empty), 0);

    EXPECT_EQ(ScriptingObjectToUTF8IfString(reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8("caf\xc3\xa9"))), core::string("caf\xc3\xa9"));
    EXPECT_TRUE(ScriptingObjectToUTF8IfString(NewScriptingObject(TestScriptClass("Counter"))).empty());
    EXPECT_TRUE(ScriptingObjectToUTF8IfString(nullptr).empty());

    ScriptingArrayPtr names = NewScriptingArray(GetManagedRuntimeApi().mono_get_string_class(), sizeof(void*), 2);
    SetScriptingArrayElementString(names, 1, ScriptingStringFromUTF8("second"));
    EXPECT_EQ(GetScriptingArrayElementString(names, 0), nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayElementString(names, 1)), core::string("second"));

    int32_t value = 7;
    ScriptingObjectPtr boxed = BoxScriptingValue(GetManagedRuntimeApi().mono_get_int32_class(), &value);
    EXPECT_EQ(GetScriptingObjectSize(boxed), 2 * static_cast<int>(sizeof(void*)) + 4);
}

TEST_F(ScriptingHeapTest, AThreadTheRuntimeDoesNotKnowHasNoDomainOrManagedThreadAndItsOwnPointer)
{
    EXPECT_TRUE(IsThreadInScriptingDomain());
    EXPECT_EQ(GetCurrentScriptingDomain(), GetRootScriptingDomain());
    EXPECT_NE(GetCurrentScriptingThread(), nullptr);
    EXPECT_FALSE(IsScriptingDebuggerAttached());

    int mainValue = 0;
    int workerValue = 0;
    SetThreadSpecificPointer(&mainValue);
    bool inDomain = true;
    MonoThread* workerThread = reinterpret_cast<MonoThread*>(&inDomain);
    void* seenBeforeSet = &mainValue;
    void* seenAfterSet = nullptr;
    std::thread worker([&] {
        inDomain = IsThreadInScriptingDomain();
        workerThread = GetCurrentScriptingThread();
        seenBeforeSet = GetThreadSpecificPointer();
        SetThreadSpecificPointer(&workerValue);
        seenAfterSet = GetThreadSpecificPointer();
    });
    worker.join();
    EXPECT_FALSE(inDomain);
    EXPECT_EQ(workerThread, nullptr);
    EXPECT_EQ(seenBeforeSet, nullptr);
    EXPECT_EQ(seenAfterSet, &workerValue);
    EXPECT_EQ(GetThreadSpecificPointer(), &mainValue);
    SetThreadSpecificPointer(nullptr);
}

// Before the runtime is bound no thread is in a domain: a loading thread of an engine started
// without scripts asks when it reads a script asset, and every slot of the table is null then.
TEST_F(ScriptingHeapTest, WithoutABoundRuntimeNoThreadIsInADomainOrHasAManagedThread)
{
    EXPECT_EXIT(
        {
            UnbindManagedRuntime();
            const bool outside = !IsThreadInScriptingDomain() && GetCurrentScriptingThread() == nullptr;
            std::_Exit(outside ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
