#pragma once
// The step that destruction in bulk shares: one acquisition of the registry lock for a whole
// group, then, in order, each object's unregistration (its destroy event fires and it leaves the
// instance-ID map) and its destructor with the free under its own label. Nothing about the
// object's persistent identity is decided here; the callers do that. Main thread.
#include <cstddef>
#include <cstdint>

class Object;

/// The most objects destroyed under one acquisition of the registry lock.
constexpr size_t kMaxDestroyObjectGroupSize = 256;

/// Destroys the objects of the group under one registry lock, in order; null entries are skipped.
/// With `instanceIDs` (one per object), an entry is skipped when its ID no longer leads to it: an
/// object given twice, or one that an earlier entry's destruction took with it, is freed once.
void DestroyObjectGroup(Object* const* objects, size_t count, const int32_t* instanceIDs = nullptr);

/// How many times DestroyObjectGroup has taken the registry lock since the process started
/// (diagnostics: a caller can check how many groups its work cost).
uint64_t GetDestroyObjectGroupLockCount();
