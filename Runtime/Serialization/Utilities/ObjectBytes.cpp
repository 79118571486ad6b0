#include "Runtime/Serialization/Utilities/ObjectBytes.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferOptions.h"

void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes)
{
    WriteObjectToBytesWithOptions(object, bytes, kTransferObjectCopy);
}

void WriteObjectToBytesWithOptions(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options)
{
    // Whatever the array held goes, storage included: the writer grows it from nothing.
    dynamic_array<uint8_t>(bytes.GetMemoryLabel()).swap(bytes);

    MemoryCacheWriter target(bytes);
    BinaryStreamWriteTransfer transfer;
    transfer.Init(options, -2, 0).Init(target);
    object.TransferBinaryWrite(transfer);
    const uint64_t written = transfer.GetCache().GetPosition();
    const bool finished = transfer.GetCache().Finish();
    if (!finished || written != bytes.size())
        ReportFixedPlace("Error while writing serialized data.", kLogModeError);
}

void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t options)
{
    // The memory source only reads the array it is given.
    MemoryCacheReader source(const_cast<dynamic_array<uint8_t>&>(bytes));
    BinaryStreamReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(options, object.GetMemoryLabel());
    reader.Init(source, 0, bytes.size());
    object.TransferBinaryRead(transfer);
    // The reader stops at the end of the array and flags the read that wanted more, so the flag
    // is what tells an array too short for the object.
    const bool overran = reader.IsOutOfRange();
    const uint64_t end = reader.End();
    if (overran || end > bytes.size())
        ReportFixedPlace("Error while reading serialized data.", kLogModeError);
}
