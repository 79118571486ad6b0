/*
 * Implements the list of dependants on top of ObjectLinkList: a link can be made from either end,
 * a message goes to whatever is linked at the time, and the list is emptied before the motion is
 * destroyed.
 */
#include "Runtime/Animation/Clips/Motion.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Motion, 207)

void Motion::RegisterClass()
{
    RegisterCatalogueClass(207, &Motion::CreateInstance, int32_t(sizeof(Motion)), ClassCallbacks{nullptr, nullptr, nullptr});
}

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Motion::~Motion() = default;

void Motion::ReleaseBeforeDestroy()
{
    // The links go first, while the motion's own state is still whole; the base class release
    // follows.
    m_Users.Clear();
    Super::ReleaseBeforeDestroy();
}

void Motion::AddObjectUser(ObjectLinkList& userList)
{
    userList.AddLink(m_Users);
}

void Motion::AddUserLink(ObjectLinkList& other)
{
    m_Users.AddLink(other);
}

void Motion::NotifyUsers(const MessageDescriptor& message)
{
    m_Users.SendToAll(message);
}
