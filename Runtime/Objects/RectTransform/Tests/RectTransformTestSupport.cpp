/*
 * Builds the fixture that RectTransform tests run in and records what their objects send out.
 * SetUp adds a handler for the two rectangle messages to the message table and installs script
 * services with a single callback. From then on messages land in the list shared with the
 * transform fixture, and requests to reapply driven values land in ReapplyCalls. Both lists hold
 * GameObject names, so a test can compare receivers and their order. Objects made by the helpers
 * go into m_Objects, the fixture's own list.
 */
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"

#include <cstring>

#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"

namespace
{
// One handler serves both messages and tells them apart by index: whatever is not the removed
// message is taken for the dimensions change, which holds as long as it is registered for just
// these two.
void RecordRectMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)data;
    const GameObject* gameObject = static_cast<const Component&>(*receiver).GetGameObjectPtr();
    const char* name = messageIndex == g_OnRectTransformRemovedMessage.m_Index ? g_OnRectTransformRemovedMessage.m_Name
                                                                              : g_OnRectTransformDimensionsChangeMessage.m_Name;
    TransformTest::Heard().push_back({gameObject != nullptr ? gameObject->GetName() : "", name, 0});
}

// Built once by a lambda that is called on the spot, so the table can be const although one member
// is assigned; the other members keep their defaults.
const ScriptComponentServices s_CountingScripts = []
{
    ScriptComponentServices services;
    services.sendReapplyDrivenProperties = [](Object& rectTransform)
    {
        const GameObject* gameObject = static_cast<const Component&>(rectTransform).GetGameObjectPtr();
        RectTransformTest::ReapplyCalls().push_back(gameObject != nullptr ? gameObject->GetName() : "");
    };
    return services;
}();
} // namespace

void RectTransformTest::SetUp()
{
    TransformTest::SetUp();
    MessageHandlerTable& table = GetMessageHandlerTable();
    // Handlers have to be registered, and the class initialised, before Build is called on the
    // table below.
    for (const MessageDescriptor* message : {&g_OnRectTransformDimensionsChangeMessage, &g_OnRectTransformRemovedMessage})
        table.RegisterHandler(*TransformMessageRecorder::GetClassTypeRecord(), *message, &RecordRectMessage, nullptr);
    RectTransform::InitializeClass();
    table.Build();
    SetScriptComponentServices(&s_CountingScripts);
    // The list is static and outlives each fixture object, so it is emptied before and after a
    // test.
    ReapplyCalls().clear();
}

void RectTransformTest::TearDown()
{
    SetScriptComponentServices(nullptr);
    ReapplyCalls().clear();
    RectTransform::CleanupClass();
    TransformTest::TearDown();
}

RectTransform& RectTransformTest::MakeBareRect()
{
    Object* object = CreateObjectOfType(RectTransform::GetClassTypeRecord());
    // The object is listed before anything else happens to it.
    m_Objects.push_back(object);
    RectTransform& rect = static_cast<RectTransform&>(*object);
    rect.Reset();
    return rect;
}

RectTransform& RectTransformTest::MakeRect(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(gameObject);
    gameObject->SetName(name);
    RectTransform& rect = MakeBareRect();
    // The RectTransform is appended before the recorder, so it comes first among the GameObject's
    // components.
    gameObject->AppendComponent(rect);
    Object* recorder = CreateObjectOfType(TransformMessageRecorder::GetClassTypeRecord());
    m_Objects.push_back(recorder);
    gameObject->AppendComponent(static_cast<Component&>(*recorder));
    return rect;
}

Object* RectTransformTest::MakeScriptingManager()
{
    // Stands in for the scripting manager and stores itself in its slot (once the slots know
    // their classes); destroyed, it leaves it.
    FillGlobalManagerTableTypes();
    Object* manager = CreateObjectOfType(TestSelfStoringManager::GetClassTypeRecord());
    m_Objects.push_back(manager);
    return manager;
}

std::vector<std::string>& RectTransformTest::ReapplyCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Duplicates stay: a receiver that heard the message twice is listed twice.
std::vector<std::string> RectTransformTest::HeardReceivers(const char* message)
{
    std::vector<std::string> receivers;
    for (const HeardTransformMessage& heard : Heard())
        if (heard.message == message)
            receivers.push_back(heard.receiver);
    return receivers;
}
