#pragma once
// Opens the player log with the desktop's default application. Main thread (a script call).

/// Hands the kept log file path (the empty text when none is kept) to the platform's opener and
/// returns without waiting for it.
void OpenConsoleFile();
