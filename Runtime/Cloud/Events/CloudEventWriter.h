#pragma once
// Writes an event's compact JSON text straight into a buffer, member by member, with no document in
// between: every queued event passes here, and building nodes only to walk them again cost the
// event several times its writing. The bytes are the ones the JSON transfers write for the same
// members (numbers by value through rapidjson's own conversions, floats as their double, NaN and
// the infinities as bare tokens, strings with rapidjson's escapes and up to their first NUL), so
// receivers and stored lines see no difference. Runs of plain characters are copied whole rather
// than put one by one.
//
// The text gathers in a buffer inside the writer and reaches the caller's string in one piece, so a
// queued event's text is its only lasting allocation. The writer trusts its caller to pair Begin
// and End and to name every member of an object: events are written by this module's code only.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Json/Transfer/JsonDocument.h"
#include "Runtime/Memory/Containers/String.h"

/// A buffer inside the writer, moved to the heap (temporary label) when an event outgrows it.
class CloudEventTextOutput
{
public:
    CloudEventTextOutput() = default;
    ~CloudEventTextOutput();
    CloudEventTextOutput(const CloudEventTextOutput&) = delete;
    CloudEventTextOutput& operator=(const CloudEventTextOutput&) = delete;

    /// Room for `count` more characters at the returned position; Commit says how many were used.
    char* Reserve(size_t count)
    {
        if (static_cast<size_t>(m_End - m_At) < count)
            Grow(count);
        return m_At;
    }
    void Commit(char* end) { m_At = end; }
    void Put(char c) { *Reserve(1) = c, ++m_At; }
    void Append(const char* text, size_t length)
    {
        std::memcpy(Reserve(length), text, length);
        m_At += length;
    }

    /// Replaces `out` with everything written so far.
    void MoveTo(core::string& out) const;

private:
    void Grow(size_t count);

    // Room for every event the services send today.
    static constexpr size_t kInlineSize = 2048;
    char m_Inline[kInlineSize];
    char* m_Begin = m_Inline;
    char* m_At = m_Inline;
    char* m_End = m_Inline + kInlineSize;
};

class CloudEventWriter
{
public:
    CloudEventWriter() = default;
    CloudEventWriter(const CloudEventWriter&) = delete;
    CloudEventWriter& operator=(const CloudEventWriter&) = delete;

    // One member of the current object under `name`, or the next element of the current array
    // when `name` is null.
    void Write(const char* name, const core::string& text)
    {
        // Up to the first NUL, as the transfers write a string.
        Write(name, text.c_str(), strnlen(text.c_str(), text.size()));
    }
    void Write(const char* name, const char* text)
    {
        Write(name, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    }
    void Write(const char* name, const char* text, size_t length)
    {
        Name(name);
        WriteString(text, length);
        m_NeedsComma = true;
    }
    void Write(const char* name, bool value)
    {
        Name(name);
        if (value)
            m_Output.Append("true", 4);
        else
            m_Output.Append("false", 5);
        m_NeedsComma = true;
    }
    void Write(const char* name, int32_t value);
    void Write(const char* name, uint32_t value);
    void Write(const char* name, int64_t value);
    void Write(const char* name, uint64_t value);
    void Write(const char* name, double value);
    /// A ready value (an object's members in their order, arrays, scalars) written as it stands.
    void Write(const char* name, const JsonValue& value);

    /// Opens an object or array as a member (or element, `name` null); the matching End closes it.
    void BeginObject(const char* name = nullptr) { Open(name, '{'); }
    void EndObject() { Close('}'); }
    void BeginArray(const char* name = nullptr) { Open(name, '['); }
    void EndArray() { Close(']'); }

    /// Replaces `out` with the text written so far.
    void Finish(core::string& out) { m_Output.MoveTo(out); }

private:
    class ValueHandler;

    // The comma before a member or element, then the member's name and its colon.
    void Name(const char* name)
    {
        if (m_NeedsComma)
            m_Output.Put(',');
        if (name != nullptr)
        {
            WriteString(name, std::strlen(name));
            m_Output.Put(':');
        }
    }
    void Open(const char* name, char bracket)
    {
        Name(name);
        m_Output.Put(bracket);
        m_NeedsComma = false;
    }
    void Close(char bracket)
    {
        m_Output.Put(bracket);
        m_NeedsComma = true;
    }
    void WriteString(const char* text, size_t length);

    CloudEventTextOutput m_Output;
    // Whether the current object or array already holds a member or element.
    bool m_NeedsComma = false;
};
