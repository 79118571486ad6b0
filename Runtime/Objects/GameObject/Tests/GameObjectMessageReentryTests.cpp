// A receiver whose script destroys the sending GameObject at once: delivery stops there, and
// nothing of the freed GameObject or its components is read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
int g_Deliveries = 0;

void DestroyOwnGameObject(Object* receiver, int32_t, MessageData*)
{
    ++g_Deliveries;
    GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObjectPtr();
    if (gameObject != nullptr)
        DestroyObject(gameObject, false);
}

struct ReentryCase
{
    const char* name;
    const MessageDescriptor* message;
    std::function<void(GameObject&)> send;
};

class GameObjectMessageReentryTest : public GameObjectTest, public testing::WithParamInterface<ReentryCase>
{
};

TEST_P(GameObjectMessageReentryTest, DeliveryStopsWhenAReceiverDestroysTheGameObject)
{
    const ReentryCase& param = GetParam();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    table.RegisterHandler(*RecordingComponent::GetClassTypeRecord(), *param.message, &DestroyOwnGameObject, nullptr);
    table.Build();

    GameObject* gameObject = MakeGameObject("Doomed");
    for (int i = 0; i < 3; ++i)
        AddComponent<RecordingComponent>(*gameObject);
    const int32_t id = gameObject->GetInstanceID();
    // The receiver destroys everything the test made: the fixture must not destroy it again.
    m_Objects.clear();
    g_Deliveries = 0;

    param.send(*gameObject);

    EXPECT_EQ(g_Deliveries, 1) << "the components of the destroyed GameObject heard the message";
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Messages, GameObjectMessageReentryTest,
    testing::Values(
        ReentryCase{"LayersChanged", &g_OnLayersChangedMessage, [](GameObject& gameObject) { gameObject.SetLayer(3); }},
        ReentryCase{"DidRemoveComponent", &g_OnDidRemoveComponentMessage,
            [](GameObject& gameObject) {
                Component* removed = gameObject.GetComponentPtrAtIndex(0);
                gameObject.RemoveComponentAtIndex(0);
                // Taken out of the list before the notice, so the GameObject's destruction left it.
                DestroyObjectInstance(removed);
            }}),
    [](const testing::TestParamInfo<ReentryCase>& info) { return info.param.name; });
}
