/*
 * Formats archive error texts and logs them as errors; the path variant passes its finished text
 * to the plain one.
 */
#include "Runtime/FileSystem/Archive/ArchiveErrors.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

void ReportArchiveError(const core::string& message)
{
    ReportFixedPlace(message.c_str(), kLogModeError);
}

void ReportArchiveErrorWithPath(const char* format, const char* path)
{
    ReportArchiveError(FormatString(format, path));
}
