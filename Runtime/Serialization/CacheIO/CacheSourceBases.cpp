/*
 * Gives the reader and writer interfaces a default GetAddressOfMemory that logs an error and
 * returns null, so a source without contiguous contents need not override it.
 */
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"
#include "Runtime/Serialization/CacheIO/CacheWriterBase.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ReportFixedPlace("GetAddressOfMemory called on CacheReaderBase which does not support it", kLogModeError);
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ReportFixedPlace("GetAddressOfMemory called on CacheWriterBase which does not support it", kLogModeError);
    return nullptr;
}
