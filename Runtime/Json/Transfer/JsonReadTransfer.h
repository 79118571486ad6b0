#pragma once
// The transfer kind that hands values out of parsed JSON text: a class's field list runs over it
// as over the other kinds, each field looked up as a member of the current node (by its exact
// bytes, then under the old names the field-rename registry gives for the current type name) and
// converted by the scalar rules; an absent member leaves its field as it was.
//
//     JsonReadTransfer transfer(text.c_str(), kNoTransferOptions);
//     if (transfer.GetParseError() == rapidjson::kParseErrorNone)
//         transfer.Transfer(settings, "settings");
//
// The text is untrusted: every node's kind is tested before its value is taken, numbers outside a
// field's range are clamped, and a text that does not parse leaves a null root (the caller reports
// the error code). One thread per transfer; in-situ text must outlive the transfer.
#include <cstddef>
#include <cstdint>
#include <type_traits>  // the scalar conversions

#include "Runtime/Json/Transfer/JsonDocument.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"

class JsonFileReadStream;

class JsonReadTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::JsonRead;
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    /// Parses a NUL-terminated text, copying its strings into the document.
    JsonReadTransfer(const char* text, uint32_t options);
    /// With `inSitu`, parses writable NUL-terminated text in place (strings are unescaped inside it
    /// and the document points into it); without, as the constructor above.
    JsonReadTransfer(char* text, uint32_t options, bool inSitu);
    /// Parses the text of a file stream (never in place).
    JsonReadTransfer(JsonFileReadStream& stream, uint32_t options);
    ~JsonReadTransfer();
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    /// The parse result: 0 (kParseErrorNone) on success, and where parsing stopped.
    rapidjson::ParseErrorCode GetParseError() const { return m_Document.GetParseError(); }
    size_t GetParseErrorOffset() const { return m_Document.GetErrorOffset(); }

    /// Pushes a level {version not looked up, `metaFlags` combined with the current top's}.
    void PushLevel(uint32_t metaFlags);
    void PopLevel();
    /// The effective meta flags of the value being read.
    uint32_t GetMetaFlags() const { return m_Levels[m_Levels.size() - 1].metaFlags; }
    /// The serialized version of the current level: its "serializedVersion" member, 1 without one;
    /// looked up once per level.
    int32_t GetVersion();
    /// The class's expected version has no effect on reading: GetVersion answers what was stored.
    void SetVersion(int32_t /*version*/) {}
    void Align() {}

    /// The member of the current node with exactly that name (or the next array element), with no
    /// old-name step; null when absent.
    JsonValue* FindChild(const char* name);

    /// Set when an operation found its member and read it; callers that must know clear it first.
    bool DidReadLastField() const { return m_DidRead; }
    void ClearDidRead() { m_DidRead = false; }
    void MarkDidRead() { m_DidRead = true; }

    /// Logs "Unexpected node type." as an error: a container member of the wrong kind.
    void ReportUnexpectedNodeType();

    JsonValue* GetCurrentNode() const { return m_Current; }
    void SetCurrentNode(JsonValue* node) { m_Current = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }
    /// The root after a successful parse (null otherwise).
    JsonValue* GetRoot() { return m_Document.IsNull() ? nullptr : &m_Document; }

    // The transfer protocol (TransferBase.h).

    /// A field: its member read into `data`; absent, `data` keeps its value. A null name takes the
    /// current array's next element.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if (IsSkipped(metaFlags))
            return;
        if (name != nullptr && (m_Current == nullptr || !m_Current->IsObject()))
            return;
        JsonValue* member = JsonFindMemberIn(m_Current, name);
        JsonValue* const savedNode = m_Current;
        const char* const savedTypeName = m_CurrentTypeName;
        m_Current = member;
        m_CurrentTypeName = SerializeTraits<T>::GetTypeString();
        if (member != nullptr)
        {
            PushLevel(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopLevel();
            m_DidRead = true;
        }
        m_Current = savedNode;
        m_CurrentTypeName = savedTypeName;
    }
    /// A basic value from the current node, by the scalar conversions.
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            data = ReadBool();
        else if constexpr (std::is_same_v<T, uint8_t>)
            data = ReadUInt8();
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
            ReadInt64(&data, std::is_signed_v<T>);
        else if constexpr (std::is_same_v<T, float>)
            data = ReadFloat();
        else if constexpr (std::is_same_v<T, double>)
            data = ReadDouble();
        else if constexpr (std::is_signed_v<T>)
            data = static_cast<T>(ReadSignedUpTo32(sizeof(T)));
        else
            data = static_cast<T>(ReadUnsignedUpTo32(sizeof(T)));
    }
    /// A string from the node's text; any other container from an array node: resized to its
    /// element count and read element by element (a null node empties it, another kind logs
    /// "Unexpected node type." and keeps it).
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = typename Container::value_type;
        if constexpr (std::is_same_v<Container, core::string>)
            ReadValueAsString(data);
        else
        {
            if (m_Current == nullptr || m_Current->IsNull())
            {
                SerializeTraits<Container>::ResizeSTLStyleArray(data, 0);
                return;
            }
            if (!m_Current->IsArray())
            {
                ReportUnexpectedNodeType();
                return;
            }
            JsonValue* const array = m_Current;
            const char* const savedTypeName = m_CurrentTypeName;
            const rapidjson::SizeType count = array->Size();
            SerializeTraits<Container>::ResizeSTLStyleArray(data, count);
            for (rapidjson::SizeType i = 0; i < count; ++i)
            {
                m_Current = &(*array)[i];
                m_CurrentTypeName = SerializeTraits<Element>::GetTypeString();
                SerializeTraits<Element>::Transfer(data[i], *this);
            }
            m_Current = array;
            m_CurrentTypeName = savedTypeName;
        }
    }

private:
    struct Level
    {
        int32_t version;
        uint32_t metaFlags;
    };

    void Prepare();
    bool IsSkipped(uint32_t metaFlags) const
    {
        return HasOption(kTransferSkipSkippableFields) && (metaFlags & kTransferMetaSkippableField) != 0;
    }
    JsonValue* JsonFindMemberIn(JsonValue* node, const char* name);
    JsonValue* FindExact(JsonValue* node, const char* name);

    bool ReadBool() const;
    uint8_t ReadUInt8() const;
    int32_t ReadSignedUpTo32(size_t bytes) const;
    uint32_t ReadUnsignedUpTo32(size_t bytes) const;
    void ReadInt64(void* destination, bool isSigned) const;
    float ReadFloat() const;
    double ReadDouble() const;
    void ReadValueAsString(core::string& out) const;

    JsonTempAllocator m_Allocator;
    const char* m_CurrentTypeName = nullptr;
    bool m_DidRead = false;
    JsonValue* m_Current = nullptr;
    dynamic_array<Level> m_Levels;
    JsonDocument m_Document;
    dynamic_array<uint32_t> m_ArrayCursor;

    friend JsonValue* JsonFindMember(JsonReadTransfer&, JsonValue*, const char*);
    friend void JsonReadValueAsString(JsonReadTransfer&, core::string&);
};

/// The node's member of that name (an array: its next element by the array cursor), then under the
/// old names registered for (current type name, name); null when none.
JsonValue* JsonFindMember(JsonReadTransfer& transfer, JsonValue* node, const char* name);
/// The current node as text: a string's characters, "true"/"false", an integer in decimal, a
/// double as "%f"; empty for null, objects and arrays.
void JsonReadValueAsString(JsonReadTransfer& transfer, core::string& out);
