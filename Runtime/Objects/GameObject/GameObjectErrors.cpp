/*
 * Turns a message and an instance ID into one error report for the log.
 */
#include "Runtime/Objects/GameObject/GameObjectErrors.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

void ReportGameObjectError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}
