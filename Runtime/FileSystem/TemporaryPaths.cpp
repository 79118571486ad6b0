/*
 * Builds names from random GUIDs and, for probes and cache folders, goes on to create something
 * under them. The two path makers loop until no file has the candidate name; GetTemporaryFilePath
 * and IsDirectoryWritable build on the first of them. CreateTemporaryCacheDirectory runs its own
 * loop instead, because it must count attempts and report failures.
 */
#include "Runtime/FileSystem/TemporaryPaths.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Values/GUID.h"

namespace
{
core::string NewTemporaryGUIDText()
{
    return GUIDToString(GenerateGUID());
}
}

// The GUID follows the prefix directly, so a separator has to be part of the prefix: "a/b-" gives
// "a/b-" and 32 digits.
core::string MakeUniquePath(const core::string& prefix)
{
    core::string candidate;
    do
        candidate = prefix + NewTemporaryGUIDText();
    while (IsFileCreated(candidate));
    return candidate;
}

core::string MakeUniquePathInFolder(const core::string& folder)
{
    core::string candidate;
    do
        candidate = AppendPathName(folder, NewTemporaryGUIDText());
    while (IsFileCreated(candidate));
    return candidate;
}

core::string GetTemporaryFilePath()
{
    return MakeUniquePath(core::string("Temp/QueltTempFile-"));
}

bool IsDirectoryWritable(const core::string& folder)
{
    // For the folder "a" the probe is "a/QueltTempFile-" followed by the digits.
    const core::string name = MakeUniquePath(AppendPathName(folder, core::string("QueltTempFile-")));
    FileEntry probe(name.c_str());
    const bool created = probe.CreateFile();
    // Only a probe this call created is removed: a file that took the name meanwhile is not ours.
    if (created)
        probe.Delete(false);
    return created;
}

core::string CreateTemporaryCacheDirectory(const char* base, uint64_t attempts)
{
    const core::string baseText(base != nullptr ? base : "");
    // With attempts 0 the body never runs, and the result is empty without a warning.
    for (uint64_t attempt = 0; attempt < attempts; ++attempt)
    {
        core::string candidate(baseText.GetMemoryLabel());
        candidate = baseText + NewTemporaryGUIDText();
        FileEntry entry(candidate.c_str());
        // A taken name uses up an attempt just as a failed creation does.
        if (entry.Exists())
        {
            const core::string message = FormatString("Temporary cache directory '%s' exists", candidate.c_str());
            ReportFixedPlace(message.c_str(), kLogModeWarning);
            continue;
        }
        if (entry.CreateDirectory())
            return candidate;
        const core::string message = FormatString("Failed to create temporary cache directory '%s'", candidate.c_str());
        ReportFixedPlace(message.c_str(), kLogModeWarning);
    }
    return core::string();
}
