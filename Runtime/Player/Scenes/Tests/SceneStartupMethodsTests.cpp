// The methods run around the first scene: the before lists during its activation, the after lists
// once it is announced; no other load runs any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/RuntimeInitializeScripting.h"

namespace
{
// Everything that happened, in order: "call <method>", "activated", "loaded".
std::vector<std::string> g_StartupMethodsHeard;
// StartupMethodsFindMethod hands out addresses of these elements as method handles, so the array
// has to outlive them. SetUp adds the methods in this order, which makes 0 the index of
// "BeforeScene" and 1 that of "AfterScene".
const char* const kStartupMethodNames[] = {"BeforeScene", "AfterScene"};

// Only the class name decides; assembly and namespace are ignored. The handle just has to be
// non-null, as StartupMethodsFindMethod does not look at it.
ScriptingClassHandle StartupMethodsFindClass(const char*, const char*, const char* className)
{
    return std::string(className) == "Boot" ? const_cast<char*>("Boot") : nullptr;
}

ScriptingMethodHandle StartupMethodsFindMethod(ScriptingClassHandle, const char* name, int32_t)
{
    // The loop variable must be a reference: the address returned is then that of the array
    // element, while a copy would leave the handle pointing at a dead local.
    for (const char* const& method : kStartupMethodNames)
    {
        if (std::string(method) == name)
            return const_cast<char**>(&method);
    }
    return nullptr;
}

void StartupMethodsInvoke(ScriptingMethodHandle method)
{
    // The handle is the address of an array element, so one dereference gives the method's name.
    g_StartupMethodsHeard.push_back(std::string("call ") + *static_cast<const char* const*>(method));
}

const RuntimeInitializeScriptingServices kStartupMethodsScripting = {
    &StartupMethodsFindClass, &StartupMethodsFindMethod, &StartupMethodsInvoke};

void StartupMethodsHeardActivated(int64_t, ApplyLoadedStateQueue&, int32_t)
{
    g_StartupMethodsHeard.push_back("activated");
}

void StartupMethodsHeardLoaded(int32_t, int32_t)
{
    g_StartupMethodsHeard.push_back("loaded");
}

// Puts a manager with one class and two methods into the global table and lets the fake scripting
// and the scene events write to one list, so a test can compare the order of calls across both.
class SceneStartupMethodsTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it installs its own scene scripting services; run later, it
        // would replace the ones set at the end of this method and "loaded" would not be heard.
        SceneFixture::SetUp();
        g_StartupMethodsHeard.clear();
        SetRuntimeInitializeScriptingServices(&kStartupMethodsScripting);
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager);
        m_Methods = static_cast<RuntimeInitializeOnLoadManager*>(
            CreateObjectOfType(RuntimeInitializeOnLoadManager::GetClassTypeRecord()));
        m_Methods->m_AssemblyNames.push_back(core::string("Game"));
        m_Methods->m_NamespaceNames.push_back(core::string("Project"));
        RuntimeInitializeClassInfo boot;
        boot.m_ClassName = "Boot";
        m_Methods->m_ClassInfos.push_back(boot);
        for (const char* name : kStartupMethodNames)
        {
            RuntimeInitializeMethodInfo method;
            method.m_MethodName = name;
            m_Methods->m_ClassMethodInfos.push_back(method);
        }
        // The entries are indices into m_ClassMethodInfos: 0 puts "BeforeScene" in the before
        // list, 1 puts "AfterScene" in the after list.
        m_Methods->m_BeforeMethodExecutionOrders.push_back(0);
        m_Methods->m_AfterMethodExecutionOrders.push_back(1);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager, m_Methods));
        // Dropping an existing registration first lets the test start from the same state, whether
        // or not the callbacks were registered already.
        RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks();
        RuntimeInitializeOnLoadManager::RegisterSceneCallbacks();
        GetCallbackRegistry().sceneActivated.Register(&StartupMethodsHeardActivated);
        m_Scripting.m_SceneLoaded = &StartupMethodsHeardLoaded;
        SetSceneScriptingServices(&m_Scripting);
    }

    void TearDown() override
    {
        GetCallbackRegistry().sceneActivated.Unregister(&StartupMethodsHeardActivated);
        // The table gets its earlier entry back before the manager is destroyed, so it does not
        // point at a dead object in between.
        SetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager, m_Previous);
        DestroyObjectInstance(m_Methods);
        SetRuntimeInitializeScriptingServices(nullptr);
        SceneFixture::TearDown();
    }

    RuntimeInitializeOnLoadManager* m_Methods = nullptr;
    GameManager* m_Previous = nullptr;
    // Separate from the fixture's private member of the same name. The services are installed by
    // address, so they have to live until the base TearDown puts the previous ones back.
    SceneScriptingServices m_Scripting;
};
} // namespace

TEST_F(SceneStartupMethodsTest, OnlyTheFirstSceneRunsTheMethodsAroundItsActivation)
{
    const core::string level = WriteLevel("level0", {{"Root", -1, false}}, {});
    struct Row
    {
        int32_t loadMode;
        std::vector<std::string> heard;
    };
    // The rows share one world and run in this order, so the last two also show that later loads
    // do not repeat the methods.
    const Row rows[] = {
        {kSceneLoadFirstScene, {"call BeforeScene", "activated", "loaded", "call AfterScene"}},
        {kSceneLoadSingle, {"activated", "loaded"}},
        {kSceneLoadAdditive, {"activated", "loaded"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.loadMode);
        g_StartupMethodsHeard.clear();
        SceneRecord* scene = LoadScene(core::string("Assets/Boot.quelt"), level, core::string(), GUID(), 0, row.loadMode);
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->IsLoaded());
        EXPECT_EQ(g_StartupMethodsHeard, row.heard);
    }
}
