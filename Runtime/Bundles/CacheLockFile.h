#pragma once
// A "__lock" file of the asset-bundle cache, held through flock on a descriptor of its own.
//
// A version folder's lock is shared: several processes may use one version at once, and the file
// counts as locked (an exclusive probe fails) for as long as any of them holds it. A temporary
// write folder's lock is exclusive: it has one writer. The file is opened close-on-exec, so a
// program the player launches never inherits a lock, and it is deleted by the last holder only,
// while that holder still has it locked; a holder checks after locking that the path still names
// the file it locked, so nobody ends up holding a lock on a file already deleted.
//
//     CacheLockFile lock;
//     if (lock.Acquire(AppendPathName(versionFolder, "__lock"), false)) ...
//     lock.Release();   // deletes the file when no other holder is left
//
// One thread at a time per object.
#include "Runtime/Memory/Containers/String.h"

class CacheLockFile
{
public:
    CacheLockFile() = default;
    /// Release.
    ~CacheLockFile();
    CacheLockFile(const CacheLockFile&) = delete;
    CacheLockFile& operator=(const CacheLockFile&) = delete;

    /// Creates the file when it is missing, opens it and locks it without blocking (exclusive or
    /// shared); a lock another holder has for a moment only (a probe, a holder deleting the file)
    /// is tried again briefly. False, nothing held, when the lock cannot be had. A held lock is
    /// released first.
    bool Acquire(const core::string& path, bool exclusive);
    /// Unlocks and closes; the file is deleted first when no other process holds it.
    void Release();
    bool IsHeld() const { return m_Descriptor >= 0; }
    /// The open descriptor, -1 when nothing is held.
    int GetDescriptor() const { return m_Descriptor; }

private:
    core::string m_Path;
    int m_Descriptor = -1;
};
