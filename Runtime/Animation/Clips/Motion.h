#pragma once
// The base of everything an animator can play (clips now, blend trees later): the list of the
// objects that depend on the motion, and the queries the players ask of any motion. Abstract (no
// object is made of the class itself); no stored fields beyond the name. Main thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

struct MessageDescriptor;

class Motion : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Motion, NamedObject)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Motion() override;

    /// Drops every link of the user list, on the users' side too, before the motion goes.
    void ReleaseBeforeDestroy() override;

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    /// Links `userList` (a dependant's end) into this motion's users.
    virtual void AddObjectUser(ObjectLinkList& userList);

    /// Links the motion's user list into `other` (the same link, made from the motion's side).
    void AddUserLink(ObjectLinkList& other);
    /// Sends `message` to every user, last link first; derived classes call it after each change.
    void NotifyUsers(const MessageDescriptor& message);
    const ObjectLinkList& GetUsers() const { return m_Users; }

private:
    ObjectLinkList m_Users{this, kMemDynamicArray};
};
