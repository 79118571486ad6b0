#include "Runtime/Player/Startup/EngineInitialization.h"

// Skeleton so that the other areas link until the engine initialisation is built.
bool InitializeEngine() { return true; }
bool InitializeEngineGraphics(bool) { return true; }
bool CleanupEngineGraphics() { return true; }
bool IsEngineGraphicsInitialized() { return false; }
bool CompareObjectsByExecutionOrder(int32_t first, int32_t second) { return first < second; }
