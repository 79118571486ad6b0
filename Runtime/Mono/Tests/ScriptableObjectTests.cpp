// Script assets made through the script API from compiled ScriptableObject classes: by name, by
// type and with `new`, each reset and brought to its loaded state; the refusals of names that
// are no script or no ScriptableObject class; and the process-wide attribute manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Creates script assets through the managed API and checks the engine object behind the result,
// the lifecycle calls it logged and the engine's messages. The fixture registers its scripts with
// the manager, because creation by name searches those. Assets belong to no GameObject, so Keep()
// notes them for the tear-down, and a test that destroys one itself must take it off that list.
class ScriptableObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        // LoggingAsset comes first because a test takes m_Scripts[0] to be its script.
        // LifecycleProbe is registered too, so it is refused for its base class and not as an
        // unknown name.
        for (const char* className : {"LoggingAsset", "LifecycleProbe"})
        {
            MonoScript* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
            script->SetNames(className, "QueltTests", "QueltMonoTestScripts.dll");
            script->Rebind();
            GetMonoManager()->AddScript(script->GetInstanceID());
            m_Scripts.push_back(script);
        }
    }
    void TearDown() override
    {
        // Assets go before the scripts they were made from. Destroying them can log OnDisable and
        // OnDestroy, so the shared log is emptied afterwards for the next test.
        for (MonoBehaviour* asset : m_Assets)
            DestroyObject(asset);
        TakeBehaviourLog();
        for (MonoScript* script : m_Scripts)
            DestroyObjectInstance(script);
    }

    // The engine object behind a managed script asset, kept for the tear-down.
    MonoBehaviour* Keep(ScriptingObjectPtr asset)
    {
        // Gives null for a null asset as well as for a wrapper whose engine object is no
        // MonoBehaviour, so refused creations can be passed in directly.
        MonoBehaviour* behaviour = asset != nullptr ? AsMonoBehaviour(static_cast<Object*>(GetWrapperNativePointer(asset))) : nullptr;
        if (behaviour != nullptr)
            m_Assets.push_back(behaviour);
        return behaviour;
    }

    // Calls a managed method that creates the asset, so the whole route from script code is
    // covered.
    static ScriptingObjectPtr ByName(const char* name)
    {
        ScriptingStringPtr managedName = ScriptingStringFromUTF8(name);
        // A string is a reference type, so the object pointer itself is the argument and not the
        // address of a variable holding it.
        void* arguments[] = {managedName};
        return CallTestScript("ScriptAssetMaker", "ByName", arguments);
    }

    BehaviourTestScene m_Scene;
    std::vector<MonoScript*> m_Scripts;
    std::vector<MonoBehaviour*> m_Assets;
};

// An entry counts if it has any of the given mode bits, so two modes joined with | select the
// entries of either.
std::vector<std::string> MessagesOfMode(const LogCapture& capture, uint32_t mode)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : capture.Entries())
        if ((entry.mode & mode) != 0)
            messages.push_back(entry.message);
    return messages;
}
} // namespace

TEST_F(ScriptableObjectTest, CreatingByNameMakesAnAwakeEnabledAssetOrLogsWhyNot)
{
    struct Case
    {
        const char* name;
        bool created;
        const char* error;
    };
    const Case cases[] = {
        {"QueltTests.LoggingAsset", true, nullptr},
        {"QueltTests.LifecycleProbe", false,
            "Instance of QueltTests.LifecycleProbe couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"QueltTests.NoSuchAsset", false, "Instance of QueltTests.NoSuchAsset couldn't be created because there is no script with that name."},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        ScriptingObjectPtr asset = ByName(row.name);
        // Kept before the checks, so that the tear-down destroys the asset even if one of them
        // fails.
        MonoBehaviour* behaviour = Keep(asset);
        if (row.created)
        {
            ASSERT_NE(behaviour, nullptr);
            // Managed object and engine object must point to each other; Keep() went one way and
            // this goes back.
            EXPECT_EQ(behaviour->GetInstance(), asset);
            EXPECT_EQ(behaviour->GetGameObjectPtr(), nullptr);
            EXPECT_EQ(behaviour->GetScriptInstanceID(), m_Scripts[0]->GetInstanceID());
            EXPECT_EQ(TakeBehaviourLog(), "Awake OnEnable");
            // The streamed message is evaluated only when the check fails, and then there is a
            // first entry to read.
            EXPECT_TRUE(capture.Entries().empty()) << capture.Entries()[0].message;
        }
        else
        {
            EXPECT_EQ(asset, nullptr);
            EXPECT_EQ(TakeBehaviourLog(), "");
            // Fatal, because the next checks index the first entry.
            ASSERT_EQ(capture.Entries().size(), 1u);
            EXPECT_EQ(capture.Entries()[0].message, row.error);
            EXPECT_EQ(capture.Entries()[0].mode & kLogModeError, kLogModeError);
            // No object exists yet to blame, so the entry carries no instance ID.
            EXPECT_EQ(capture.Entries()[0].instanceID, 0);
        }
    }
}

// The flag decides whether the new asset is brought to its loaded state. Without it the managed
// object exists and has the right class, but neither Awake nor OnEnable has run.
TEST_F(ScriptableObjectTest, CreatingByTypeAppliesLoadedStateOnlyWhenAsked)
{
    LogCapture capture;
    MonoBehaviour* byApi = Keep(CallTestScript("ScriptAssetMaker", "ByType", nullptr));
    ASSERT_NE(byApi, nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "Awake OnEnable");

    ScriptingObjectPtr type = GetScriptingTypeObject(TestScriptClass("LoggingAsset"));
    MonoBehaviour* unapplied = Keep(CreateScriptableObjectFromType(type, false));
    ASSERT_NE(unapplied, nullptr);
    EXPECT_EQ(GetManagedObjectClass(unapplied->GetInstance()), TestScriptClass("LoggingAsset"));
    EXPECT_EQ(TakeBehaviourLog(), "");

    // A null type gives null without a warning or an error, as the check after it shows for all
    // creations so far.
    EXPECT_EQ(CreateScriptableObjectFromType(nullptr, true), nullptr);
    EXPECT_TRUE(MessagesOfMode(capture, kLogModeWarning | kLogModeError).empty());

    DestroyObject(byApi);
    // byApi was the first asset kept. Left in the list, it would be destroyed a second time by the
    // tear-down.
    m_Assets.erase(m_Assets.begin());
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnDestroy");
}

// Creation with new is allowed but warned about once. The warning gives the class with its
// namespace and then without it, and the two are the same for a class outside any namespace.
TEST_F(ScriptableObjectTest, NewIsWarnedAboutAndStillGetsAWorkingEngineObject)
{
    ScriptingClassPtr globalAsset = FindScriptingClass("QueltMonoTestScripts.dll", "", "GlobalAsset");
    ASSERT_NE(globalAsset, nullptr);
    struct Case
    {
        const char* what;
        ScriptingClassPtr maker;
        const char* method;
        const char* warning;
        // GlobalAsset logs no lifecycle calls, so its row expects an empty text.
        const char* calls;
    };
    const Case cases[] = {
        {"in a namespace", TestScriptClass("ScriptAssetMaker"), "WithNew",
            "QueltTests.LoggingAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new LoggingAsset.",
            "Awake OnEnable"},
        {"without a namespace", globalAsset, "WithNew",
            "GlobalAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new GlobalAsset.", ""},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr asset = InvokeScriptingMethod(FindScriptingMethod(row.maker, row.method, 0), nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        MonoBehaviour* behaviour = Keep(asset);
        ASSERT_NE(behaviour, nullptr);
        EXPECT_EQ(behaviour->GetInstance(), asset);
        EXPECT_EQ(TakeBehaviourLog(), row.calls);
        const std::vector<std::string> warnings = MessagesOfMode(capture, kLogModeWarning);
        // Exactly one warning, and fatal because the text is read from the first element.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], row.warning);
    }
}

// Needs the managed runtime but no scene. The manager is one per process, so the test begins by
// releasing any that is there and ends without one.
TEST(ManagedAttributeManagerTest, LivesFromCreationToReleaseAndAsksTheCoreModule)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ReleaseManagedAttributeManager();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    CreateManagedAttributeManager();
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(manager, nullptr);
    CreateManagedAttributeManager();
    // A second creation must keep the existing manager, or pointers taken earlier would be left
    // dangling.
    EXPECT_EQ(GetManagedAttributeManager(), manager);
    // The core module's script classes carry no attribute that forbids a second component or
    // requires others.
    EXPECT_EQ(manager->GetParentTypeDisallowingMultipleInclusion(TestScriptClass("LifecycleProbe")), nullptr);
    EXPECT_EQ(manager->GetRequiredComponents(TestScriptClass("LifecycleProbe")), nullptr);
    EXPECT_EQ(manager->GetRequiredComponents(nullptr), nullptr);
    ReleaseManagedAttributeManager();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    // Releasing when there is no manager has to be accepted too.
    ReleaseManagedAttributeManager();
}
