#include "Runtime/Cloud/Events/EventLineList.h"

#include <cstdio>
#include <cstring>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Containers/BlockArena.h"

namespace
{
// Batches are assembled in 512-byte temporary blocks and copied once into their result.
constexpr uint64_t kBatchBlockSize = 512;
}

bool IsJsonObjectText(const char* text, size_t length)
{
    return length != 0 && text[0] == '{' && text[length - 1] == '}';
}

void CopyBlockArenaText(const BlockArena& arena, core::string& out)
{
    const size_t count = arena.GetBlockCount();
    const uint64_t total = count == 0 ? 0 : arena.GetCompletedBytes() + arena.GetBlock(count - 1).m_Used;
    out.resize(static_cast<size_t>(total));
    char* position = out.data();
    for (size_t index = 0; index < count; ++index)
    {
        const BlockArena::Block& block = arena.GetBlock(index);
        if (block.m_Used != 0)
            std::memcpy(position, block.m_Start, static_cast<size_t>(block.m_Used));
        position += block.m_Used;
    }
}

EventLineList::EventLineList()
    : m_Lines(kMemCloudService)
{
}

EventLineList::~EventLineList()
{
    Clear();
}

bool EventLineList::AppendShared(EventLine& line)
{
    line.Retain();
    m_Lines.push_back(&line);
    return true;
}

void EventLineList::RemoveFirst(size_t count)
{
    if (count > m_Lines.size())
        count = m_Lines.size();
    for (size_t index = 0; index < count; ++index)
        m_Lines[index]->Release();
    const size_t rest = m_Lines.size() - count;
    if (count != 0 && rest != 0)
        std::memmove(m_Lines.data(), m_Lines.data() + count, rest * sizeof(EventLine*));
    m_Lines.resize_uninitialized(rest);
}

void EventLineList::Clear()
{
    for (EventLine* line : m_Lines)
        line->Release();
    m_Lines.resize_uninitialized(0);
}

bool EventLineList::WriteLines(FileAccessor& file) const
{
    uint64_t written = 0;
    core::string prefixed;
    for (const EventLine* line : m_Lines)
    {
        if (line->m_DispatchFlags != 0)
        {
            char prefix[16];
            const int length = std::snprintf(prefix, sizeof(prefix), "(%u)", line->m_DispatchFlags);
            prefixed.assign(prefix, static_cast<size_t>(length));
            prefixed.append(line->m_Text);
            prefixed.append("\n", 1);
            file.Write(prefixed.size(), prefixed.c_str(), written);
        }
        else
        {
            file.Write(line->m_Text.size(), line->m_Text.c_str(), written);
            file.Write(1, "\n", written);
        }
    }
    return !m_Lines.empty();
}

bool EventLineList::ReadLines(FileAccessor& file, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    Clear();
    uint64_t left = file.Size();
    if (left == 0)
        return false;
    core::string line;
    bool skipping = false;  // the current line outgrew kMaxEventLineLength
    while (left != 0)
    {
        const uint64_t wanted = left < bufferSize ? left : bufferSize;
        uint64_t delivered = 0;
        if (!file.Read(wanted, buffer, delivered) || delivered == 0)
            return false;
        if (delivered > wanted)
            delivered = wanted;
        left -= delivered;
        const char* position = buffer;
        const char* end = buffer + delivered;
        while (position != end)
        {
            const char* feed = static_cast<const char*>(std::memchr(position, '\n', static_cast<size_t>(end - position)));
            const char* stop = feed != nullptr ? feed : end;
            const size_t count = static_cast<size_t>(stop - position);
            if (!skipping)
            {
                if (line.size() + count > kMaxEventLineLength)
                {
                    skipping = true;
                    line.resize(0);
                }
                else
                    line.append(position, count);
            }
            if (feed == nullptr)
                break;
            if (!skipping && !line.empty())
                ParseLine(line.c_str(), line.size());
            line.resize(0);
            skipping = false;
            position = feed + 1;
        }
    }
    return true;
}

bool EventLineList::ParseLine(const char* text, size_t length)
{
    if (length == 0)
        return false;
    uint32_t flags = 0;
    const char* body = text;
    size_t bodyLength = length;
    if (text[0] == '(')
    {
        const char* close = static_cast<const char*>(std::memchr(text, ')', length));
        // The number is read as "(%u" would read it, but never beyond the first ")".
        if (close != nullptr)
        {
            char number[32];
            const size_t inside = static_cast<size_t>(close - text);
            const size_t copied = inside < sizeof(number) - 1 ? inside : sizeof(number) - 1;
            std::memcpy(number, text, copied);
            number[copied] = '\0';
            unsigned value = 0;
            if (std::sscanf(number, "(%u", &value) == 1)
            {
                flags = value;
                body = close + 1;
                bodyLength = length - inside - 1;
            }
        }
    }
    EventLine* line = EventLine::Create(body, bodyLength, flags);
    m_Lines.push_back(line);
    return true;
}

size_t EventLineList::AppendLineBatch(BlockArena& arena, size_t count, size_t& flagged, size_t& skipped) const
{
    if (count > m_Lines.size())
        count = m_Lines.size();
    size_t valid = 0;
    flagged = 0;
    skipped = 0;
    for (size_t index = 0; index < count; ++index)
    {
        const EventLine& line = *m_Lines[index];
        if (!IsJsonObjectText(line.m_Text))
        {
            ++skipped;
            continue;
        }
        BlockArena::AppendText(arena, line.m_Text.c_str(), line.m_Text.size());
        BlockArena::AppendText(arena, "\n", 1);
        ++valid;
        if ((line.m_DispatchFlags & 1) != 0)
            ++flagged;
    }
    return valid;
}

size_t EventLineList::AppendArrayBatch(BlockArena& arena, size_t count, size_t& flagged, size_t& skipped) const
{
    if (count > m_Lines.size())
        count = m_Lines.size();
    size_t valid = 0;
    flagged = 0;
    skipped = 0;
    BlockArena::AppendText(arena, "[", 1);
    for (size_t index = 0; index < count; ++index)
    {
        const EventLine& line = *m_Lines[index];
        if (!IsJsonObjectText(line.m_Text))
        {
            ++skipped;
            continue;
        }
        if (valid != 0)
            BlockArena::AppendText(arena, ",", 1);
        BlockArena::AppendText(arena, line.m_Text.c_str(), line.m_Text.size());
        ++valid;
        if ((line.m_DispatchFlags & 1) != 0)
            ++flagged;
    }
    BlockArena::AppendText(arena, "]", 1);
    return valid;
}

size_t EventLineList::BuildLineBatch(size_t count, core::string& out, size_t& flagged, size_t& skipped) const
{
    BlockArena arena(kMemTempAlloc, kBatchBlockSize);
    const size_t valid = AppendLineBatch(arena, count, flagged, skipped);
    CopyBlockArenaText(arena, out);
    return valid;
}

size_t EventLineList::BuildArrayBatch(size_t count, core::string& out, size_t& flagged, size_t& skipped) const
{
    BlockArena arena(kMemTempAlloc, kBatchBlockSize);
    const size_t valid = AppendArrayBatch(arena, count, flagged, skipped);
    CopyBlockArenaText(arena, out);
    return valid;
}

bool WriteWholeText(FileAccessor& file, const core::string& text)
{
    uint64_t written = 0;
    return file.Write(text.size(), text.c_str(), written);
}

bool ReadWholeText(FileAccessor& file, core::string& text)
{
    const uint64_t size = file.Size();
    if (size == 0)
        return false;
    text.resize(static_cast<size_t>(size));
    uint64_t read = 0;
    const bool done = file.Read(size, text.data(), read);
    text.resize(static_cast<size_t>(read < size ? read : size));
    return done;
}
