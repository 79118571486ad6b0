// The analytics manager in slot 20 over the module's analytics core: the session list makes its
// service once, at the first start, and the manager's destruction leaves the list and lets the
// service go.
#include <gtest/gtest.h>

#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Analytics/QueltAnalyticsManager.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class QueltAnalyticsManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        ASSERT_EQ(GetAnalyticsCore(), nullptr);
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerAnalyticsManager);
        m_Lists = GetCallbackRegistry().connectServicesEvent.GetCount();
        m_Manager = static_cast<QueltAnalyticsManager*>(CreateObjectOfType(QueltAnalyticsManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerAnalyticsManager, m_Manager));
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerAnalyticsManager, m_Previous);
        if (m_Manager != nullptr)
            DestroyObjectInstance(m_Manager);
        AnalyticsCore::Destroy();
    }

    InstalledFake m_Platform;
    QueltAnalyticsManager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
    int m_Lists = 0;
};
} // namespace

TEST_F(QueltAnalyticsManagerTest, TheFirstSessionStartMakesOneStartedServiceAndOtherStatesMakeNone)
{
    CallbackRegistry& registry = GetCallbackRegistry();
    EXPECT_TRUE(m_Manager->IsSessionCallbackRegistered());
    EXPECT_EQ(registry.connectServicesEvent.GetCount(), m_Lists + 1);
    EXPECT_EQ(GetQueltAnalyticsManager(), m_Manager);

    // Without a core there is nothing to make a service over.
    registry.connectServicesEvent.Invoke(kSessionStarted, 5, 0);
    EXPECT_EQ(m_Manager->PeekAnalyticsService(), nullptr);

    AnalyticsCore::Create();
    for (int32_t state : {kSessionPaused, kSessionResumed, kSessionStopped})
        registry.connectServicesEvent.Invoke(state, 5, 0);
    EXPECT_EQ(m_Manager->PeekAnalyticsService(), nullptr);
    registry.connectServicesEvent.Invoke(kSessionStarted, 5, 0);
    AnalyticsService* service = m_Manager->PeekAnalyticsService();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->IsStarted());
    registry.connectServicesEvent.Invoke(kSessionStarted, 6, 0);
    EXPECT_EQ(m_Manager->PeekAnalyticsService(), service);
    EXPECT_EQ(GetAnalyticsService(), service);
    EXPECT_EQ(service->SendCustomEventName("hello"), kAnalyticsResultOk);
}

TEST_F(QueltAnalyticsManagerTest, DestroyingTheManagerLeavesTheListsAndAServiceHeldElsewhereOutlivesTheCore)
{
    AnalyticsCore::Create();
    CallbackRegistry& registry = GetCallbackRegistry();
    const int scenes = registry.sceneActivated.GetCount();
    AnalyticsService* service = GetAnalyticsService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(registry.sceneActivated.GetCount(), scenes + 1);
    // The scripts' handler holds its own reference.
    service->AddRef();
    SetGlobalManagerByIndex(kGlobalManagerAnalyticsManager, m_Previous);
    DestroyObjectInstance(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(registry.connectServicesEvent.GetCount(), m_Lists + 1) << "the core's own entry stays";
    EXPECT_EQ(GetAnalyticsService(), nullptr);

    // The module's clean-up drops the core first; the held service still answers, then goes.
    AnalyticsCore::Destroy();
    EXPECT_EQ(registry.connectServicesEvent.GetCount(), m_Lists);
    EXPECT_EQ(service->SendCustomEventName("late"), kAnalyticsResultOk);
    service->Release();
    EXPECT_EQ(registry.sceneActivated.GetCount(), scenes);
}
