#pragma once

/// Puts the calling thread in the runtime's managed (GC-unsafe) state for the scope's life, and
/// back in the state it had after. A thread the runtime left GC-safe (the one that started the
/// root domain) must hold one around runtime calls that neither switch to managed state
/// themselves nor may run GC-safe: a call that allocates or waits for a lock another runtime
/// thread holds would enter the GC-safe state a second time, which the runtime aborts on. In
/// managed state already, or on a thread the runtime does not know, the scope changes nothing.
class ManagedThreadStateScope
{
public:
    ManagedThreadStateScope();
    ~ManagedThreadStateScope();
    ManagedThreadStateScope(const ManagedThreadStateScope&) = delete;
    ManagedThreadStateScope& operator=(const ManagedThreadStateScope&) = delete;

private:
    void* m_PreviousState;
};
