#include "Runtime/Player/Scenes/SceneCleanup.h"

// Skeleton so that the other areas link until the scene clean-up is built.
void UnloadSceneObjects() {}
void DestroyObjectList(const dynamic_array<int32_t>&) {}
void CleanupAfterSceneLoad() {}
