#pragma once
// The lock that keeps a second copy of the same game from starting: an exclusive, non-blocking
// flock on the game's "Lock" file, held by an open descriptor until the lock object goes or the
// process ends (the system drops it when the process goes, however it goes). The descriptor is
// close-on-exec, so programs the player starts never hold the lock on. Main thread.
#include "Runtime/Memory/Containers/String.h"

class SingleInstanceLock
{
public:
    /// Opens the lock file, created owner-only when missing; an existing file keeps its content,
    /// and a symbolic link is refused. When that fails prints "Error opening %s: %s\n" and the lock
    /// can never be taken.
    explicit SingleInstanceLock(const core::string& lockFilePath);
    /// Releases the lock and closes the file, which stays where it is.
    virtual ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    /// Takes the lock. True when another process holds it, and after any other locking error,
    /// which prints "Error acquiring lock on %s: %s\n"; false when this object now holds it (or
    /// held it already) or the file could not be created.
    bool AcquireSingleInstanceLock();

    const core::string& GetPath() const { return m_Path; }
    /// The lock file's descriptor, -1 when it could not be created.
    int GetDescriptor() const { return m_Descriptor; }

private:
    core::string m_Path;
    int m_Descriptor = -1;
};

/// A new lock object for the file "Lock" in `folder`; the caller owns it.
SingleInstanceLock* OpenSingleInstanceLockFile(const core::string& folder);
