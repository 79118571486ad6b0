#pragma once
// The events of one batch, oldest first, as shared lines, and the three texts made from them:
//
//     line file     {}\n(1){}\n(2){}\n      flags in a "(%u)" prefix when not zero
//     line batch    {}\n{}\n{}\n            the valid texts, each with its LF
//     array batch   [{},{},{}]              the valid texts, comma-separated
//
// A text is valid for a batch when it begins with "{" and ends with "}"; invalid lines are counted
// as skipped and stay in the list until the sender removes them with the sent ones. No lock: the
// holder of the batch serialises every access.
#include <cstddef>
#include <cstdint>

#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlockArena;
class FileAccessor;

/// One line of a stored line file is cut off beyond this many bytes: a longer line is skipped whole
/// and reading goes on after its LF, so a file of any content reads in bounded memory.
constexpr size_t kMaxEventLineLength = 64 * 1024;

/// Whether the text is non-empty, begins with "{" and ends with "}"; nothing else is examined.
bool IsJsonObjectText(const char* text, size_t length);
inline bool IsJsonObjectText(const core::string& text)
{
    return IsJsonObjectText(text.c_str(), text.size());
}

/// Replaces `out` with the arena's text, copied block by block into one allocation of its size.
void CopyBlockArenaText(const BlockArena& arena, core::string& out);

class EventLineList
{
public:
    EventLineList();
    /// Releases every line.
    ~EventLineList();
    EventLineList(const EventLineList&) = delete;
    EventLineList& operator=(const EventLineList&) = delete;

    size_t size() const { return m_Lines.size(); }
    bool empty() const { return m_Lines.empty(); }
    EventLine& operator[](size_t index) const { return *m_Lines[index]; }

    /// Takes a reference to the line and appends it.
    bool AppendShared(EventLine& line);
    /// Releases the first min(count, size) lines; the rest keep their order.
    void RemoveFirst(size_t count);
    /// Releases every line; the storage stays.
    void Clear();

    /// Writes every line in line-file form at the file's position; true when there was a line.
    /// Write errors are not reported.
    bool WriteLines(FileAccessor& file) const;
    /// Replaces the list by the lines of the file, read through the caller's buffer. True when the
    /// whole file was read; a last line without LF is dropped, empty lines are skipped and a line
    /// longer than kMaxEventLineLength is skipped. False for no buffer, an empty file or a failed
    /// read (the lines parsed so far stay).
    bool ReadLines(FileAccessor& file, char* buffer, size_t bufferSize);
    /// Appends the line the text (without LF) describes: "(7)x" gives flags 7 and text "x"; a prefix
    /// that does not read as "(%u)" leaves flags 0 and the whole text. False for empty text.
    bool ParseLine(const char* text, size_t length);

    /// The line batch or array batch of the first min(count, size) lines into `out`; `flagged`
    /// counts the valid lines asking for a flush, `skipped` the invalid ones. Answers the valid ones.
    size_t BuildLineBatch(size_t count, core::string& out, size_t& flagged, size_t& skipped) const;
    size_t BuildArrayBatch(size_t count, core::string& out, size_t& flagged, size_t& skipped) const;
    /// The same, appended to an arena the caller assembles further.
    size_t AppendLineBatch(BlockArena& arena, size_t count, size_t& flagged, size_t& skipped) const;
    size_t AppendArrayBatch(BlockArena& arena, size_t count, size_t& flagged, size_t& skipped) const;

private:
    dynamic_array<EventLine*> m_Lines;
};

/// One write of the whole text at the file's position; the write's success.
bool WriteWholeText(FileAccessor& file, const core::string& text);
/// The whole file into the text with one read. False, text unchanged, for an empty file.
bool ReadWholeText(FileAccessor& file, core::string& text);
