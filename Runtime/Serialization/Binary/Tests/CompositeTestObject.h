#pragma once
// A test class that is not an engine object, holding one field of every common type, whose field
// list is compiled once per stream kind in CompositeTestObject.cpp (as engine classes do).
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Core/Files/StreamedResource.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TestReference.h"

/// Every common field type once, some large enough to cross many blocks.
struct CompositeTestObject
{
    bool m_Enabled = false;
    int8_t m_Small = 0;
    uint16_t m_Short = 0;
    int32_t m_Count = 0;
    uint32_t m_Flags = 0;
    int64_t m_Identifier = 0;
    uint64_t m_Size = 0;
    float m_Weight = 0;
    double m_Precise = 0;
    core::string m_Name;
    dynamic_array<int32_t> m_Numbers;
    dynamic_array<Vector3f> m_Points;
    std::vector<core::string> m_Tags;
    dynamic_array<dynamic_array<float>> m_Rows;
    std::map<core::string, int32_t> m_Table;
    Vector3f m_Position;
    Hash128 m_Hash;
    StreamedResource m_Resource;
    dynamic_array<uint8_t> m_Blob;
    StreamingInfo m_StreamData;
    TestReference m_Owner;
    dynamic_array<TestReference> m_Links;

    static const char* GetTypeString() { return "CompositeTestObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// A filled object whose sizes depend on `seed`.
    static CompositeTestObject Make(int seed);
};

bool operator==(const CompositeTestObject& left, const CompositeTestObject& right);
