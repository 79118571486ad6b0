#include "Runtime/Cloud/Events/CloudEventWriter.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kTextAlignment = 16;

// rapidjson's escapes: the short forms it knows, \u00XX (upper-case digits) for the other control
// characters, and the quote and backslash; every other byte, UTF-8 included, goes as it is.
constexpr char kEscapes[32] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
};

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}
} // namespace

CloudEventTextOutput::~CloudEventTextOutput()
{
    if (m_Begin != m_Inline)
        FreeMemory(m_Begin, kMemTempAlloc);
}

void CloudEventTextOutput::Grow(size_t count)
{
    const size_t used = static_cast<size_t>(m_At - m_Begin);
    const size_t capacity = std::max(static_cast<size_t>(m_End - m_Begin) * 2, used + count);
    char* grown = static_cast<char*>(AllocateMemory(capacity, kTextAlignment, kMemTempAlloc));
    std::memcpy(grown, m_Begin, used);
    if (m_Begin != m_Inline)
        FreeMemory(m_Begin, kMemTempAlloc);
    m_Begin = grown;
    m_At = grown + used;
    m_End = grown + capacity;
}

void CloudEventTextOutput::MoveTo(core::string& out) const
{
    out.assign(m_Begin, static_cast<size_t>(m_At - m_Begin));
}

void CloudEventWriter::WriteString(const char* text, size_t length)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    m_Output.Put('"');
    const char* end = text + length;
    while (text != end)
    {
        const char* run = text;
        while (text != end && !NeedsEscape(static_cast<unsigned char>(*text)))
            ++text;
        m_Output.Append(run, static_cast<size_t>(text - run));
        if (text == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*text++);
        char escaped[6] = {'\\', static_cast<char>(c), 0, 0, 0, 0};
        if (c >= 0x20)
        {
            m_Output.Append(escaped, 2);
            continue;
        }
        escaped[1] = kEscapes[c];
        if (escaped[1] != 'u')
        {
            m_Output.Append(escaped, 2);
            continue;
        }
        escaped[2] = '0';
        escaped[3] = '0';
        escaped[4] = kHexDigits[c >> 4];
        escaped[5] = kHexDigits[c & 0xF];
        m_Output.Append(escaped, 6);
    }
    m_Output.Put('"');
}

void CloudEventWriter::Write(const char* name, int32_t value)
{
    Name(name);
    m_Output.Commit(rapidjson::internal::i32toa(value, m_Output.Reserve(11)));
    m_NeedsComma = true;
}

void CloudEventWriter::Write(const char* name, uint32_t value)
{
    Name(name);
    m_Output.Commit(rapidjson::internal::u32toa(value, m_Output.Reserve(10)));
    m_NeedsComma = true;
}

void CloudEventWriter::Write(const char* name, int64_t value)
{
    Name(name);
    m_Output.Commit(rapidjson::internal::i64toa(value, m_Output.Reserve(21)));
    m_NeedsComma = true;
}

void CloudEventWriter::Write(const char* name, uint64_t value)
{
    Name(name);
    m_Output.Commit(rapidjson::internal::u64toa(value, m_Output.Reserve(20)));
    m_NeedsComma = true;
}

void CloudEventWriter::Write(const char* name, double value)
{
    Name(name);
    if (std::isnan(value))
        m_Output.Append("NaN", 3);
    else if (std::isinf(value))
    {
        if (value < 0.0)
            m_Output.Append("-Infinity", 9);
        else
            m_Output.Append("Infinity", 8);
    }
    else
        m_Output.Commit(rapidjson::internal::dtoa(value, m_Output.Reserve(25)));
    m_NeedsComma = true;
}

// rapidjson's handler concept over the writer, for a ready value's Accept.
class CloudEventWriter::ValueHandler
{
public:
    using Ch = char;
    explicit ValueHandler(CloudEventWriter& writer) : m_Writer(writer) {}

    bool Null()
    {
        m_Writer.Name(TakeKey());
        m_Writer.m_Output.Append("null", 4);
        m_Writer.m_NeedsComma = true;
        return true;
    }
    bool Bool(bool value) { return Value(value); }
    bool Int(int value) { return Value(static_cast<int32_t>(value)); }
    bool Uint(unsigned value) { return Value(static_cast<uint32_t>(value)); }
    bool Int64(int64_t value) { return Value(value); }
    bool Uint64(uint64_t value) { return Value(value); }
    bool Double(double value) { return Value(value); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool)
    {
        m_Writer.Name(TakeKey());
        m_Writer.m_Output.Append(text, length);
        m_Writer.m_NeedsComma = true;
        return true;
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool)
    {
        m_Writer.Write(TakeKey(), text, length);
        return true;
    }
    bool StartObject()
    {
        m_Writer.BeginObject(TakeKey());
        return true;
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool)
    {
        m_Key.assign(text, length);
        m_HasKey = true;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        m_Writer.EndObject();
        return true;
    }
    bool StartArray()
    {
        m_Writer.BeginArray(TakeKey());
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        m_Writer.EndArray();
        return true;
    }

private:
    template<class T>
    bool Value(T value)
    {
        m_Writer.Write(TakeKey(), value);
        return true;
    }
    const char* TakeKey()
    {
        const bool had = m_HasKey;
        m_HasKey = false;
        return had ? m_Key.c_str() : nullptr;
    }

    CloudEventWriter& m_Writer;
    core::string m_Key{kMemTempAlloc};
    bool m_HasKey = false;
};

void CloudEventWriter::Write(const char* name, const JsonValue& value)
{
    ValueHandler handler(*this);
    if (name != nullptr)
        handler.Key(name, static_cast<rapidjson::SizeType>(std::strlen(name)), false);
    value.Accept(handler);
}
