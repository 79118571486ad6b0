#pragma once

/// The main thread runs the game in the runtime's managed (running) state: the root domain's start
/// leaves it GC-safe, where a runtime call that waits for a lock another runtime thread holds (the
/// finalizer, a collector worker) would enter the GC-safe state a second time, which the runtime
/// aborts on. Start-up puts it in the managed state once, right after the root domain exists; from
/// then on it is GC-safe only while it sleeps in one of the engine's waits (BlockingWait.h), so
/// that a collection started by another thread need not wait for it. So is every other thread the
/// runtime knows that sleeps there in the managed state (a script's own thread inside an internal
/// call); a GC-safe one, or one the runtime does not know, is left as it is. Main thread.
void EnterManagedThreadStateForTheGame();
/// Shutdown, before the runtime's cleanup: the engine's waits no longer change any thread's
/// state; the main thread's stays managed for the cleanup. Main thread.
void WithdrawManagedThreadStateForTheGame();

/// Finds the runtime's switch into the GC-safe state, which the table of runtime functions lacks;
/// again once found changes nothing. Main thread, once the runtime is bound.
void FindGCSafeThreadStateSwitch();
/// Puts the calling thread, attached and in the managed state, in the GC-safe state until it next
/// switches to the managed state, and answers the runtime's record of it; null, the state left
/// as it was, when the runtime has no such switch (or makes no switches at all). Any thread.
void* EnterGCSafeThreadState();

/// Puts the calling thread in the runtime's managed (GC-unsafe) state for the scope's life, and
/// back in the state it had after. A thread the runtime keeps GC-safe holds one around runtime
/// calls that neither switch to managed state themselves nor may run GC-safe. In managed state
/// already (the main thread during the game), or on a thread the runtime does not know, the scope
/// changes nothing.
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
