#pragma once
// Destroys many objects under one registry lock per group instead of one lock each. The objects
// are gathered first (up to kMaxObjects at a time) and, on Flush, leave the registry and are freed
// in the order they were added. Adding to a full batch flushes what it holds and goes on with a
// group of kMaxObjects, so any number of objects can pass through one batch.
//
//     DestroyObjectBatch batch;
//     batch.Init(expectedCount);
//     for (Object* object : objects) batch.Add(object);
//     batch.Flush();
//
// A persistent object is gone for good: the stored-object manager forgets its ID when it is added.
// The batch lives in its caller's frame and allocates nothing. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Destruction/DestroyObjectGroup.h"

class Object;

class DestroyObjectBatch
{
public:
    /// The most objects one flush destroys.
    static constexpr size_t kMaxObjects = kMaxDestroyObjectGroupSize;

    DestroyObjectBatch() = default;
    DestroyObjectBatch(const DestroyObjectBatch&) = delete;
    DestroyObjectBatch& operator=(const DestroyObjectBatch&) = delete;

    /// Empties the batch and sets its capacity to the smaller of `expectedCount` and kMaxObjects.
    void Init(size_t expectedCount);
    /// Appends the object (null is kept as an entry that Flush skips); a persistent object's ID is
    /// forgotten by the stored-object manager first (mode 1). A batch at its capacity is flushed
    /// and re-initialised with kMaxObjects first.
    void Add(Object* object);
    /// Takes the registry lock once and, in order, unregisters (firing the destroy events) and
    /// frees every entry; the batch is empty afterwards.
    void Flush();

    size_t GetCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    Object* m_Objects[kMaxObjects] = {};
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};
