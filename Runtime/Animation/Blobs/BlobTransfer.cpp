/*
 * Logs as errors the two count failures TransferArray meets; both functions only report, leaving
 * the reader's position and the failing of the read to others.
 */
#include "Runtime/Animation/Blobs/BlobTransfer.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace BlobStoredRead
{
// A negative stored count arrives widened through uint32_t, so -1 is reported as 4294967295.
void ReportCountPastData(const BlockCacheReader& source, const char* field, uint64_t count)
{
    const core::string message = FormatString("Animation data '%s': field %s holds %llu elements, more than the data left",
        source.GetPathName().c_str(), field, static_cast<unsigned long long>(count));
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
}

// The array is already empty here; the caller then moves the reader past its range end.
void ReportRefusedBlock(const BlockCacheReader& source, const char* field, uint64_t count)
{
    const core::string message = FormatString("Animation data '%s': field %s holds %llu elements, and no memory was given for them",
        source.GetPathName().c_str(), field, static_cast<unsigned long long>(count));
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
}
} // namespace BlobStoredRead
