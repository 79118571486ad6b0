// Scene loading's calls to its neighbours (the GI runtime's load hooks, audio, activation,
// lighting merge, timings) in their order, on levels that carry the real lightmap settings of
// class 157: the player's runner links no rendering, so these run in the rendering runner.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

namespace
{
// What the neighbours heard, in order; the preload thread's calls land here too.
std::mutex g_NeighboursLock;
// Filled through NeighboursHear under the lock, since two threads append during a load. The tests
// look at a copy taken by Heard and never at the vector itself while a load may be running.
std::vector<std::string> g_NeighboursHeard;
// Taken in SetUp from the thread that runs the test. NeighboursThread calls every other thread
// "preload", so a call from a third thread would carry that name as well.
std::thread::id g_NeighboursMainThread;
// The answer NeighboursGIIsReady gives. SetUp puts it back to true, so a test that holds a scene
// back cannot stall the next one.
bool g_NeighboursGIReady = true;
bool g_NeighboursRealtimeLightmaps = true;
// An instance ID and not a pointer: the audio hook can then ask whether the object still exists
// without touching memory that may have been freed. It stays 0 until a test picks an object.
int32_t g_NeighboursWatchedID = 0;

void NeighboursHear(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_NeighboursLock);
    g_NeighboursHeard.push_back(text);
}

std::string NeighboursThread()
{
    return std::this_thread::get_id() == g_NeighboursMainThread ? "main" : "preload";
}

bool NeighboursGIExists()
{
    return true;
}
void NeighboursGILoadBegins()
{
    NeighboursHear("gi load begins on " + NeighboursThread());
}
void NeighboursGILoadedData(int32_t)
{
    NeighboursHear("gi loaded data on " + NeighboursThread());
}
void NeighboursGILoadedDataFinished(int32_t)
{
    NeighboursHear("gi loaded data finished");
}
// The text takes the class name from the object handed in, so a line such as "gi ready?
// LightmapSettings mode 0" also proves that the level's own settings object arrived here and not
// some other object.
bool NeighboursGIIsReady(int32_t, int32_t, Object& lightmapSettings, int32_t loadMode)
{
    NeighboursHear(std::string("gi ready? ") + lightmapSettings.GetTypeRecord()->className + " mode " +
        std::to_string(loadMode));
    return g_NeighboursGIReady;
}
bool NeighboursRealtimeLightmaps()
{
    return g_NeighboursRealtimeLightmaps;
}
void NeighboursMergeLighting(int32_t, ApplyLoadedStateQueue&, int32_t loadMode)
{
    NeighboursHear("merge lighting mode " + std::to_string(loadMode));
}
// The lookup runs at the moment of the call, so the line records whether the previous scene's
// object was still registered just then. That pins the audio call before the destruction of the
// old scene.
void NeighboursAudioSceneChanging()
{
    NeighboursHear(FindRegisteredObject(g_NeighboursWatchedID) != nullptr ? "audio: previous scene alive"
                                                                            : "audio: previous scene gone");
}
void NeighboursHeardActivation(int64_t, ApplyLoadedStateQueue&, int32_t loadMode)
{
    NeighboursHear("activation mode " + std::to_string(loadMode));
}
void NeighboursHeardActivated(int64_t, ApplyLoadedStateQueue&, int32_t loadMode)
{
    NeighboursHear("activated mode " + std::to_string(loadMode));
}
void NeighboursHeardLevelLoaded()
{
    NeighboursHear("level loaded");
}
void NeighboursHeardActivationEnd()
{
    NeighboursHear("activation ended");
}
void NeighboursHeardTimings(float, float, float, float, int32_t buildIndex)
{
    NeighboursHear("timings of build index " + std::to_string(buildIndex));
}

// Swaps in a service table whose hooks write to the shared record, and registers callbacks that
// write to the same record. One list then shows the order across hooks, callbacks and the timing
// listener. Hooks that SetUp does not assign keep the defaults of SceneLoadingServices.
class SceneLoadNeighboursTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        g_NeighboursHeard.clear();
        g_NeighboursMainThread = std::this_thread::get_id();
        g_NeighboursGIReady = true;
        g_NeighboursRealtimeLightmaps = true;
        g_NeighboursWatchedID = 0;
        m_Services.m_GIRuntimeExists = &NeighboursGIExists;
        m_Services.m_GILoadBegins = &NeighboursGILoadBegins;
        m_Services.m_GILoadedData = &NeighboursGILoadedData;
        m_Services.m_GILoadedDataFinished = &NeighboursGILoadedDataFinished;
        m_Services.m_GIIsReadyForScene = &NeighboursGIIsReady;
        m_Services.m_RealtimeLightmapsEnabled = &NeighboursRealtimeLightmaps;
        m_Services.m_MergeSceneLighting = &NeighboursMergeLighting;
        m_Services.m_AudioSceneChanging = &NeighboursAudioSceneChanging;
        // Read before the next line replaces it; afterwards the getter would no longer give the
        // table that TearDown has to put back.
        m_PreviousServices = GetSceneLoadingServices();
        SetSceneLoadingServices(&m_Services);
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.sceneActivation.Register(&NeighboursHeardActivation);
        callbacks.sceneActivated.Register(&NeighboursHeardActivated);
        callbacks.levelLoaded.Register(&NeighboursHeardLevelLoaded);
        callbacks.afterSceneActivation.Register(&NeighboursHeardActivationEnd);
        // The timing listeners are a plain array of slots, not a registry: this takes slot 0, and
        // TearDown must write null there by hand.
        GetSceneLoadTimingListeners()[0] = &NeighboursHeardTimings;
    }

    void TearDown() override
    {
        GetSceneLoadTimingListeners()[0] = nullptr;
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.sceneActivation.Unregister(&NeighboursHeardActivation);
        callbacks.sceneActivated.Unregister(&NeighboursHeardActivated);
        callbacks.levelLoaded.Unregister(&NeighboursHeardLevelLoaded);
        callbacks.afterSceneActivation.Unregister(&NeighboursHeardActivationEnd);
        // The table installed by SetUp is a member of this fixture and ends with it, so the
        // earlier one has to be back before the fixture is destroyed.
        SetSceneLoadingServices(m_PreviousServices);
        SceneFixture::TearDown();
    }

    // Returns a copy made under the lock, so a comparison works on a list that the preload thread
    // can no longer change.
    std::vector<std::string> Heard()
    {
        std::lock_guard<std::mutex> lock(g_NeighboursLock);
        return g_NeighboursHeard;
    }

    void ClearHeard()
    {
        std::lock_guard<std::mutex> lock(g_NeighboursLock);
        g_NeighboursHeard.clear();
    }

    SceneLoadingServices m_Services;
    /// The rendering start-up's, given back after the test.
    const SceneLoadingServices* m_PreviousServices = nullptr;
};

// The preload thread reads while the main thread runs frames.
using SceneLoadNeighboursConcurrency = SceneLoadNeighboursTest;
} // namespace

// Replaces one scene with another and expects the whole list, so a missing, extra or swapped call
// fails the test. The mode passed to the hooks is 0 for a single load, and the build index 7 given
// to LoadScene comes back in the last line.
TEST_F(SceneLoadNeighboursTest, ASingleLoadCallsEachNeighbourAtItsPlace)
{
    const core::string first = WriteLevel("first", {{"First", -1, false}}, {});
    const core::string second = WriteLevel("second", {{"Second", -1, false}},
        {LightmapSettings::GetClassTypeRecord()});
    LoadScene(core::string("Assets/First.quelt"), first, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // Has to be looked up between the two loads: the second one removes this object, and its ID is
    // what tells the audio hook whether that has happened yet.
    g_NeighboursWatchedID = FindGameObject("First")->GetInstanceID();
    // Drops what loading the first scene reported, so the expected list starts with the second
    // load.
    ClearHeard();

    LoadScene(core::string("Assets/Second.quelt"), second, core::string(), GUID(), 7, kSceneLoadSingle);
    EXPECT_EQ(Heard(), (std::vector<std::string>{
                           "gi load begins on preload",
                           "gi loaded data on preload",
                           "gi loaded data finished",
                           "gi ready? LightmapSettings mode 0",
                           "audio: previous scene alive",
                           "activation mode 0",
                           "activated mode 0",
                           "level loaded",
                           "activation ended",
                           "merge lighting mode 0",
                           "timings of build index 7",
                       }));
}

TEST_F(SceneLoadNeighboursTest, AnAdditiveLoadNeitherDestroysNorAnnouncesALevelLoad)
{
    const core::string level = WriteLevel("level", {{"Added", -1, false}}, {});
    // Two things differ from the single load: realtime lightmaps are off and the level stores no
    // lightmap settings. The two "gi loaded data" lines and the readiness question are all absent
    // here, while "gi load begins" is still heard.
    g_NeighboursRealtimeLightmaps = false;
    LoadScene(core::string("Assets/Added.quelt"), level, core::string(), GUID(), 2, kSceneLoadAdditive);
    // Without its lightmap settings in the level the GI runtime is not asked.
    EXPECT_EQ(Heard(), (std::vector<std::string>{
                           "gi load begins on preload",
                           "activation mode 1",
                           "activated mode 1",
                           "merge lighting mode 1",
                           "timings of build index 2",
                       }));
}

// Shows that a finished read is not enough: the scene stays in its loading state for as long as
// the GI hook answers false, and completes once the answer changes.
TEST_F(SceneLoadNeighboursConcurrency, AGIRuntimeThatIsNotReadyHoldsTheSceneBack)
{
    const core::string level = WriteLevel("lit", {{"Lit", -1, false}}, {LightmapSettings::GetClassTypeRecord()});
    g_NeighboursGIReady = false;
    SceneRecord* scene = nullptr;
    SceneLoadOperation* operation =
        LoadSceneAsync(core::string("Assets/Lit.quelt"), level, core::string(), GUID(), 0, kSceneLoadAdditive, false, &scene);
    ASSERT_NE(operation, nullptr);
    // The main thread has to keep pumping UpdatePreloading while it waits. Reaching the performed
    // state means the remaining wait is for integration, which is what the checks below are about.
    ASSERT_TRUE(PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return operation->GetState() == kPreloadOperationPerformed;
    }));
    // Ten further frames give the operation ample chance to finish, so the two checks after them
    // show a real hold and not just a frame that came too early.
    for (int frame = 0; frame < 10; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(scene->GetLoadingState(), kSceneLoading);
    // Nothing but the hook's answer changes, so completion from here shows that readiness is asked
    // again and a first refusal is not final.
    g_NeighboursGIReady = true;
    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_TRUE(scene->IsLoaded());
    operation->Release();
}
