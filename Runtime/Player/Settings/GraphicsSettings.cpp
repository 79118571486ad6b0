#include "Runtime/Player/Settings/GraphicsSettings.h"

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GraphicsSettings, 30)

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings));
}

bool CurrentGraphicsTierAllowsHDR()
{
    return true;
}
