#pragma once
// The lock that keeps a second copy of the same game from starting: an exclusive, non-blocking
// flock on a file, held by an open descriptor until the process ends (the system drops it when
// the process goes, however it goes). Main thread.

/// Opens (creating it) the file and takes the lock. True when another process holds it, and after
/// any other locking error, which prints "Error acquiring lock on %s: %s\n"; false when this
/// process took it (or holds it already) or the file could not be opened at all.
bool AcquireSingleInstanceLockFile(const char* path);
