#include "Runtime/Objects/GameObject/GameObjectErrors.h"

#include "Runtime/Core/Logging/LogEntry.h"

void ReportGameObjectError(const char* message, int32_t instanceID, std::source_location where)
{
    ReportLogEntry(message, 0, where.file_name(), int32_t(where.line()), kLogModeError, instanceID);
}
