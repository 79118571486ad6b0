#include "Runtime/Navigation/Bindings/AIModuleBindings.h"

#include "Runtime/Navigation/Bindings/NavMeshAgentBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshObstacleBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Bindings/OffMeshLinkBindings.h"

void RegisterAIModuleBindings()
{
    RegisterNavMeshPathBindings();
    RegisterNavMeshAgentBindings();
    RegisterNavMeshObstacleBindings();
    RegisterOffMeshLinkBindings();
}
