#pragma once
// Writes an event's compact JSON text straight through a rapidjson writer, member by member, with
// no document in between: every queued event passes here, and building nodes only to walk them
// again cost the event several times its writing. The bytes are the ones the JSON transfers write
// for the same members (numbers by value, floats as their double, NaN and the infinities as bare
// tokens, a string up to its first NUL), so receivers and stored lines see no difference.
//
// The text gathers in a buffer inside the writer and reaches the caller's string in one piece, so a
// queued event's text is its only lasting allocation.
#include <cstddef>
#include <cstdint>

#include <rapidjson/writer.h>

#include "Runtime/Json/Transfer/JsonDocument.h"
#include "Runtime/Memory/Containers/String.h"

/// rapidjson's output stream concept over a fixed buffer that spills to a string when it fills.
class CloudEventTextOutput
{
public:
    using Ch = char;

    void Put(char c)
    {
        if (m_Used == kInlineSize)
            Spill();
        m_Inline[m_Used++] = c;
    }
    void Flush() {}

    /// Replaces `out` with everything put so far.
    void MoveTo(core::string& out);

private:
    void Spill();

    // Room for every event the services send today; a longer one spills.
    static constexpr size_t kInlineSize = 2048;
    char m_Inline[kInlineSize];
    size_t m_Used = 0;
    core::string m_Spilled;
};

class CloudEventWriter
{
public:
    CloudEventWriter();
    CloudEventWriter(const CloudEventWriter&) = delete;
    CloudEventWriter& operator=(const CloudEventWriter&) = delete;

    // One member of the current object under `name`, or the next element of the current array
    // when `name` is null.
    void Write(const char* name, const core::string& text);
    void Write(const char* name, const char* text);
    void Write(const char* name, const char* text, size_t length);
    void Write(const char* name, bool value);
    void Write(const char* name, int32_t value);
    void Write(const char* name, uint32_t value);
    void Write(const char* name, int64_t value);
    void Write(const char* name, uint64_t value);
    void Write(const char* name, double value);
    /// A ready value (an object's members in their order, arrays, scalars) written as it stands.
    void Write(const char* name, const JsonValue& value);

    /// Opens an object or array as a member (or element, `name` null); the matching End closes it.
    void BeginObject(const char* name = nullptr);
    void EndObject();
    void BeginArray(const char* name = nullptr);
    void EndArray();

    /// Replaces `out` with the text written so far.
    void Finish(core::string& out) { m_Output.MoveTo(out); }

private:
    using Writer = rapidjson::Writer<CloudEventTextOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator,
        rapidjson::kWriteNanAndInfFlag>;

    void Name(const char* name);

    CloudEventTextOutput m_Output;
    JsonTempAllocator m_LevelAllocator;
    Writer m_Writer;
};
