/*
 * Binds the test classes to catalogue class IDs and gives the test fixture its object creation and
 * clean-up. Classes are numbered before a factory runs, and the objects a fixture has gathered are
 * destroyed in the order they were made.
 */
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(TestNamedAsset, 49)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestNamedOwner, 121)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestComponent, 33)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestGlobalManager, 5)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestOtherGlobalManager, 13)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestLevelManager, 104)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestSelfStoringManager, 116)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestPreloadData, 150)

TestSelfStoringManager::TestSelfStoringManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    SetGlobalManagerByIndex(kGlobalManagerMonoManager, this);
}

void EnsureObjectClassesNumbered()
{
    // The registry is process-wide: one helper registers and numbers the classes for every test.
    EnsureAllClassesRegistered();
}

Object* CreateTestObject(const TypeRecord* type)
{
    // Numbering comes first, so creation also works for callers that have not done it.
    EnsureObjectClassesNumbered();
    return CreateObjectOfType(type);
}

void ObjectTestFixture::TearDown()
{
    for (Object* object : m_Objects)
        DestroyObjectInstance(object);
    // The loop leaves the pointers dangling, so the list is emptied with them.
    m_Objects.clear();
}
