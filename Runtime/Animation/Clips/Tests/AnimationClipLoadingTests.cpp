#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int32_t kClipCount = 24;

// Which clips the modified hook heard, and whether it heard any of them off the main thread.
std::mutex g_HookMutex;
std::vector<std::string> g_HookHeard;
std::thread::id g_MainThread;
std::atomic<bool> g_HookOffMainThread{false};

void RecordLoadHook(AnimationClip* clip, AnimationClipStateNode&)
{
    if (std::this_thread::get_id() != g_MainThread)
        g_HookOffMainThread.store(true);
    std::lock_guard<std::mutex> lock(g_HookMutex);
    g_HookHeard.push_back(clip != nullptr ? clip->GetName() : "");
}

// Clips read by the stored-object manager on a loading thread while the main thread asks for
// them, each becoming visible (its loaded state applied) on the main thread; a suite of its own,
// which the thread-sanitizer run picks up by name.
class AnimationClipLoadingConcurrency : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        SetUpObjectModelForTest().Build();
        g_MainThread = std::this_thread::get_id();
        g_HookHeard.clear();
        g_HookOffMainThread.store(false);
        AnimationClip::SetModifiedHook(&RecordLoadHook);
    }
    void TearDown() override
    {
        AnimationClip::SetModifiedHook(nullptr);
        m_Manager->IntegrateAllPending();
        DestroyObjectsOfType(AnimationClip::GetClassTypeRecord());
        TearDownObjectModelForTest();
        StoredObjectScratchTest::TearDown();
    }

    /// A file of clips "Clip1" .. "ClipN" at local IDs 1 .. N, clip i with one float curve on a
    /// Transform whose last key is at time i and one event.
    core::string WriteClips()
    {
        SerializedFileFixture fixture;
        for (int32_t i = 1; i <= kClipCount; ++i)
        {
            auto* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
            clip->SetName(("Clip" + std::to_string(i)).c_str());
            clip->SetLegacy(true);
            FloatCurve curve;
            curve.path = "Root/Hips";
            curve.attribute = "m_LocalPosition.x";
            curve.classID = Transform::GetClassTypeRecord();
            curve.curve.m_Curve.push_back(Keyframe<float>(0.0f, 0.0f));
            curve.curve.m_Curve.push_back(Keyframe<float>(float(i), float(i) * 2.0f));
            clip->GetFloatCurves().push_back(curve);
            AnimationEvent event;
            event.time = 0.5f;
            event.functionName = "Step";
            event.intParameter = i;
            clip->AddEvent(event);
            fixture.AddObject(*clip, i);
            DestroyObjectInstance(clip);
        }
        return core::string(WriteScratchFile("clips", WriteSerializedFile(fixture)).c_str());
    }
};

TEST_F(AnimationClipLoadingConcurrency, ClipsReadOnTheLoadingThreadBecomeVisibleOnTheMainThread)
{
    const core::string path = WriteClips();
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= kClipCount; ++i)
        ids.push_back(m_Manager->GetInstanceIDForPathAndLocalID(path, i));
    g_HookHeard.clear();
    StoredObjectManager* manager = m_Manager;

    std::atomic<bool> started{false};
    std::thread loader([&] {
        manager->Lock();
        started.store(true);
        StoredObjectLoadProgress progress;
        manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
        manager->Unlock();
    });
    while (!started.load())
        std::this_thread::yield();
    // From the back: some clips are not read yet when asked for, some are read but not handed over.
    std::vector<Object*> found(kClipCount, nullptr);
    for (int32_t k = kClipCount - 1; k >= 0; --k)
        found[size_t(k)] = DereferencePPtr(ids[size_t(k)]);
    loader.join();
    m_Manager->IntegrateAllPending();

    for (int32_t k = 0; k < kClipCount; ++k)
    {
        SCOPED_TRACE(k);
        ASSERT_NE(found[size_t(k)], nullptr);
        ASSERT_TRUE(found[size_t(k)]->IsDerivedFrom(*AnimationClip::GetClassTypeRecord()));
        AnimationClip& clip = *static_cast<AnimationClip*>(found[size_t(k)]);
        EXPECT_EQ(FindRegisteredObject(ids[size_t(k)]), &clip);
        EXPECT_EQ(std::string(clip.GetName()), "Clip" + std::to_string(k + 1));
        ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
        EXPECT_EQ(clip.GetFloatCurves()[0].classID, Transform::GetClassTypeRecord());
        EXPECT_EQ(clip.GetLength(), float(k + 1));
        ASSERT_EQ(clip.GetEvents().size(), 1u);
        EXPECT_EQ(clip.GetEvents()[0].intParameter, k + 1);
    }
    // Every clip's loaded state was applied once, on the main thread.
    EXPECT_FALSE(g_HookOffMainThread.load());
    std::lock_guard<std::mutex> lock(g_HookMutex);
    EXPECT_EQ(g_HookHeard.size(), size_t(kClipCount));
}
} // namespace
