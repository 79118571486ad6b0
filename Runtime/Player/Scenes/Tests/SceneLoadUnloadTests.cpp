// Scene loads against the real unloading of unused assets: the scene events and the unload's
// report lines in the order they come, and what a single load's unload takes of the previous
// scene's shared assets.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/SceneScriptingServices.h"
#include "Runtime/Player/Scenes/Tests/SceneTestClasses.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Player/Unloading/AssetReferenceHandle.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
class SceneLoadUnloadTest;
SceneLoadUnloadTest* g_SceneLoadUnloadCurrent = nullptr;

// The whole report of one unload: a blank line, the count line, the timing line, a blank line.
const std::regex kSceneLoadUnloadReport(
    "\nUnloading [0-9]+ unused Assets to reduce memory usage\\. Loaded Objects now: [0-9]+\\.\n"
    "Total: [0-9]+\\.[0-9]{6} ms \\(FindLiveObjects: [0-9]+\\.[0-9]{6} ms CreateObjectMapping: [0-9]+\\.[0-9]{6} ms "
    "MarkObjects: [0-9]+\\.[0-9]{6} ms  DeleteObjects: [0-9]+\\.[0-9]{6} ms\\)\n\n");

std::string SceneLoadUnloadHandle(const SceneRecord* scene)
{
    return std::to_string(scene->GetHandle());
}

class SceneLoadUnloadTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        InstallUnloadUnusedAssets();
        // What earlier tests of the runner left alive is not this test's to unload.
        m_Earlier.clear();
        GetInstanceIDMap()->ForEach([this](int32_t id, Object* object) {
            if (object != nullptr)
                m_Earlier.push_back(id);
        });
        GetCallbackRegistry().unloadUnusedAssets.Register(&SceneLoadUnloadTest::KeepEarlierObjects, this);
        g_SceneLoadUnloadCurrent = this;
        m_Scripting.m_SceneLoaded = [](int32_t handle, int32_t mode) {
            g_SceneLoadUnloadCurrent->Note("loaded " + std::to_string(handle) + " " + std::to_string(mode));
        };
        m_Scripting.m_SceneUnloaded = [](int32_t handle) {
            g_SceneLoadUnloadCurrent->Note("unloaded " + std::to_string(handle));
        };
        m_Scripting.m_ActiveSceneChanged = [](int32_t previous, int32_t scene) {
            g_SceneLoadUnloadCurrent->Note("active " + std::to_string(previous) + " " + std::to_string(scene));
        };
        SetSceneScriptingServices(&m_Scripting);
        m_Console.emplace();
    }

    void TearDown() override
    {
        m_Console.reset();
        SetSceneScriptingServices(nullptr);
        GetCallbackRegistry().unloadUnusedAssets.Unregister(&SceneLoadUnloadTest::KeepEarlierObjects, this);
        g_SceneLoadUnloadCurrent = nullptr;
        SceneFixture::TearDown();
    }

    static void KeepEarlierObjects(const void* fixture, UnloadMarker& marker)
    {
        for (const int32_t id : static_cast<const SceneLoadUnloadTest*>(fixture)->m_Earlier)
            MarkObjectUsed(id, marker);
    }

    // The scene events and, in their places, the console lines of the scene clean-up and of the
    // unload: "UnloadTime", the count line as printed, "Total". The preload thread's line about
    // closed files is left out: it may come before or after the scene is integrated.
    std::vector<std::string> Log()
    {
        TakeConsoleLines();
        return m_Log;
    }

    const std::string& ConsoleText() { return m_ConsoleText; }

    // The count line the unload prints when it took `unloaded` objects, with the count of live
    // objects as it is now.
    static std::string CountLine(int unloaded)
    {
        return "Unloading " + std::to_string(unloaded) + " unused Assets to reduce memory usage. Loaded Objects now: " +
            std::to_string(GetInstanceIDMap()->GetLiveCount()) + ".";
    }

private:
    void Note(const std::string& event)
    {
        TakeConsoleLines();
        m_Log.push_back(event);
    }

    void TakeConsoleLines()
    {
        const std::string text = m_Console->Text();
        std::string fresh = text.substr(m_ConsoleText.size());
        m_ConsoleText = text;
        size_t start = 0;
        while (start < fresh.size())
        {
            size_t end = fresh.find('\n', start);
            if (end == std::string::npos)
                end = fresh.size();
            const std::string line = fresh.substr(start, end - start);
            if (line.rfind("UnloadTime: ", 0) == 0)
                m_Log.push_back("UnloadTime");
            else if (line.rfind("Unloading ", 0) == 0 && line.find(" unused Assets ") != std::string::npos)
                m_Log.push_back(line);
            else if (line.rfind("Total: ", 0) == 0)
                m_Log.push_back("Total");
            start = end + 1;
        }
    }

    SceneScriptingServices m_Scripting;
    std::optional<ConsoleCapture> m_Console;
    std::string m_ConsoleText;
    std::vector<std::string> m_Log;
    std::vector<int32_t> m_Earlier;
};
} // namespace

TEST_F(SceneLoadUnloadTest, AdditiveAndSingleLoadsAnnounceTheirScenesInOrderAndOnlyTheSingleLoadUnloads)
{
    const std::vector<const TypeRecord*> managers = {SceneTestOcclusionSettings::GetClassTypeRecord()};
    const core::string levelA = WriteLevel("levelA", {{"ARoot", -1, false}}, managers);
    const core::string levelB = WriteLevel("levelB", {{"BRoot", -1, false}}, managers);
    const core::string levelC = WriteLevel("levelC", {{"CRoot", -1, false}}, managers);
    SceneRecord* a = LoadScene(core::string("Assets/A.quelt"), levelA, core::string(), GUID(), 0, kSceneLoadFirstScene);
    ASSERT_NE(a, nullptr);
    const std::string aHandle = SceneLoadUnloadHandle(a);
    SceneRecord* b = LoadScene(core::string("Assets/B.quelt"), levelB, core::string(), GUID(), 1, kSceneLoadAdditive);
    ASSERT_NE(b, nullptr);
    const std::string bHandle = SceneLoadUnloadHandle(b);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "UnloadTime",
                         "active 0 " + aHandle,
                         "loaded " + aHandle + " 2",
                         "loaded " + bHandle + " 1",
                     }));

    SceneRecord* c = LoadScene(core::string("Assets/C.quelt"), levelC, core::string(), GUID(), 2, kSceneLoadSingle);
    ASSERT_NE(c, nullptr);
    const std::string cHandle = SceneLoadUnloadHandle(c);
    // The loaded scenes go, in their order, before the new one is announced; the unload comes last
    // and finds nothing left over: the scenes' objects and managers went with them.
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()), (std::vector<std::string>{
                                                                       "unloaded " + aHandle,
                                                                       "unloaded " + bHandle,
                                                                       "UnloadTime",
                                                                       "active 0 " + cHandle,
                                                                       "loaded " + cHandle + " 0",
                                                                       CountLine(0),
                                                                       "Total",
                                                                   }));
    EXPECT_TRUE(std::regex_search(ConsoleText(), kSceneLoadUnloadReport)) << ConsoleText();
    EXPECT_EQ(Scenes().GetActiveScene(), c);
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
}

TEST_F(SceneLoadUnloadTest, ASingleLoadUnloadsThePreviousScenesUnusedSharedAssetsButNotAHeldOne)
{
    const std::vector<const TypeRecord*> managers = {SceneTestOcclusionSettings::GetClassTypeRecord()};
    const core::string levelA = WriteLevel("levelA", {{"ARoot", -1, false}}, managers);
    const core::string sharedA = WriteSharedAssets("sharedassets0.assets", std::vector<const char*>{"Crate", "Held"});
    const core::string levelB = WriteLevel("levelB", {{"BRoot", -1, false}}, managers);
    const core::string levelC = WriteLevel("levelC", {{"CRoot", -1, false}}, managers);
    ASSERT_NE(LoadScene(core::string("Assets/A.quelt"), levelA, sharedA, GUID(), 0, kSceneLoadFirstScene), nullptr);
    const int32_t preloadID = m_Manager->GetInstanceIDForPathAndLocalID(sharedA, 1);
    const int32_t crateID = m_Manager->GetInstanceIDForPathAndLocalID(sharedA, 2);
    const int32_t heldID = m_Manager->GetInstanceIDForPathAndLocalID(sharedA, 3);
    for (const int32_t id : {preloadID, crateID, heldID})
    {
        SCOPED_TRACE(id);
        ASSERT_NE(FindRegisteredObject(id), nullptr);
    }
    AssetReferenceHandle held(heldID);

    // An additive load unloads nothing.
    ASSERT_NE(LoadScene(core::string("Assets/B.quelt"), levelB, core::string(), GUID(), 1, kSceneLoadAdditive), nullptr);
    EXPECT_NE(FindRegisteredObject(crateID), nullptr);

    ASSERT_NE(LoadScene(core::string("Assets/C.quelt"), levelC, core::string(), GUID(), 2, kSceneLoadSingle), nullptr);
    // The preload data and the asset only it names go; the held asset stays.
    EXPECT_EQ(FindRegisteredObject(preloadID), nullptr);
    EXPECT_EQ(FindRegisteredObject(crateID), nullptr);
    EXPECT_NE(FindRegisteredObject(heldID), nullptr);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], CountLine(2));
    EXPECT_EQ(log.back(), "Total");
    // The unloaded asset keeps its place in its file and loads again under its ID.
    Object* crate = LoadObjectForInstanceID(crateID);
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->GetName(), "Crate");
}
