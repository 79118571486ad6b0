#include "Runtime/Player/Scenes/Tests/SceneTestClasses.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SceneTestOcclusionSettings, 29)
QUELT_IMPLEMENT_CATALOGUE_CLASS(SceneTestNavMeshSettings, 196)
