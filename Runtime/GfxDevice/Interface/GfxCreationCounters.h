#pragma once
// Counts of the programs the executing device linked and the pipeline objects it created since
// start-up: what tools and tests read to see whether a draw still had to create one (a warmed-up
// variant must not). Any thread.
#include <cstdint>

/// A device linked one program (a program that failed to link is not counted).
void CountGpuProgramCreation();
/// A device created one pipeline object.
void CountPipelineCreation();
uint64_t GetGpuProgramCreationCount();
uint64_t GetPipelineCreationCount();
