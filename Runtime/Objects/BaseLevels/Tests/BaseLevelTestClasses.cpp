#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestNamedAsset, kTestNamedAssetID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestNamedOwner, kTestNamedOwnerID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestComponent, kTestComponentID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestPlainManager, kTestPlainManagerID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestGlobalManager, kTestGlobalManagerID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestOtherGlobalManager, kTestOtherGlobalManagerID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestLevelManager, kTestLevelManagerID, false)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestPreloadData, 150)

void EnsureObjectClassesNumbered()
{
    // The registry is process-wide: whichever test comes first registers and numbers the classes.
    if (FindTypeByPersistentID(18) != nullptr)
        return;
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
}

Object* CreateTestObject(const TypeRecord* type)
{
    EnsureObjectClassesNumbered();
    return CreateObjectOfType(type);
}
