/*
 * Turns an error posted by the processing thread into a log entry, looking the material up by its
 * ID since it may have gone in the meantime.
 */
#include "Runtime/Procedural/System/SubstanceErrorLog.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

void LogSubstancePostedError(const SubstancePostedError& error)
{
    Object* material = ResolveInstanceID(error.materialID);
    const char* name = material != nullptr ? material->GetName() : "INVALID";
    char message[512];
    // A longer text is cut to 511 characters.
    std::snprintf(message, sizeof(message), "%s Material(%s) Error Code (%u)", error.message, name, error.code);
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, material != nullptr ? error.materialID : 0);
}
