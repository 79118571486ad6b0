/*
 * Registers three test classes and makes each append its instance ID to one shared list when its
 * loaded state is applied after a file read, so a test can check the order of loading.
 */
#include "Runtime/Player/Resources/Tests/ResourcesTestClasses.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(ResourcesTestAsset, kResourcesTestAssetID, false)
QUELT_IMPLEMENT_CATALOGUE_CLASS(ResourcesTestScript, 115)
QUELT_IMPLEMENT_CATALOGUE_CLASS(ResourcesTestMesh, 43)

namespace
{
void ResourcesTestRecordLoad(const Object& object, int32_t mode)
{
    // Mode 3 is a read from a file; objects made in memory are not loads.
    if (mode == 3)
        ResourcesTestLoadOrder().push_back(object.GetInstanceID());
}
}  // namespace

std::vector<int32_t>& ResourcesTestLoadOrder()
{
    // Built on first use and kept until the program ends, so whoever measures an order clears it
    // first.
    static std::vector<int32_t> s_Order;
    return s_Order;
}

void ResourcesTestAsset::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    ResourcesTestRecordLoad(*this, mode);
}

void ResourcesTestScript::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    ResourcesTestRecordLoad(*this, mode);
}

void ResourcesTestMesh::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    ResourcesTestRecordLoad(*this, mode);
}
