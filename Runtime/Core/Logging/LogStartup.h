#pragma once
// The player start-up's use of the log options, in the order it calls them:
//   const bool logFileGiven = ApplyLogFileOption();   // first thing after storing the command line
//   OpenCleanedLogFileOrExit();
//   ...                                                // engine start-up
//   UseDefaultPlayerLog(GetPlayerPrefsFolder());       // once the preferences folder is known
// Main thread only, after StoreCommandLine.

/// Passes the first value of "-logfile" to SetLogFilePath at once (no value or "-": standard
/// output); returns whether the option was given.
bool ApplyLogFileOption();
/// With "-cleanedLogFile", opens the cleaned log and ends the process with status 127 when that
/// fails; without the option, does nothing.
void OpenCleanedLogFileOrExit();
/// Without "-nolog" and "-logfile", prints "Logging to <folder>/Player.log" and makes that file
/// the log file; returns whether it did.
bool UseDefaultPlayerLog(const char* playerPrefsFolder);
