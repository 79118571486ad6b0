#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Analytics/QueltAnalyticsManager.h"
#include "Runtime/Cloud/CrashReports/CrashReportManager.h"
#include "Runtime/Cloud/Performance/PerformanceReportingManager.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesModule.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
void CloudTestFiller() {}

// Takes the module's entries out of the three lists (the runner's own registration may have put
// them there) and puts them back as they were when it goes.
struct CloudEntriesSetAside
{
    CloudEntriesSetAside()
    {
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        listed = callbacks.initialize.Contains(&InitializeCloudWebServicesModule);
        Remove();
    }
    ~CloudEntriesSetAside()
    {
        Remove();
        if (listed)
        {
            ModuleCallbacks& callbacks = GetModuleCallbacks();
            callbacks.registerScriptBindings.Register(&RegisterCloudWebServicesScriptBindings);
            callbacks.initialize.Register(&InitializeCloudWebServicesModule);
            callbacks.cleanup.Register(&CleanupCloudWebServicesModule);
        }
    }
    void Remove()
    {
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        callbacks.registerScriptBindings.Unregister(&RegisterCloudWebServicesScriptBindings);
        callbacks.initialize.Unregister(&InitializeCloudWebServicesModule);
        callbacks.cleanup.Unregister(&CleanupCloudWebServicesModule);
    }
    bool listed = false;
};

// The counts of every list the session and the service join.
std::vector<int> JoinedListCounts()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    return {registry.playerPause.GetCount(), registry.quitting.GetCount(), registry.audioSystemEvent.GetCount(),
        registry.scriptReloadCompleted.GetCount(), registry.sceneActivated.GetCount(), registry.connectServicesEvent.GetCount(),
        GetPlayerPrefsDeleteAllCallbacks().GetCount()};
}
} // namespace

TEST(CloudWebServicesModule, FillsItsSlotAndRegistersTheEmptyGlobalManagerClassTheConnectSettingsAndTheAnalyticsManager)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotCloudConnect), &RegisterCloudWebServicesModule);
    EnsureAllClassesRegistered();
    const TypeRecord* record = CloudWebServicesManager::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 301);
    ASSERT_TRUE(record->HasRuntimeIndex());
    EXPECT_TRUE(record->IsDerivedFrom(*GlobalGameManager::GetClassTypeRecord()));
    // The connect settings (310), which the module registers beside it.
    const TypeRecord* settings = QueltConnectSettings::GetClassTypeRecord();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->persistentTypeID, 310);
    EXPECT_TRUE(settings->HasRuntimeIndex());
    // The global managers of the analytics service, the crash reports and the performance reports.
    const std::pair<const TypeRecord*, int32_t> managers[] = {{QueltAnalyticsManager::GetClassTypeRecord(), 303},
        {CrashReportManager::GetClassTypeRecord(), 304}, {PerformanceReportingManager::GetClassTypeRecord(), 305}};
    for (const auto& [manager, id] : managers)
    {
        ASSERT_NE(manager, nullptr) << id;
        EXPECT_EQ(manager->persistentTypeID, id);
        EXPECT_TRUE(manager->HasRuntimeIndex()) << id;
        EXPECT_TRUE(manager->IsDerivedFrom(*GlobalGameManager::GetClassTypeRecord())) << id;
    }
}

TEST(CloudWebServicesModule, AppendsOneEntryToEachListInOrderAndAFullListRefusesItsOwn)
{
    CloudEntriesSetAside aside;
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const int counts[3] = {callbacks.registerScriptBindings.GetCount(), callbacks.initialize.GetCount(),
        callbacks.cleanup.GetCount()};
    RegisterCloudWebServicesModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), counts[0] + 1);
    EXPECT_EQ(callbacks.initialize.GetCount(), counts[1] + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), counts[2] + 1);
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterCloudWebServicesScriptBindings));
    EXPECT_TRUE(callbacks.initialize.Contains(&InitializeCloudWebServicesModule));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupCloudWebServicesModule));
    aside.Remove();

    // A full initialise list reports and refuses that entry; the other two lists still take theirs.
    const int free = CallbackArray<>::kMaxCallback - callbacks.initialize.GetCount();
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Register(&CloudTestFiller);
    {
        LogCapture log;
        RegisterCloudWebServicesModule();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(callbacks.initialize.Contains(&InitializeCloudWebServicesModule));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterCloudWebServicesScriptBindings));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupCloudWebServicesModule));
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Unregister(&CloudTestFiller);
}

TEST(CloudWebServicesModule, InitialiseMakesTheSessionThenTheServiceAndCleanUpLeavesEveryListItJoined)
{
    ASSERT_EQ(GetPlayerSession(), nullptr);
    ASSERT_EQ(GetAnalyticsCore(), nullptr);
    const std::vector<int> before = JoinedListCounts();
    InitializeCloudWebServicesModule();
    ASSERT_NE(GetPlayerSession(), nullptr);
    ASSERT_NE(GetAnalyticsCore(), nullptr);
    // Five player lists and the preferences' deletion list for the session, the session-state
    // list for the service, which also fills its frame entry.
    const std::vector<int> during = JoinedListCounts();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(during[i], before[i] + 1) << "list " << i;
    EXPECT_NE(GetPlayerLoopSlots().entries[AnalyticsCore::kPlayerLoopEntry], nullptr);

    CleanupCloudWebServicesModule();
    EXPECT_EQ(GetAnalyticsCore(), nullptr);
    EXPECT_EQ(GetPlayerSession(), nullptr);
    EXPECT_EQ(JoinedListCounts(), before);
    EXPECT_EQ(GetPlayerLoopSlots().entries[AnalyticsCore::kPlayerLoopEntry], nullptr);
}
