#pragma once
// The process-wide table of interned shader property names behind PropertyNameServices.
//
// Names that are not built-in get ids 0, 1, 2, ... in the order they are first interned; the empty
// name is interned first at start-up and so has id 0. Built-in vector, matrix and texture names
// resolve to their tagged ids (MakeBuiltinPropertyId) and take no interned id. Before the table
// starts (static constructors, or after shut-down), InternPropertyName queues the caller's slot
// and text and leaves the slot at -1; start-up resolves the queue in order, so queued names take
// the lowest ids after 0. The text of a queued name is not copied: it must live until start-up.
//
// The table is installed into the PropertyNameServices seam before any other static constructor
// of the program runs, and started and stopped with the engine core (runtime initialisation at
// order 0). Any thread once started; start-up and shut-down run on the main thread alone.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

class PropertyNameTable
{
public:
    /// Names that may wait for start-up; one more stops the program with a message.
    static constexpr int32_t kPendingCapacity = 500;

    constexpr PropertyNameTable() = default;
    PropertyNameTable(const PropertyNameTable&) = delete;
    PropertyNameTable& operator=(const PropertyNameTable&) = delete;

    /// Sets `slot` to the id of `name` (-1 for "<noninit>"), or queues it while the table is not
    /// started. Null is ignored.
    void Intern(int32_t& slot, const char* name);
    /// Sets `slot` to the id of `name`, interning it when new. Started table only.
    void Resolve(int32_t& slot, const char* name);
    /// The id of `name`, interning it when new; -1 for "<noninit>" and while not started.
    int32_t ToId(const char* name);
    /// The text of `id`, never null: "<noninit>" for -1, for built-in indices past their list and
    /// for ids not handed out.
    const char* GetName(int32_t id);
    /// The id of an interned (or resolved built-in) name whose 28-bit hash is `hash`, or -1; of
    /// several, the last in name order.
    int32_t FindIdByHash28(uint32_t hash);

    /// Creates the table, interns "" as 0 and resolves the queue. Repeating it does nothing.
    void Initialize();
    /// Frees every name; later requests queue again.
    void Cleanup();
    bool IsStarted() const { return m_Names.load(std::memory_order_acquire) != nullptr; }
    int32_t GetPendingCount() const { return m_PendingCount; }
    /// Number of interned ids handed out (the next id). Started table only.
    int32_t GetInternedCount();

private:
    struct Names;
    struct Pending
    {
        int32_t* slot;
        const char* name;
    };

    std::atomic<Names*> m_Names {nullptr};
    ReadWriteSpinLock m_Lock;
    Pending m_Pending[kPendingCapacity] = {};
    int32_t m_PendingCount = 0;
};

/// The process-wide table (the one installed into PropertyNameServices).
PropertyNameTable& GetPropertyNameTable();

/// The process-wide table's operations. InternPropertyName itself is the seam's
/// (PropertyNameServices.h), which reaches this table once installed.
void ResolvePropertyName(int32_t& slot, const char* name);
int32_t PropertyNameToId(const char* name);
const char* GetPropertyNameString(int32_t id);
int32_t FindPropertyIdByHash28(uint32_t hash);
/// Start-up: builds the built-in parameter tables, then starts the table. Main thread.
void InitializePropertyNames();
/// Shut-down: frees the table, then the built-in parameter tables. Main thread.
void CleanupPropertyNames();

/// The low 28 bits of the CRC-32 of the name's bytes. Pure.
uint32_t PropertyNameHash28(const char* name);
