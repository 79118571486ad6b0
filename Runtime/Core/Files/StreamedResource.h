#pragma once
// The reference from an asset to a byte range of a separate resource file (audio clip data, video
// files). Its stored form is the field list m_Source ("string"), m_Offset ("UInt64"), m_Size
// ("UInt64"), in that order; the transfers that read and write it belong to the serialization
// layer, which walks these three members. The record holds no object references.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// A byte range of a resource file. Plain value: any thread, one writer at a time.
struct StreamedResource
{
    /// Path of the resource file holding the data.
    core::string m_Source;
    /// Byte offset of the data in that file.
    uint64_t m_Offset = 0;
    /// Byte count of the data.
    uint64_t m_Size = 0;
};

/// True when the sources have the same length and bytes and offset and size are equal.
bool operator==(const StreamedResource& left, const StreamedResource& right);
