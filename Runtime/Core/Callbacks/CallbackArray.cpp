/*
 * Reports a refused registration as an internal error; CallbackArray::Append then returns false,
 * its entries unchanged.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

void ReportCallbackArrayFull()
{
    ReportFixedPlace("Callback registration failed. Increase kMaxCallback.", kLogModeInternalError);
}
