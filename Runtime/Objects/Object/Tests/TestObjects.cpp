/*
 * Registers five object classes and lets TestObjectBase, and through it TestObjectDerived, write
 * its teardown steps to a log. Constructing a DestructionLog makes it the target of a file-wide
 * pointer; the static Add appends through that pointer, and the log's destructor clears it. A step
 * is therefore kept only while a log is current, in call order.
 */
#include "Runtime/Objects/Object/Tests/TestObjects.h"

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestObjectBase, kTestObjectBaseID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestObjectDerived, kTestObjectDerivedID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestObjectOther, kTestObjectOtherID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestObjectAbstract, kTestObjectAbstractID, true)
QUELT_IMPLEMENT_OBJECT_CLASS(TestObjectAbstractChild, kTestObjectAbstractChildID, false)

namespace
{
DestructionLog* g_CurrentDestructionLog = nullptr;

std::string DescribeSelf(const Object& object)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    // Finding the ID is not enough: the map must lead to this very object, and ID 0 is not looked
    // up at all.
    const bool inMap = map != nullptr && object.GetInstanceID() != 0 && map->FindValue(object.GetInstanceID()) == &object;
    return std::string(object.GetInstanceID() != 0 ? "id" : "no id") + (inMap ? ", in map" : ", not in map") +
        (object.GetManagedWrapperHandle().HasHandle() ? ", wrapper" : ", no wrapper");
}
} // namespace

DestructionLog::DestructionLog()
{
    g_CurrentDestructionLog = this;
}

DestructionLog::~DestructionLog()
{
    g_CurrentDestructionLog = nullptr;
}

void DestructionLog::Add(const std::string& step)
{
    if (g_CurrentDestructionLog != nullptr)
        g_CurrentDestructionLog->steps.push_back(step);
}

TestObjectBase::TestObjectBase(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

TestObjectBase::~TestObjectBase()
{
    DestructionLog::Add("destructor: " + DescribeSelf(*this));
}

void TestObjectBase::ReleaseBeforeDestroy()
{
    DestructionLog::Add("release before destroy: " + DescribeSelf(*this));
}

void TestObjectBase::Reset()
{
    DestructionLog::Add("reset");
}
