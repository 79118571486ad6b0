#include "Runtime/Cloud/Archive/ArchivedSession.h"

#include "Runtime/Cloud/Events/SessionDeleteFailedEvent.h"
#include "Runtime/Memory/Containers/BlockArena.h"

namespace
{
// Bodies are assembled in 512-byte temporary blocks and copied once into their result.
constexpr uint64_t kBodyBlockSize = 512;

void Append(BlockArena& arena, const char* text, size_t length)
{
    if (length != 0)
        BlockArena::AppendText(arena, text, length);
}

void Append(BlockArena& arena, const core::string& text)
{
    Append(arena, text.c_str(), text.size());
}

// The member "name":value, with the quotes and colon the layouts put around a name.
void AppendMember(BlockArena& arena, const core::string& name, const core::string& value)
{
    Append(arena, "\"", 1);
    Append(arena, name);
    Append(arena, "\":", 2);
    Append(arena, value);
}

void AppendLineHeader(BlockArena& arena, const ArchivedSession& session, const core::string& name)
{
    if (session.m_HeaderText.empty())
        return;
    Append(arena, "{", 1);
    AppendMember(arena, name, session.m_HeaderText);
    Append(arena, "}\n", 2);
}

// Opens the object layout; answers whether a member was written.
bool AppendObjectHeader(BlockArena& arena, const ArchivedSession& session, const core::string& firstName)
{
    Append(arena, "{", 1);
    if (session.m_HeaderText.empty())
        return false;
    AppendMember(arena, firstName, session.m_HeaderText);
    return true;
}
}

void ComposeLineBody(const ArchivedSession& session, const core::string& name, const core::string& events, core::string& out)
{
    BlockArena arena(kMemTempAlloc, kBodyBlockSize);
    AppendLineHeader(arena, session, name);
    Append(arena, events);
    CopyBlockArenaText(arena, out);
}

void ComposeObjectBody(const ArchivedSession& session, const core::string& firstName, const core::string& secondName,
    const core::string& value, core::string& out)
{
    BlockArena arena(kMemTempAlloc, kBodyBlockSize);
    const bool wroteHeader = AppendObjectHeader(arena, session, firstName);
    if (!value.empty())
    {
        if (wroteHeader)
            Append(arena, ",", 1);
        AppendMember(arena, secondName, value);
    }
    Append(arena, "}", 1);
    CopyBlockArenaText(arena, out);
}

size_t ArchivedSession::BuildLineBody(size_t count, const core::string& name, core::string& body, size_t& flagged,
    size_t& skipped) const
{
    flagged = 0;
    if (count == 0)
        return 0;
    // The batch goes straight into the body's blocks behind the header line: one copy in all.
    BlockArena arena(kMemTempAlloc, kBodyBlockSize);
    AppendLineHeader(arena, *this, name);
    const size_t placed = m_Events.AppendLineBatch(arena, count, flagged, skipped);
    if (placed != 0)
        CopyBlockArenaText(arena, body);
    return placed;
}

size_t ArchivedSession::BuildObjectBody(size_t count, const core::string& firstName, const core::string& secondName,
    core::string& body, size_t& flagged, size_t& skipped) const
{
    flagged = 0;
    if (count == 0)
        return 0;
    BlockArena arena(kMemTempAlloc, kBodyBlockSize);
    if (AppendObjectHeader(arena, *this, firstName))
        Append(arena, ",", 1);
    Append(arena, "\"", 1);
    Append(arena, secondName);
    Append(arena, "\":", 2);
    const size_t placed = m_Events.AppendArrayBatch(arena, count, flagged, skipped);
    Append(arena, "}", 1);
    if (placed != 0)
        CopyBlockArenaText(arena, body);
    return placed;
}

void ArchivedSession::BuildDeleteFailedEvent(core::string& text) const
{
    SessionDeleteFailedEvent event;
    event.m_Path = m_RootFolder;
    event.m_Folder = m_FolderName;
    event.m_Files[0].m_Name = "e";
    event.m_Files[0].m_Result = m_EventsFileDeleted;
    event.m_Files[0].m_Locked = m_EventsFileLocked;
    event.m_Files[1].m_Name = "s";
    event.m_Files[1].m_Result = m_HeaderFileDeleted;
    event.m_Files[1].m_Locked = m_HeaderFileLocked;
    event.Serialize(text, 0, nullptr);
}

bool ArchivedSession::BuildLineDeleteReport(const core::string& name, core::string& body) const
{
    core::string text;
    BuildDeleteFailedEvent(text);
    ComposeLineBody(*this, name, text, body);
    return true;
}

bool ArchivedSession::BuildObjectDeleteReport(const core::string& firstName, const core::string& secondName,
    core::string& body) const
{
    core::string text;
    BuildDeleteFailedEvent(text);
    core::string array("[");
    array.append(text);
    array.append("]", 1);
    ComposeObjectBody(*this, firstName, secondName, array, body);
    return true;
}
