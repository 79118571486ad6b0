// The material shared state on its own: the per-pass cache of captured applications (slot order,
// eviction, hits replayed instead of applied, release on clearing), counted releases, the copying
// form, and the sorted tag overrides and unordered disabled passes.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
/// A captured application that counts its replays and its destruction.
class CountingCapturedPassState final : public CapturedPassState
{
public:
    // The constructor is private, so captures exist only in memory from AllocateMemory, under the
    // same label the constructor hands to the base class. A new capture has one reference, which
    // StoreCapturedState takes over; the caller releases nothing.
    static CountingCapturedPassState* Make(int32_t& replays, int32_t& destroyed)
    {
        void* block = AllocateMemory(sizeof(CountingCapturedPassState), alignof(CountingCapturedPassState), kMemMaterial);
        return new (block) CountingCapturedPassState(replays, destroyed);
    }
    // Touches no device. A replay therefore shows in the counter and not in the device's calls,
    // which lets a test tell the two apart.
    void Replay(const ShaderParameterSheet&) override { ++m_Replays; }

private:
    CountingCapturedPassState(int32_t& replays, int32_t& destroyed)
        : CapturedPassState(kMemMaterial), m_Replays(replays), m_Destroyed(destroyed)
    {
    }
    // Private, so a capture cannot be deleted directly or placed on the stack; it ends when its
    // last reference is released.
    ~CountingCapturedPassState() override { ++m_Destroyed; }

    // The counters belong to the test and are written up to the moment of destruction, so they
    // must outlive every capture that refers to them.
    int32_t& m_Replays;
    int32_t& m_Destroyed;
};

// A set with a single keyword: different indices give different cache keys, and the same index
// gives an equal one.
ShaderKeywordBits CacheTestKeywords(int32_t index)
{
    ShaderKeywordBits bits;
    bits.Enable(index);
    return bits;
}

// Copies the order bytes into a vector so that a whole order can be compared at once and is
// printed when it differs.
std::vector<uint8_t> CacheOrder(const PassStateCacheEntry& entry)
{
    return std::vector<uint8_t>(entry.order, entry.order + kPassStateCacheSlotCount);
}

// An order byte is a slot number, with this bit added once the slot has been filled. The most
// recently used slot comes first and the next one to be replaced last.
constexpr uint8_t kV = kPassStateCacheOrderValid;

// Works on a bare state, without material, shader or device, by storing captures straight into the
// cache.
class MaterialPassStateCache : public testing::Test
{
protected:
    void SetUp() override { m_State = MaterialSharedState::Create(); }
    // Gives back one reference. A test that releases the state itself has to put a new one in
    // m_State before it ends.
    void TearDown() override { m_State->Release(); }

    // The cache uses the pass only as a key here, so the address of an integer will do. It is
    // never followed, and the same address finds the same entry each time.
    PassStateCacheEntry& Entry() { return m_State->FindPassCacheEntry(reinterpret_cast<ShaderPass*>(&m_PassStandIn)); }
    // Goes around ApplyPass and stores a capture under one keyword, with no programs. The entry is
    // looked up anew on each call, so this also works after the cache has been cleared.
    void Store(int32_t keyword)
    {
        MaterialSharedState::StoreCapturedState(
            Entry(), CountingCapturedPassState::Make(m_Replays, m_Destroyed), CacheTestKeywords(keyword), nullptr);
    }

    MaterialSharedState* m_State = nullptr;
    int32_t m_PassStandIn = 0;
    int32_t m_Replays = 0;
    int32_t m_Destroyed = 0;
};

TEST_F(MaterialPassStateCache, ANewEntryIsEmptyWithTheOrderThreeTwoOneZero)
{
    PassStateCacheEntry& entry = Entry();
    // Slots are taken from the back of the order, so with 3, 2, 1, 0 slot 0 is filled first. None
    // of the bytes has the valid bit yet.
    EXPECT_EQ(CacheOrder(entry), (std::vector<uint8_t> {3, 2, 1, 0}));
    for (const PassStateCacheSlot& slot : entry.slots)
        EXPECT_EQ(slot.state, nullptr);
    EXPECT_EQ(&Entry(), &entry) << "one entry per pass";
    // The entry was made by the first lookup; the later ones found it and added no other.
    EXPECT_EQ(m_State->GetPassCacheCount(), 1);
    EXPECT_EQ(MaterialSharedState::FindCapturedSlot(entry, CacheTestKeywords(1)), -1);
}

TEST_F(MaterialPassStateCache, FourKeywordSetsFillTheSlotsInOrderAndAFifthEvictsTheOldest)
{
    // Each store takes the slot at the back and moves it to the front: 3 2 1 0 becomes 0 3 2 1,
    // then 1 0 3 2, then 2 1 0 3, and after the fourth 3 2 1 0 again, now with every byte marked
    // valid.
    for (int32_t keyword = 0; keyword < 4; ++keyword)
        Store(keyword);
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {3 | kV, 2 | kV, 1 | kV, 0 | kV}));
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(Entry().slots[slot].key, CacheTestKeywords(slot));

    // Slot 0 stands at the back, so it is reused: its capture is released, its key replaced, and
    // its byte moves to the front.
    Store(4);
    EXPECT_EQ(m_Destroyed, 1) << "the evicted capture is released";
    EXPECT_EQ(Entry().slots[0].key, CacheTestKeywords(4));
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {0 | kV, 3 | kV, 2 | kV, 1 | kV}));
}

TEST_F(MaterialPassStateCache, AHitMovesItsOrderByteToTheFront)
{
    for (int32_t keyword = 0; keyword < 4; ++keyword)
        Store(keyword);
    // Order (3, 2, 1, 0): the hit at position 2 is slot 1.
    EXPECT_EQ(MaterialSharedState::FindCapturedSlot(Entry(), CacheTestKeywords(1)), 1);
    // Slot 1 goes to the front, the bytes before it move back by one, and slot 0 behind it stays
    // where it was.
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {1 | kV, 3 | kV, 2 | kV, 0 | kV}));
    EXPECT_EQ(MaterialSharedState::FindCapturedSlot(Entry(), CacheTestKeywords(1)), 1);
    // A hit on the slot already in front leaves the order alone.
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {1 | kV, 3 | kV, 2 | kV, 0 | kV}));
    EXPECT_EQ(MaterialSharedState::FindCapturedSlot(Entry(), CacheTestKeywords(9)), -1);
}

TEST_F(MaterialPassStateCache, ClearingReleasesEveryCaptureOnceAndEmptiesTheLists)
{
    Store(0);
    Store(1);
    CapturedPassState* kept = Entry().slots[0].state;
    // A second reference, so clearing the cache drops the count of this capture to 1 while the
    // other capture goes to 0.
    kept->AddRef();
    m_State->ClearStateCache();
    EXPECT_EQ(m_Destroyed, 1) << "the capture still referenced elsewhere lives on";
    EXPECT_EQ(m_State->GetPassCacheCount(), 0);
    kept->Release();
    EXPECT_EQ(m_Destroyed, 2);
    // With the lists empty there is nothing left to release; a pointer still kept would raise the
    // counter again here.
    m_State->ClearStateCache();
    EXPECT_EQ(m_Destroyed, 2);
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {3, 2, 1, 0})) << "a later entry starts empty";
}

TEST_F(MaterialPassStateCache, DestroyingTheStateReleasesItsCaptures)
{
    Store(0);
    m_State->Release();
    // TearDown releases m_State, so the state destroyed above has to be replaced.
    m_State = MaterialSharedState::Create();
    EXPECT_EQ(m_Destroyed, 1);
}

TEST_F(MaterialPassStateCache, ACountedReleaseDropsItsReferencesAndDestroysOnlyAtTheLast)
{
    Store(0);
    // The count goes from 1 to 5. Releasing 0 leaves it at 5, releasing 3 leaves 2, and releasing
    // 2 brings it to 0, which destroys the state and its capture.
    m_State->AddRef(4);
    m_State->Release(0);
    EXPECT_EQ(m_State->GetRefCount(), 5);
    m_State->Release(3);
    EXPECT_EQ(m_State->GetRefCount(), 2);
    EXPECT_EQ(m_Destroyed, 0) << "references are left";
    m_State->Release(2);
    EXPECT_EQ(m_Destroyed, 1) << "the last two went at once";
    // The old state is gone, and TearDown needs one to release.
    m_State = MaterialSharedState::Create();
}

TEST_F(MaterialPassStateCache, TagOverridesStaySortedWithOnePairPerTag)
{
    m_State->SetTagOverride(30, 3);
    m_State->SetTagOverride(10, 1);
    m_State->SetTagOverride(20, 2);
    // Tag 10 is set a second time: its value changes from 1 to 4 and no second pair appears.
    m_State->SetTagOverride(10, 4);
    // Reads the state's list afresh on each call, so one helper serves before and after the
    // changes.
    const auto pairs = [this] {
        std::vector<std::pair<int32_t, int32_t>> list;
        for (const MaterialTagOverride& entry : m_State->GetTagOverrides())
            list.emplace_back(entry.tag, entry.value);
        return list;
    };
    EXPECT_EQ(pairs(), (std::vector<std::pair<int32_t, int32_t>> {{10, 4}, {20, 2}, {30, 3}}));
    // Value 0 removes the pair; for tag 40, which has none, it must not create one.
    m_State->SetTagOverride(20, 0);
    m_State->SetTagOverride(40, 0);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int32_t, int32_t>> {{10, 4}, {30, 3}}));
    // The stored form keeps a pair even with value 0, still in its sorted place between 10 and 30,
    // where SetTagOverride would have removed it.
    m_State->SetStoredTagOverride(25, 0);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int32_t, int32_t>> {{10, 4}, {25, 0}, {30, 3}}));
    EXPECT_EQ(m_State->GetTagOverride(25), 0) << "a stored empty value is no override";
    EXPECT_EQ(m_State->GetTagOverride(30), 3);
}

TEST_F(MaterialPassStateCache, DisabledPassesAreKeptOnceAndRemovedEverywhere)
{
    m_State->DisablePass(5);
    m_State->DisablePass(6);
    m_State->DisablePass(5);
    EXPECT_EQ(m_State->GetDisabledPasses().size(), 2u);
    // Unlike DisablePass, setting the whole list takes it as it comes, so tag 7 is stored twice.
    dynamic_array<int32_t> stored;
    for (int32_t tag : {7, 8, 7})
        stored.push_back(tag);
    m_State->SetDisabledPasses(stored);
    // Has to remove both entries of 7. Stopping at the first would leave the pass disabled.
    m_State->EnablePass(7);
    ASSERT_EQ(m_State->GetDisabledPasses().size(), 1u);
    EXPECT_EQ(m_State->GetDisabledPasses()[0], 8);
    EXPECT_FALSE(m_State->IsPassDisabled(7));
}

TEST_F(MaterialPassStateCache, ACopyTakesEverythingButTheCache)
{
    // Something has to be in the cache, or the copy's empty cache would prove nothing.
    Store(0);
    m_State->SetOwner(42);
    m_State->SetRenderStateKey(7);
    m_State->SetShadowCasterKey(8);
    m_State->SetFlag(kMaterialStateKeysStale, true);
    m_State->GetKeywordBits().Enable(12);
    m_State->GetSheet().SetFloat(PropertyNameToId("_MaterialCopyValue"), 2.0f);
    m_State->DisablePass(3);
    m_State->SetTagOverride(4, 5);
    // The copy starts with one reference of its own, whatever the original's count. It is released
    // at the end of the test, while TearDown takes care of the original.
    MaterialSharedState* copy = MaterialSharedState::CreateCopy(*m_State);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetOwner(), 42);
    EXPECT_EQ(copy->GetRenderStateKey(), 7u);
    EXPECT_EQ(copy->GetShadowCasterKey(), 8u);
    EXPECT_EQ(copy->GetFlags(), m_State->GetFlags());
    EXPECT_TRUE(copy->GetKeywordBits().IsEnabled(12));
    // Index 0, because the float set above is the only one in the sheet.
    EXPECT_EQ(copy->GetSheet().Find(kShaderParamFloat, PropertyNameToId("_MaterialCopyValue")), 0);
    EXPECT_TRUE(copy->IsPassDisabled(3));
    EXPECT_EQ(copy->GetTagOverride(4), 5);
    EXPECT_EQ(copy->GetPassCacheCount(), 0);
    EXPECT_EQ(copy->GetMemoryLabel(), kMemMaterial);
    copy->Release();
}

// The cache over a real pass on the recording device, which cannot capture.
class MaterialPassApplication : public MaterialTestBase
{
};

TEST_F(MaterialPassApplication, WithoutCaptureEachApplicationReachesTheDeviceAndNoSlotIsFilled)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&shader);
    ShaderPass* pass = shader.GetParsedForm()->GetActiveSubShader().GetPass(0);
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    // The device's count so far. The test looks at the difference, so calls made while loading do
    // not matter.
    const int32_t before = SetPassCalls();
    MaterialSharedState& state = *material.GetSharedState();
    const uint32_t first = state.ApplyPass(context, &shader, pass, 0, true);
    const uint32_t second = state.ApplyPass(context, &shader, pass, 0, true);
    EXPECT_EQ(SetPassCalls(), before + 2);
    EXPECT_EQ(first, second);
    // The entry for the pass is made by the lookup even though nothing could be captured for it.
    // Its slots and its order stay as new, so the second application misses as the first did.
    ASSERT_EQ(state.GetPassCacheCount(), 1);
    EXPECT_EQ(state.GetCachedPass(0), pass);
    for (const PassStateCacheSlot& slot : state.GetPassCacheEntry(0).slots)
        EXPECT_EQ(slot.state, nullptr);
    EXPECT_EQ(CacheOrder(state.GetPassCacheEntry(0)), (std::vector<uint8_t> {3, 2, 1, 0}));
}

TEST_F(MaterialPassApplication, AStoredCaptureIsReplayedInsteadOfApplyingOnlyWhenTheCacheMayBeUsed)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&shader);
    ShaderPass* pass = shader.GetParsedForm()->GetActiveSubShader().GetPass(0);
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    MaterialSharedState& state = *material.GetSharedState();
    ShaderProgram* programs[kPassStateCacheOutputCount] = {};
    // A real application, for its result and its programs; these are what a later hit has to give
    // back without applying.
    const uint32_t applied = state.ApplyPass(context, &shader, pass, 0, true, nullptr, programs);
    ASSERT_NE(programs[kShaderStateVertexSlot], nullptr);
    int32_t replays = 0;
    int32_t destroyed = 0;
    // Stored by hand, since this device captures nothing. The key is the context's own keyword
    // set, the one the next ApplyPass with this context looks for.
    MaterialSharedState::StoreCapturedState(state.FindPassCacheEntry(pass),
        CountingCapturedPassState::Make(replays, destroyed), context.GetKeywords(), programs);

    const int32_t before = SetPassCalls();
    ShaderProgram* replayed[kPassStateCacheOutputCount] = {};
    // The hit returns the same mask and fills in the programs from the slot, while the device sees
    // no new call.
    EXPECT_EQ(state.ApplyPass(context, &shader, pass, 0, true, nullptr, replayed), applied);
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(SetPassCalls(), before);
    EXPECT_EQ(replayed[kShaderStateVertexSlot], programs[kShaderStateVertexSlot]);

    // The matching capture is still there, so only the flag explains why the pass is applied
    // again.
    state.ApplyPass(context, &shader, pass, 0, false);
    EXPECT_EQ(replays, 1) << "the cache was not allowed";
    EXPECT_EQ(SetPassCalls(), before + 1);
    GlobalShaderState other(GlobalShaderState::WorkingCopy {});
    other.GetKeywords().Enable(1);
    state.ApplyPass(other, &shader, pass, 0, true);
    EXPECT_EQ(replays, 1) << "another keyword set misses";
    EXPECT_EQ(SetPassCalls(), before + 2);
    // Cleared while the two counters are still in scope. The capture writes to one of them when it
    // is destroyed, and the material, with its cache, lives on after this function returns.
    state.ClearStateCache();
    EXPECT_EQ(destroyed, 1);
}
}

namespace
{
// Render threads let go of the states they were handed while the main thread keeps writing the
// material: each write copies a held state, and whichever thread drops the last reference frees it.
class MaterialSharedStateConcurrency : public MaterialTestBase
{
};

TEST_F(MaterialSharedStateConcurrency, HoldersReleasingOnOtherThreadsFreeEveryStateOnce)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&shader);
    const int32_t srcBlend = PropertyNameToId("_SrcBlend");
    constexpr int32_t kRounds = 2000;
    constexpr int32_t kThreads = 3;
    // One hand-over place per thread. A pointer in it carries one reference, which belongs to
    // whoever exchanges the pointer out.
    std::vector<std::atomic<MaterialSharedState*>> handed(kThreads);
    for (auto& slot : handed)
        slot.store(nullptr);
    std::atomic<bool> done {false};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&handed, &done, t] {
            // A thread goes on after the end is announced until its place is empty, so the last
            // state handed to it is released too.
            while (!done.load(std::memory_order_acquire) || handed[size_t(t)].load() != nullptr)
            {
                // Both sides take the pointer with exchange, so only one of them can get it:
                // either this thread releases the state, or the main thread does when it puts the
                // next one in.
                if (MaterialSharedState* state = handed[size_t(t)].exchange(nullptr))
                {
                    EXPECT_GE(state->GetSheet().GetCount(), 1);
                    state->Release();
                }
            }
        });
    }
    for (int32_t round = 0; round < kRounds; ++round)
    {
        for (auto& slot : handed)
        {
            // A reference for this thread's place. If the thread has not yet taken the state from
            // the round before, that one comes back here and is released at once.
            MaterialSharedState* state = material.AcquireSharedData();
            if (MaterialSharedState* previous = slot.exchange(state))
                previous->Release();
        }
        // The sheet is written directly below, past the setters and the copy they make. Without
        // this step the write would go into a state the threads may be reading.
        material.UnshareSharedData();
        material.GetSharedState()->GetSheet().SetFloat(srcBlend, float(round));
    }
    // Written after the last hand-over, so a thread that sees it and finds its place empty has
    // nothing more to wait for.
    done.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();
    // All threads have ended, so only the material's own reference may be left; any more would be
    // a release that was missed.
    EXPECT_EQ(material.GetSharedState()->GetRefCount(), 1);
    // The rounds count from 0, so the last value written is 1999.
    EXPECT_FLOAT_EQ(material.GetSharedState()->GetSheet().GetFloatAt(
                        material.GetSharedState()->GetSheet().Find(kShaderParamFloat, srcBlend)),
        float(kRounds - 1));
}
}

namespace
{
// The cache over a real pass on the threaded client device, which records a missed application
// as a block and replays the block on a hit. The client is the test thread's device from before
// the shader loads (its device states and programs are the client's) until the material and the
// shader are gone; its worker replays onto a second tracing device, whose trace shows what
// reached the executing side.
class MaterialPassStateCacheConcurrency : public MaterialTestBase
{
protected:
    // The order matters: the client has to be the device before the shader loads. The shader and
    // the material are kept as pointers because TearDown destroys them itself.
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        m_Client = std::make_unique<ClientOverTracingDevice>(kRecordingGfxDeviceThreadedFlag);
        m_Shader = &LoadShader(kShaderFixturePass);
        m_Material = &MakeMaterial(m_Shader);
        m_Pass = m_Shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the material, then its shader, then the client both were made on,
        // all before the base class's teardown.
        DestroyMaterial(*m_Material);
        // Taken off the inherited list first, so the base class is not left with a pointer to the
        // destroyed shader.
        std::erase(m_Shaders, m_Shader);
        DestroyObjectInstance(m_Shader);
        m_Client.reset();
        MaterialTestBase::TearDown();
    }

    // Applies the pass with keyword `keyword` (or none when -1) as the only global keyword;
    // true when the application missed the cache and stored a new recording (a hit replays and
    // leaves every slot as it was; the recording of a miss is made before an evicted one is let go,
    // so it never takes the evicted one's address).
    bool Apply(int32_t keyword, bool useCache = true)
    {
        m_Context.GetKeywords() = keyword >= 0 ? CacheTestKeywords(keyword) : ShaderKeywordBits {};
        // A copy on purpose: ApplyPass changes the entry in place, and a reference would compare
        // the entry with itself and never show a miss.
        const PassStateCacheEntry before = Entry();
        ShaderProgram* programs[kPassStateCacheOutputCount] = {};
        const uint32_t result =
            m_Material->GetSharedState()->ApplyPass(m_Context, m_Shader, m_Pass, 0, useCache, nullptr, programs);
        // Checked for hits and misses alike, so a replay has to give back a usable mask and vertex
        // program as well.
        EXPECT_NE(result, kShaderStateNoProgramMask);
        EXPECT_NE(programs[kShaderStateVertexSlot], nullptr);
        const PassStateCacheEntry& after = Entry();
        for (int32_t slot = 0; slot < kPassStateCacheSlotCount; ++slot)
        {
            if (after.slots[slot].state != before.slots[slot].state)
                return true;
        }
        return false;
    }
    // A reference into the state's cache. Clearing the cache ends the entry, so the tests ask for
    // it again each time.
    const PassStateCacheEntry& Entry() { return m_Material->GetSharedState()->FindPassCacheEntry(m_Pass); }
    MaterialSharedState& State() { return *m_Material->GetSharedState(); }

    std::unique_ptr<ClientOverTracingDevice> m_Client;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    ShaderPass* m_Pass = nullptr;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
};

TEST_F(MaterialPassStateCacheConcurrency, MissesFillTheSlotsInOrderAndHitsReplayWithoutApplying)
{
    for (int32_t keyword = 0; keyword < 4; ++keyword)
        EXPECT_TRUE(Apply(keyword)) << keyword;
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {3 | kV, 2 | kV, 1 | kV, 0 | kV}));
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // The keys are checked against the slot numbers because the four sets have to go in from
        // slot 0 upwards.
        EXPECT_EQ(Entry().slots[slot].key, CacheTestKeywords(slot));
        EXPECT_NE(Entry().slots[slot].state, nullptr);
    }

    // Order (3, 2, 1, 0): position 2 holds slot 1.
    EXPECT_FALSE(Apply(1)) << "a hit replays";
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {1 | kV, 3 | kV, 2 | kV, 0 | kV}));
    EXPECT_FALSE(Apply(1));

    // The least recently used slot, 0, takes the fifth keyword set.
    EXPECT_TRUE(Apply(4));
    EXPECT_EQ(Entry().slots[0].key, CacheTestKeywords(4));
    // Before this the order was 1, 3, 2, 0; slot 0 came from the back to the front and the others
    // kept their order.
    EXPECT_EQ(CacheOrder(Entry()), (std::vector<uint8_t> {0 | kV, 1 | kV, 3 | kV, 2 | kV}));
    // This miss takes slot 2, now at the back, and with it the recording of keyword 2.
    EXPECT_TRUE(Apply(0)) << "the evicted keyword set misses again";

    const std::vector<uint8_t> order = CacheOrder(Entry());
    // Keyword 2 has just been evicted, so with the cache allowed this would be a miss and would
    // store a recording. The unchanged slots and order show that the cache was passed by.
    EXPECT_FALSE(Apply(2, false)) << "the cache was not allowed: nothing is recorded";
    EXPECT_EQ(CacheOrder(Entry()), order);
}

TEST_F(MaterialPassStateCacheConcurrency, ClearingMakesTheNextApplicationAMissAndReleasesEveryRecordingOnce)
{
    EXPECT_TRUE(Apply(0));
    EXPECT_TRUE(Apply(1));
    EXPECT_FALSE(Apply(0));
    // Keyword 0 was stored first, so its recording is in slot 0, and the hit just before has not
    // moved it: only order bytes move, not slots.
    CapturedPassState* kept = Entry().slots[0].state;
    kept->AddRef();

    State().ClearStateCache();
    EXPECT_EQ(State().GetPassCacheCount(), 0);
    EXPECT_EQ(kept->GetRefCount(), 1) << "released by the cache once, alive while referenced";
    kept->Release();
    // Both keyword sets hit or were stored before the clearing, so a miss now shows that no
    // recording was left to be found.
    EXPECT_TRUE(Apply(0));
    EXPECT_TRUE(Apply(1));
}

// What the executing device receives is the same whether the applications were replayed from the
// cache or applied each time.
TEST_F(MaterialPassStateCacheConcurrency, ReplayedApplicationsReachTheDeviceAsAppliedOnesDo)
{
    // With four slots, 0, 1, -1 and 2 miss and fill them, with a hit on 0 between. After the hits
    // on 1 and 0, set 3 evicts -1 and 4 evicts 2. Then 0 hits, and the last -1 misses and evicts
    // 1: seven misses and four hits.
    const std::vector<int32_t> sequence {0, 1, 0, -1, 2, 1, 0, 3, 4, 0, -1};
    std::string traces[2];
    for (int32_t useCache = 1; useCache >= 0; --useCache)
    {
        // Each run starts with an empty cache, so the misses can be counted from zero.
        State().ClearStateCache();
        // Waits for the worker before the trace is cleared; commands still on their way would
        // otherwise land in the new trace.
        m_Client->Client().FinishRendering();
        m_Client->Trace().Clear();
        int32_t misses = 0;
        for (int32_t keyword : sequence)
            misses += Apply(keyword, useCache != 0) ? 1 : 0;
        // The six keyword sets miss once each, and -1 again after 3 evicted it.
        EXPECT_EQ(misses, useCache != 0 ? 7 : 0);
        // The worker has to be done with the whole sequence before its trace is read.
        m_Client->Client().FinishRendering();
        traces[useCache] = m_Client->Trace().Format();
    }
    // Makes sure that something was recorded at all, as two empty traces would be equal too.
    EXPECT_NE(traces[0].find("SetBlendState"), std::string::npos) << traces[0];
    EXPECT_EQ(traces[1], traces[0]);
}

TEST_F(MaterialPassStateCacheConcurrency, MaterialKeywordsJoinTheKeyAndTheContextKeepsItsOwn)
{
    // Set on the material's state, not in the context, so the lookup has to join the two sets
    // itself.
    State().GetKeywordBits().Enable(7);
    m_Context.GetKeywords() = CacheTestKeywords(2);
    State().ApplyPassWithMaterialKeywords(m_Context, m_Shader, m_Pass, 0, true);
    EXPECT_EQ(m_Context.GetKeywords(), CacheTestKeywords(2));
    ShaderKeywordBits both = CacheTestKeywords(2);
    both.Enable(7);
    // The first recording goes to slot 0, under a key with both the context's keyword 2 and the
    // material's 7.
    EXPECT_EQ(Entry().slots[0].key, both);
}
} // namespace
