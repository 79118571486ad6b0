// The names and types the common field types give their stored fields, as the type tree shows
// them: what a type-checked read of an older layout looks fields up by.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/Tests/FieldRecordingTransfer.h"
#include "Runtime/Serialization/Tests/TestReference.h"

namespace
{
// Runs default values of the field types through a FieldRecordingTransfer and compares the
// recorded lines with the expected tree. Describe builds the value, transfers it under the given
// name and returns the lines, so the test needs no stored data. In a line the leading spaces give
// the depth, followed by the name, the type and, for basic types, the byte size.
template<class T>
std::vector<std::string> Describe(const char* name)
{
    T value = T();
    FieldRecordingTransfer transfer;
    transfer.Transfer(value, name);
    return transfer.Lines();
}

TEST(FieldDescription, EachCommonTypeNamesItsStoredFields)
{
    // The root line comes first, then one line for each byte, one level deeper.
    std::vector<std::string> hash = {"m_Hash Hash128"};
    for (int i = 0; i < 16; ++i)
        hash.push_back(" bytes[" + std::to_string(i) + "] UInt8 1");
    EXPECT_EQ(Describe<Hash128>("m_Hash"), hash);

    // The string's Array line has flags 1 because its traits pass kTransferMetaHidden; the vector
    // and map below pass no flags and show none.
    EXPECT_EQ(Describe<StreamedResource>("m_Resource"), (std::vector<std::string>{
        "m_Resource StreamedResource",
        " m_Source string",
        "  Array Array flags 1 +align",
        "   size int 4",
        "   data char 1",
        " m_Offset UInt64 8",
        " m_Size UInt64 8",
    }));

    // The array is empty, yet its element type is still described under data.
    EXPECT_EQ(Describe<dynamic_array<Vector3f>>("m_Points"), (std::vector<std::string>{
        "m_Points vector",
        " Array Array +align",
        "  size int 4",
        "  data Vector3f",
        "   x float 4",
        "   y float 4",
        "   z float 4",
    }));

    using Table = std::map<core::string, int32_t>;
    // The key's own Array sits inside the pair, so alignment is marked twice: after the key's
    // characters and after the whole map.
    EXPECT_EQ(Describe<Table>("m_Table"), (std::vector<std::string>{
        "m_Table map",
        " Array Array +align",
        "  size int 4",
        "  data pair",
        "   first string",
        "    Array Array flags 1 +align",
        "     size int 4",
        "     data char 1",
        "   second int 4",
    }));

    EXPECT_EQ(Describe<TestReference>("m_Owner"), (std::vector<std::string>{
        "m_Owner PPtr<TestObject>",
        " m_FileID int 4 flags 1",
        " m_PathID SInt64 8 flags 1",
    }));
}
}
