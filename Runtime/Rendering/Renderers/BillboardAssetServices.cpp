/*
 * Holds the installed table of billboard asset functions in one constant-initialised slot, ready
 * even while other static constructors still run.
 */
#include "Runtime/Rendering/Renderers/BillboardAssetServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const BillboardAssetServices*> g_BillboardAssetServices;
}

void SetBillboardAssetServices(const BillboardAssetServices* services)
{
    g_BillboardAssetServices.Set(services);
}

const BillboardAssetServices* GetBillboardAssetServices()
{
    return g_BillboardAssetServices.Get();
}
