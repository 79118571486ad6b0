#pragma once
// Logging the processing thread's posted errors on the main thread, where the material's name
// can be looked up: "%s Material(%s) Error Code (%u)", "INVALID" for a material that no longer
// resolves, the material as the entry's object. Main thread.
#include "Runtime/Procedural/Inputs/SubstanceComputation.h"

void LogSubstancePostedError(const SubstancePostedError& error);
