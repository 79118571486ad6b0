/*
 * Runs the six registration functions of the navigation binding families one after another, so
 * that scripts can reach their native calls; no state is kept here, and a further family needs
 * both its include and its call.
 */
#include "Runtime/Navigation/Bindings/AIModuleBindings.h"

#include "Runtime/Navigation/Bindings/NavMeshAgentBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshBuilderBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshObstacleBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Bindings/OffMeshLinkBindings.h"

void RegisterAIModuleBindings()
{
    RegisterNavMeshBindings();
    RegisterNavMeshPathBindings();
    RegisterNavMeshAgentBindings();
    RegisterNavMeshObstacleBindings();
    RegisterOffMeshLinkBindings();
    RegisterNavMeshBuilderBindings();
}
