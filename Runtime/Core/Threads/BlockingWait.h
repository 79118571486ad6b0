#pragma once
// A thread about to sleep in one of the engine's waits (a semaphore, a contended mutex, a timed
// sleep) says so through a BlockingWaitScope, and says when it woke. The scripting layer listens:
// it keeps the main thread in the managed runtime's running state for the game, as script threads
// run their calls into the engine, and while such a thread sleeps the runtime's collector must be
// able to go on without it. With nothing installed a scope costs one atomic load. Any thread.

/// What is told of every wait. `enter` runs before the thread sleeps and answers a token (null for
/// nothing to undo); `leave` runs after it woke, with that token, unless the token is null.
struct BlockingWaitServices
{
    void* (*enter)();
    void (*leave)(void* token);
};

/// Installs (null withdraws) the services; the installer keeps them alive while installed. Main
/// thread, at start-up and shutdown.
void SetBlockingWaitServices(const BlockingWaitServices* services);

/// Tells the installed services of one wait for the scope's life.
class BlockingWaitScope
{
public:
    BlockingWaitScope();
    ~BlockingWaitScope();
    BlockingWaitScope(const BlockingWaitScope&) = delete;
    BlockingWaitScope& operator=(const BlockingWaitScope&) = delete;

private:
    void (*m_Leave)(void* token);
    void* m_Token;
};
