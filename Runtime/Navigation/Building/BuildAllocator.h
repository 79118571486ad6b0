#pragma once
// The allocation hooks every voxel build step allocates through. They are process-wide and set
// once: the navigation module installs the engine's hooks (label "AI", failing quietly) when it
// starts, before any build runs, because a synchronous build on the main thread and an
// asynchronous one on the builder's worker may run at the same time and must not swap them under
// each other. Tests install their own while no build record is alive. Any thread may allocate.
#include <cstddef>

namespace NavBuild
{
/// How long a block lives: records and arrays that outlive a step are persistent, working buffers
/// a step frees before it returns are temporary.
enum BuildAllocHint
{
    kBuildAllocPersistent = 0,
    kBuildAllocTemporary = 1,
};

/// A block of at least `size` bytes, or null when there is no memory.
using BuildAllocFunction = void* (*)(size_t size, BuildAllocHint hint);
/// Frees a block of the allocate hook; never given null.
using BuildFreeFunction = void (*)(void* pointer);

/// The system malloc; the hint is ignored.
void* DefaultBuildAlloc(size_t size, BuildAllocHint hint);
/// The system free.
void DefaultBuildFree(void* pointer);
/// The engine allocator under "AI" with alignment 16, answering null when memory runs out.
void* EngineBuildAlloc(size_t size, BuildAllocHint hint);
/// Frees under "AI".
void EngineBuildFree(void* pointer);

/// Installs the hooks; a null argument selects that hook's default. Only while no build record is
/// alive: every block is freed through the hook current at free time.
void SetBuildAllocator(BuildAllocFunction allocate, BuildFreeFunction free);
/// Installs EngineBuildAlloc and EngineBuildFree (the navigation module's start).
void InstallEngineBuildAllocator();

/// A block from the current allocate hook, or null.
void* BuildAlloc(size_t size, BuildAllocHint hint);
/// Frees through the current free hook; null is ignored.
void BuildFree(void* pointer);
} // namespace NavBuild
