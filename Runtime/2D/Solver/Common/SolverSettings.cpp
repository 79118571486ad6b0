/*
 * Holds the process-wide solver tunables at their defaults until they are written.
 */
#include "Runtime/2D/Solver/Common/SolverSettings.h"

namespace solver2d
{
b2SolverSettings gSolverSettings;
float b2DefaultContactOffset = 0.01f;
} // namespace solver2d
