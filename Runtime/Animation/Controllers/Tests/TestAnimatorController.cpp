#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"

#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestAnimatorController, 9179001, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestControllerUser, 9179002, false)

namespace
{
void Heard(Object* receiver, const char* message)
{
    ControllerUsersHeard().push_back(std::string(message) + ":" + std::to_string(receiver->GetInstanceID()));
    TestControllerUser* user = static_cast<TestControllerUser*>(receiver);
    if (user->m_UnlinkOnMessage)
        user->m_ControllerLink.Unlink();
}
void OnModifiedController(Object* receiver, int32_t, MessageData*)
{
    Heard(receiver, "OnDidModifyAnimatorController");
}
void OnModifiedOverrideClip(Object* receiver, int32_t, MessageData*)
{
    Heard(receiver, "OnDidModifyOverrideClip");
}
} // namespace

std::vector<std::string>& ControllerUsersHeard()
{
    static std::vector<std::string> heard;
    return heard;
}

void RegisterControllerUserHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& user = *TestControllerUser::GetClassTypeRecord();
    table.RegisterHandler(user, g_OnDidModifyAnimatorControllerMessage, &OnModifiedController, nullptr);
    table.RegisterHandler(user, g_OnDidModifyOverrideClipMessage, &OnModifiedOverrideClip, nullptr);
}
