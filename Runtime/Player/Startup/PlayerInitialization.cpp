#include "Runtime/Player/Startup/PlayerInitialization.h"

// Skeleton so that the other areas link until the player initialisation is built.
bool PlayerInitEngineNoGraphics(const char*, const char*) { return false; }
bool PlayerInitEngineGraphics(bool) { return false; }
AsyncOperation* PlayerStartFirstScene(bool) { return nullptr; }
AsyncOperation* PlayerLoadFirstScene(bool) { return nullptr; }
void PlayerAfterFirstScene() {}
void RegisterBuiltinResourcePaths(const char*) {}
