#pragma once
// Test helper: the test runtime started (TestManagedRuntime.h), its common classes and class maps
// filled, and a MonoManager of the scope's own in GlobalManagerTable slot 5 for the scope's life.
// Main thread.
//
//     MonoManagerTestScope manager;
//     ASSERT_TRUE(manager.Start());
//     MonoScriptCache* cache = AcquireMonoScriptCache(TestScriptClass("Mover"), nullptr, 0);
class MonoManager;

class MonoManagerTestScope
{
public:
    MonoManagerTestScope() = default;
    /// Destroys the manager (its map must be empty by then).
    ~MonoManagerTestScope();
    MonoManagerTestScope(const MonoManagerTestScope&) = delete;
    MonoManagerTestScope& operator=(const MonoManagerTestScope&) = delete;

    /// False when the runtime or the manager cannot be had. Starting again replaces the manager.
    /// The manager lists the test runtime's assemblies as the game's unless a test reloads them
    /// itself (a reload refuses a manager that has images).
    bool Start(bool listTestAssemblies = true);
    MonoManager& Get() { return *m_Manager; }

private:
    MonoManager* m_Manager = nullptr;
};
