#pragma once
// The transfer kind that builds a JSON document from values: a class's field list runs over it as
// over the other kinds, each field becoming one member of the node being written (an object for a
// structure, an array for a container, whose elements are written under the ignored name "data").
//
//     JsonWriteTransfer transfer(kNoTransferOptions);
//     transfer.Transfer(settings, "settings");     // {"settings":{...}}
//     core::string text;
//     transfer.OutputToString(text, false);
//
// Meta flags accumulate downwards: kTransferMetaUInt8IsBool writes a UInt8 as true or false,
// kTransferMetaInt64AsHexString a 64-bit integer as 16 lower-case hexadecimal digits of its bytes
// in memory order, and under kTransferSkipSkippableFields a field carrying
// kTransferMetaSkippableField is left out. One thread per transfer.
#include <cstdint>
#include <cstring>      // a string's characters up to its first NUL
#include <type_traits>  // the scalar forms

#include "Runtime/Json/Transfer/JsonDocument.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"

class JsonFileWriteStream;

class JsonWriteTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::JsonWrite;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    /// An empty root object as the current node.
    explicit JsonWriteTransfer(uint32_t options);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    /// Pushes `metaFlags` combined with the current top; the top is the field's effective flags.
    void PushMetaFlags(uint32_t metaFlags);
    void PopMetaFlags();
    /// The effective meta flags of the field being written.
    uint32_t GetMetaFlags() const { return m_MetaFlags[m_MetaFlags.size() - 1]; }

    /// Adds "serializedVersion" holding the version as decimal text ("2") to the current node.
    void SetVersion(int32_t version);
    /// Padding has no JSON form.
    void Align() {}

    /// Serializes the document into `out` (replacing it): compact, or four-space pretty output.
    void OutputToString(core::string& out, bool pretty) const;
    /// Writes the same text into a file stream.
    void OutputToStream(JsonFileWriteStream& stream, bool pretty) const;

    /// The node the next field is added to, and the document it belongs to.
    JsonValue* GetCurrentNode() const { return m_Current; }
    void SetCurrentNode(JsonValue* node) { m_Current = node; }
    JsonDocument& GetDocument() { return m_Document; }
    JsonTempAllocator& GetAllocator() { return m_Allocator; }

    // The transfer protocol (TransferBase.h).

    /// A field: one member of the current node (or the next element of an array).
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if (IsSkipped(metaFlags))
            return;
        PushMetaFlags(metaFlags);
        JsonValue value(rapidjson::kObjectType);
        JsonValue* parent = m_Current;
        m_Current = &value;
        SerializeTraits<T>::Transfer(data, *this);
        m_Current = parent;
        AddMember(*parent, name, value);
        PopMetaFlags();
        JsonValueFree(value);
    }
    /// A basic value, by the scalar forms.
    template<class T>
    void TransferBasicData(T& data)
    {
        const uint32_t flags = GetMetaFlags();
        if constexpr (std::is_same_v<T, bool>)
            m_Current->SetBool(data);
        else if constexpr (std::is_same_v<T, uint8_t>)
        {
            if ((flags & kTransferMetaUInt8IsBool) != 0)
                m_Current->SetBool(data != 0);
            else
                m_Current->SetUint(data);
        }
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
        {
            if ((flags & kTransferMetaInt64AsHexString) != 0)
                SetHexString(&data);
            else if constexpr (std::is_same_v<T, int64_t>)
                m_Current->SetInt64(data);
            else
                m_Current->SetUint64(data);
        }
        else if constexpr (std::is_floating_point_v<T>)
            m_Current->SetDouble(static_cast<double>(data));
        else if constexpr (std::is_signed_v<T>)
            m_Current->SetInt(static_cast<int32_t>(data));
        else
            m_Current->SetUint(static_cast<uint32_t>(data));
    }
    /// A string as a JSON string; any other container as an array of its elements.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (std::is_same_v<Container, core::string>)
            SetString(data.c_str(), strnlen(data.c_str(), data.size()));
        else
        {
            m_Current->SetArray();
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

private:
    bool IsSkipped(uint32_t metaFlags) const
    {
        return HasOption(kTransferSkipSkippableFields) && (metaFlags & kTransferMetaSkippableField) != 0;
    }
    void AddMember(JsonValue& parent, const char* name, JsonValue& value);
    void SetHexString(const void* eightBytes);
    void SetString(const char* text, size_t length);

    JsonTempAllocator m_Allocator;
    dynamic_array<uint32_t> m_MetaFlags;
    JsonValue* m_Current = nullptr;
    JsonDocument m_Document;

    friend void JsonAddMember(JsonWriteTransfer&, JsonValue&, const char*, JsonValue&);
    friend void JsonSetString(JsonWriteTransfer&, const char*);
};

/// Adds a finished value to `parent`: an object gains a member of that name (the name is copied; a
/// name written twice is there twice), an array its next element (the name is ignored); any other
/// parent logs "Unexpected node type." and adds nothing. The value is moved out and left null.
void JsonAddMember(JsonWriteTransfer& transfer, JsonValue& parent, const char* name, JsonValue& value);
/// Makes the current node a string holding a copy of the NUL-terminated text.
void JsonSetString(JsonWriteTransfer& transfer, const char* text);
