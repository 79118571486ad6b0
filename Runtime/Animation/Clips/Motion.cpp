#include "Runtime/Animation/Clips/Motion.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Motion, 207)

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Motion::~Motion() = default;

void Motion::ReleaseBeforeDestroy()
{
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
