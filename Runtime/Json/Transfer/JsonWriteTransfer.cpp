/*
 * Grows a document tree under one allocator and prints it with a RapidJSON writer. Each value is
 * filled while it is the current node and then moved into its parent by AddMember, and a stack of
 * meta flags follows the nesting by push and pop. No text exists until an output method walks the
 * finished tree. Both output methods go through WriteDocument and differ only in the sink they
 * hand it.
 */
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Json/Streams/JsonFileWriteStream.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
constexpr size_t kWriterReservedLevels = 64;
// The writers' own level stacks start with room for this many levels.
constexpr size_t kWriterLevels = 32;

// RapidJSON's output stream concept over a byte array under the temporary label.
class JsonByteOutput
{
public:
    using Ch = char;
    explicit JsonByteOutput(dynamic_array<char>& bytes) : m_Bytes(bytes) {}
    void Put(char c) { m_Bytes.push_back(c); }
    void Flush() {}

private:
    dynamic_array<char>& m_Bytes;
};

template<class Output>
using CompactWriter = rapidjson::Writer<Output, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator,
    rapidjson::kWriteNanAndInfFlag>;

// The library's pretty writer drops its write flags on the way to its base, so it refuses NaN and
// the infinities: it gets the bare tokens the compact writer writes here instead.
template<class Output>
class PrettyWriter : public rapidjson::PrettyWriter<Output, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator>
{
public:
    using Base = rapidjson::PrettyWriter<Output, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator>;
    using Base::Base;

    // Hides the base method rather than overriding it: Accept is a template over the handler's
    // type, so it finds this version only when it is handed this class and not a reference to
    // Base.
    bool Double(double value)
    {
        if (std::isfinite(value))
            return Base::Double(value);
        // PrettyPrefix writes the comma, line break and indent due before a value and counts the
        // value in its level. Without it the token would run into the text before it and the
        // writer would lose track of whether a name or a value comes next.
        this->PrettyPrefix(rapidjson::kNumberType);
        const char* token = std::isnan(value) ? "NaN" : value < 0.0 ? "-Infinity" : "Infinity";
        for (; *token != '\0'; ++token)
            this->os_->Put(*token);
        return true;
    }
};

template<class Output>
void WriteDocument(const JsonDocument& document, Output& output, bool pretty)
{
    // Declared before the writers because they hold a pointer to it and give their level stack
    // back when they are destroyed.
    JsonTempAllocator stackAllocator;
    if (pretty)
    {
        PrettyWriter<Output> writer(output, &stackAllocator, kWriterLevels);
        writer.SetIndent(' ', 4);
        document.Accept(writer);
    }
    else
    {
        CompactWriter<Output> writer(output, &stackAllocator, kWriterLevels);
        document.Accept(writer);
    }
}
} // namespace

JsonWriteTransfer::JsonWriteTransfer(uint32_t options)
    : m_MetaFlags(kMemTempAlloc), m_Document(rapidjson::kObjectType, &m_Allocator, 1024, &m_Allocator)
{
    m_Options = options;
    m_MetaFlags.reserve(kWriterReservedLevels);
    // This bottom entry lets GetMetaFlags read the top without testing for an empty stack.
    m_MetaFlags.push_back(kNoTransferMetaFlags);
    m_Current = &m_Document;
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    JsonValueFree(m_Document);
}

void JsonWriteTransfer::PushMetaFlags(uint32_t metaFlags)
{
    m_MetaFlags.push_back(metaFlags | GetMetaFlags());
}

void JsonWriteTransfer::PopMetaFlags()
{
    // The bottom entry stays: an unbalanced pop must not leave the stack empty.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
}

void JsonWriteTransfer::SetVersion(int32_t version)
{
    // The longest value, -2147483648, takes 11 characters and a NUL, so 16 bytes hold any version.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", version);
    JsonValue value(digits, static_cast<rapidjson::SizeType>(std::strlen(digits)), m_Allocator);
    AddMember(*m_Current, "serializedVersion", value);
    JsonValueFree(value);
}

void JsonWriteTransfer::OutputToString(core::string& out, bool pretty) const
{
    dynamic_array<char> bytes(kMemTempAlloc);
    JsonByteOutput output(bytes);
    WriteDocument(m_Document, output, pretty);
    // The byte array carries no terminating NUL, so its length goes along with it.
    out.assign(bytes.data(), bytes.size());
}

void JsonWriteTransfer::OutputToStream(JsonFileWriteStream& stream, bool pretty) const
{
    WriteDocument(m_Document, stream, pretty);
}

void JsonWriteTransfer::AddMember(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        // The key gets its own copy of the name, so the caller's buffer need not last until
        // output. A null name becomes an empty key.
        JsonValue key(name != nullptr ? name : "", static_cast<rapidjson::SizeType>(name != nullptr ? std::strlen(name) : 0),
            m_Allocator);
        parent.AddMember(key, value, m_Allocator);
    }
    else if (parent.IsArray())
    {
        parent.PushBack(value, m_Allocator);
    }
    else
    {
        ReportError("Unexpected node type.");
    }
}

void JsonWriteTransfer::SetHexString(const void* eightBytes)
{
    // Two digits for each of eight bytes fill the array and leave no room for a NUL, hence the
    // explicit length below. On a little-endian machine the integer 1 gives 0100000000000000.
    char digits[16];
    BytesToHexString(eightBytes, 8, digits);
    SetString(digits, sizeof(digits));
}

void JsonWriteTransfer::SetString(const char* text, size_t length)
{
    // A DOM string's length is 32 bits; longer text is cut rather than wrapped.
    const size_t kept = length > std::numeric_limits<rapidjson::SizeType>::max()
        ? std::numeric_limits<rapidjson::SizeType>::max() : length;
    m_Current->SetString(text, static_cast<rapidjson::SizeType>(kept), m_Allocator);
}

void JsonAddMember(JsonWriteTransfer& transfer, JsonValue& parent, const char* name, JsonValue& value)
{
    transfer.AddMember(parent, name, value);
}

void JsonSetString(JsonWriteTransfer& transfer, const char* text)
{
    transfer.SetString(text, text != nullptr ? std::strlen(text) : 0);
}
