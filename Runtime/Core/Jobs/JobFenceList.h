#pragma once
// Many fences joined into one. While a list is open its holder (a JobFence) carries the list;
// CloseFenceList turns the holder into an ordinary fence that is done when every added fence is.
//
//     JobFence all;
//     CreateFenceList(all, 3);
//     AddToFenceList(all, WorkA, &a, countA);   // up to 3 adds
//     ...
//     CloseFenceList(all);
//     SyncFence(all);
// The thread that owns the holder makes every call.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"

/// Syncs the holder when it holds a fence, then opens a list of `capacity` fences in it (capacity 0 leaves it empty).
void CreateFenceList(JobFence& holder, uint32_t capacity);
/// ScheduleJobForEachDepends into a new fence that joins the open list; refused when the list is full or not open.
void AddToFenceList(JobFence& holder, JobForEachFunction function, void* userData, uint32_t iterations,
    const JobFence& dependsOn = JobFence(), JobFunction combine = nullptr, uint32_t flags = kJobScheduleDefault);
/// Closes the open list; the holder then holds one fence for all the added ones.
void CloseFenceList(JobFence& holder, uint32_t flags = kJobScheduleDefault);
/// True while the holder carries an open list.
bool IsFenceListOpen(const JobFence& holder);
