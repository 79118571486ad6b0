#pragma once
// How the file system reads a script's stream object: the scripting layer attaches loading threads,
// makes the pinned managed read buffer and calls the core assembly's static stream helpers for it.
// Installed with the other scripting layer services once the root domain exists. Main thread.
void InstallManagedStreamCallServices();
void WithdrawManagedStreamCallServices();
