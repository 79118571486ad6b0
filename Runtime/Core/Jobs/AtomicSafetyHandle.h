#pragma once
// The native side of the handle scripts attach to a native container so that use after disposal,
// and access the shared version word currently forbids, are caught. A handle is a pointer to a
// shared 32-bit version word plus the version its holder saw: a release advances the shared word,
// so every stale copy fails its next check. The words live in pooled nodes that are never freed
// while the program runs, so even a long-stale handle can be checked safely.
//
// A version word's two low bits are flags and releases advance it in steps of 8. In the handle's
// own version, bit 0 lets it read and bit 1 lets it write without comparing, and bit 2 refuses
// disposal. All functions may be called from any thread.
#include <cstdint>

/// A reference to a pooled version word and the version its holder saw.
struct AtomicSafetyHandle
{
    /// The node's primary word, or its secondary word (4 bytes further) after UseSecondaryVersion.
    uint32_t* versionNode = nullptr;
    /// The version seen, with the handle's flag bits.
    uint32_t version = 0;

    /// A handle on a fresh (or recycled) node, holding the node's current primary version. Any thread.
    static AtomicSafetyHandle Create();
    /// Advances the versions and recycles the node; a stale handle is reported instead. Any thread.
    static void Release(AtomicSafetyHandle handle);
    /// Release, for callers that have made sure no job still uses the buffer. Any thread.
    static void EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle);
    /// Makes a valid handle follow its node's secondary word; a stale handle is reported. Any thread.
    static void UseSecondaryVersion(AtomicSafetyHandle& handle);
    /// Advances the node's secondary word, so handles on it go stale. Any thread.
    static void BumpSecondaryVersion(AtomicSafetyHandle handle);
    /// Marks the handle as one whose buffer may not be disposed of through it (its deallocation
    /// check fails from now on). Any thread.
    static void PrepareUndisposable(AtomicSafetyHandle& handle);
    /// Raises the managed exception unless the handle may read. Any thread.
    static void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle);
    /// Raises the managed exception unless the handle may write. Any thread.
    static void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle);
    /// Raises the managed exception unless the handle may dispose of the buffer. Any thread.
    static void CheckDeallocateAndThrow(AtomicSafetyHandle handle);
};

/// The scripting runtime's raiser of "InvalidOperationException"; it does not return.
using RaiseInvalidOperationExceptionHook = void (*)(const char* format, ...);

/// Installs the raiser (null removes it); until one is installed, failed checks are reported
/// through the log as errors. The scripting layer calls it at start-up. Main thread.
void SetRaiseInvalidOperationExceptionHook(RaiseInvalidOperationExceptionHook hook);
/// The installed raiser, or null.
RaiseInvalidOperationExceptionHook GetRaiseInvalidOperationExceptionHook();
