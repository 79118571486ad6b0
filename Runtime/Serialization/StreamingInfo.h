#pragma once
// A streamed-data record: where an object's bulk data lies in a companion resource file. Stored
// as "StreamingInfo": "offset" (UInt32), "size" (UInt32), then "path" as a string. The kinds move
// it with their TransferStreamingInfo. A plain value.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// The location of an object's streamed data.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
