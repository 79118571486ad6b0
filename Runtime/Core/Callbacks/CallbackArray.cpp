#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Core/Logging/LogEntry.h"

void ReportCallbackArrayFull()
{
    ReportLogEntry("Callback registration failed. Increase kMaxCallback.", 0, "", 0, kLogModeInternalError);
}
