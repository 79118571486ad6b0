#pragma once
// Deletes many objects under one registry lock instead of one lock each. The objects are collected
// first (up to kMaxObjects at a time) and then, on Commit, leave the registry and are freed in the
// order they were added, without any destruction call beyond their destructors. Adding to a full
// batch commits what it holds and goes on with a fresh one, so any number of objects can pass.
// Main thread.
#include <cstddef>
#include <cstdint>

class Object;

class BatchDelete
{
public:
    /// The most objects one commit deletes.
    static constexpr size_t kMaxObjects = 256;

    BatchDelete() = default;
    BatchDelete(const BatchDelete&) = delete;
    BatchDelete& operator=(const BatchDelete&) = delete;

    /// Empties the batch and sets its capacity to the smaller of `count` and kMaxObjects.
    void Init(size_t count);
    /// Appends the object; a persistent object's ID is forgotten by the stored-object manager first
    /// (mode 1). A batch already at its capacity is committed and re-initialised with kMaxObjects.
    void Add(Object& object);
    /// Takes the registry lock once and, in order, unregisters (firing the event callbacks) and
    /// deletes every collected object; the batch is empty afterwards.
    void Commit();

    size_t GetCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    Object* m_Objects[kMaxObjects] = {};
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};
