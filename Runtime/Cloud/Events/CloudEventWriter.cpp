#include "Runtime/Cloud/Events/CloudEventWriter.h"

#include <cstring>

namespace
{
// Events nest a few levels deep; the level stack grows past this if one ever nests deeper.
constexpr size_t kWriterLevels = 8;
}

void CloudEventTextOutput::Spill()
{
    m_Spilled.append(m_Inline, m_Used);
    m_Used = 0;
}

void CloudEventTextOutput::MoveTo(core::string& out)
{
    if (m_Spilled.empty())
    {
        out.assign(m_Inline, m_Used);
        return;
    }
    // Copied, not swapped: `out` keeps its own memory label.
    Spill();
    out.assign(m_Spilled.c_str(), m_Spilled.size());
    m_Spilled.clear();
}

CloudEventWriter::CloudEventWriter()
    : m_Writer(m_Output, &m_LevelAllocator, kWriterLevels)
{
}

void CloudEventWriter::Name(const char* name)
{
    if (name != nullptr)
        m_Writer.Key(name, static_cast<rapidjson::SizeType>(std::strlen(name)));
}

void CloudEventWriter::Write(const char* name, const core::string& text)
{
    // Up to the first NUL, as the transfers write a string.
    Write(name, text.c_str(), strnlen(text.c_str(), text.size()));
}

void CloudEventWriter::Write(const char* name, const char* text)
{
    Write(name, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

void CloudEventWriter::Write(const char* name, const char* text, size_t length)
{
    Name(name);
    m_Writer.String(text, static_cast<rapidjson::SizeType>(length));
}

void CloudEventWriter::Write(const char* name, bool value)
{
    Name(name);
    m_Writer.Bool(value);
}

void CloudEventWriter::Write(const char* name, int32_t value)
{
    Name(name);
    m_Writer.Int(value);
}

void CloudEventWriter::Write(const char* name, uint32_t value)
{
    Name(name);
    m_Writer.Uint(value);
}

void CloudEventWriter::Write(const char* name, int64_t value)
{
    Name(name);
    m_Writer.Int64(value);
}

void CloudEventWriter::Write(const char* name, uint64_t value)
{
    Name(name);
    m_Writer.Uint64(value);
}

void CloudEventWriter::Write(const char* name, double value)
{
    Name(name);
    m_Writer.Double(value);
}

void CloudEventWriter::Write(const char* name, const JsonValue& value)
{
    Name(name);
    value.Accept(m_Writer);
}

void CloudEventWriter::BeginObject(const char* name)
{
    Name(name);
    m_Writer.StartObject();
}

void CloudEventWriter::EndObject()
{
    m_Writer.EndObject();
}

void CloudEventWriter::BeginArray(const char* name)
{
    Name(name);
    m_Writer.StartArray();
}

void CloudEventWriter::EndArray()
{
    m_Writer.EndArray();
}
