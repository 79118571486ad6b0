/*
 * Stores a list of control IDs as raw bytes in an ObjectGUIState: a header, then the entries one
 * after another. ResetGUIControlIDs rewinds the cursor, after which controls ask for their IDs in
 * order and get a remembered one back when the hint matches. During key presses the same calls
 * note the focusable neighbours of the keyboard control in the header. FindNextKeyboardControl
 * reads those notes across several lists to choose where the focus goes.
 */
#include "Runtime/IMGUI/State/GUIControlIDList.h"

#include <cstring>

#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
// Copied to and from the buffer with memcpy, so its members must stay trivially copyable. `index`
// is the cursor where the next search starts, and `count` is the number of stored entries.
struct GUIControlIDHeader
{
    GUIControlIDTabInfo tab;
    int32_t index = 0;
    int32_t count = 0;
};

GUIControlIDHeader ReadGUIControlIDHeader(const ObjectGUIState& state)
{
    GUIControlIDHeader header;
    // A buffer too short for a header reads as an empty list with index 0 and count 0.
    if (state.m_Data.size() >= sizeof(GUIControlIDHeader))
        std::memcpy(&header, state.m_Data.data(), sizeof(header));
    return header;
}

void WriteGUIControlIDHeader(ObjectGUIState& state, const GUIControlIDHeader& header)
{
    if (state.m_Data.size() < sizeof(GUIControlIDHeader) && !state.m_Data.resize_initialized(sizeof(GUIControlIDHeader), 0))
        return;
    std::memcpy(state.m_Data.data(), &header, sizeof(header));
}

size_t GUIControlIDEntryOffset(int32_t index)
{
    return sizeof(GUIControlIDHeader) + static_cast<size_t>(index) * sizeof(GUIControlIDEntry);
}

GUIControlIDEntry ReadGUIControlIDEntry(const ObjectGUIState& state, int32_t index)
{
    GUIControlIDEntry entry;
    // There is no range check here: the caller must make sure that the index is below the header's
    // count.
    std::memcpy(&entry, state.m_Data.data() + GUIControlIDEntryOffset(index), sizeof(entry));
    return entry;
}

bool WriteGUIControlIDEntry(ObjectGUIState& state, int32_t index, const GUIControlIDEntry& entry)
{
    // The end of an entry is the offset at which the next one would start.
    const size_t end = GUIControlIDEntryOffset(index + 1);
    if (state.m_Data.size() < end)
    {
        // Doubling, so a long-lived list of controls grows in few steps.
        size_t capacity = state.m_Data.capacity() > 0 ? state.m_Data.capacity() : end;
        // With a capacity of 100 and an end of 130, this reserves 200. An empty buffer starts from
        // `end` and not from 0, which doubling could never raise.
        while (capacity < end)
            capacity *= 2;
        if (!state.m_Data.reserve(capacity) || !state.m_Data.resize_initialized(end, 0))
            return false;
    }
    std::memcpy(state.m_Data.data() + GUIControlIDEntryOffset(index), &entry, sizeof(entry));
    return true;
}

// The first state of a list in the bookkeeping above: a record that was never written reads so.
bool IsGUIControlIDRecordBlank(const ObjectGUIState& state)
{
    return state.m_Data.size() < sizeof(GUIControlIDHeader);
}
} // namespace

void ResetGUIControlIDs(ObjectGUIState& state)
{
    GUIControlIDHeader header = ReadGUIControlIDHeader(state);
    // Only the tab notes and the cursor start over. The count and the entries stay, so controls
    // get the same IDs in the next pass.
    header.tab = GUIControlIDTabInfo();
    header.index = 0;
    WriteGUIControlIDHeader(state, header);
}

int32_t GetNextGUIControlID(ObjectGUIState& state, GUIState& guiState, int32_t hint, int32_t focusType)
{
    const InputEvent& event = guiState.GetEvent();
    // A used event hands out no ID and leaves the cursor where it is.
    if (event.type == InputEventType::Used)
        return -1;
    GUIControlIDHeader header = ReadGUIControlIDHeader(state);
    const bool focusable = IsKeyboardFocusType(focusType);
    int32_t id = 0;
    // Searches forward from the cursor only, skipping entries of controls not asked for this time.
    // With stored hints 5, 7, 9, a request for 7 takes the second entry and moves the cursor to 2.
    // A request for 5 then finds nothing ahead and gets a new entry at the end. That puts the
    // cursor behind all entries, so a following request for 9 gets a new ID as well.
    for (int32_t i = header.index; i < header.count; ++i)
    {
        const GUIControlIDEntry entry = ReadGUIControlIDEntry(state, i);
        if (entry.hint == hint)
        {
            if (entry.id != 0)
            {
                header.index = i + 1;
                id = entry.id;
            }
            break;
        }
    }
    if (id == 0)
    {
        // The counter belongs to the GUI state and not to the list, so lists that share a state do
        // not hand out the same new ID.
        id = guiState.GetControlCounters().nextPermanentControlID++;
        GUIControlIDEntry entry;
        entry.hint = hint;
        entry.id = id;
        entry.focusable = focusable ? 1 : 0;
        // Out of memory: the ID is handed out but not remembered, so the control gets a new one next pass.
        if (WriteGUIControlIDEntry(state, header.count, entry))
        {
            header.count += 1;
            header.index = header.count;
        }
    }

    if (event.type == InputEventType::KeyDown && guiState.m_Enabled != 0)
    {
        const int32_t keyboard = guiState.m_KeyboardControl;
        GUIControlIDTabInfo& tab = header.tab;
        if (focusable)
        {
            // State 1 means that the keyboard control has not been met, 2 that it has just been
            // met, and 3 that its successor is known. Starting from state 1 with firstFocusable at
            // -1, focusable IDs 4, 5, 6 and keyboard control 5 give firstFocusable 4,
            // beforeFocused 4, afterFocused 6 and lastFocusable 6.
            if (tab.tabState == 1)
            {
                if (tab.firstFocusable == -1)
                    tab.firstFocusable = id;
                if (id == keyboard)
                {
                    tab.tabState = 2;
                    tab.focusedFound = 1;
                }
                else
                    tab.beforeFocused = id;
            }
            else if (tab.tabState == 2)
            {
                tab.afterFocused = id;
                tab.tabState = 3;
            }
            tab.lastFocusable = id;
        }
        else if (id == keyboard)
        {
            // The keyboard control may itself not be focusable. State 2 still lets the next
            // focusable control become its successor.
            tab.tabState = 2;
            tab.focusedFound = 1;
        }
    }
    WriteGUIControlIDHeader(state, header);
    return id;
}

int32_t GetNextGUIControlIDWithRect(ObjectGUIState& state, GUIState& guiState, int32_t hint, int32_t focusType, const Rectf& rect)
{
    const int32_t id = GetNextGUIControlID(state, guiState, hint, focusType);
    const InputEventType type = guiState.GetEvent().type;
    if (type == InputEventType::Used || type == InputEventType::Layout || !IsKeyboardFocusType(focusType))
        return id;
    const GUIControlIDHeader header = ReadGUIControlIDHeader(state);
    // When the entry was found or stored, the cursor stands one past it, so index - 1 is the entry
    // of this control.
    if (header.index > 0 && header.index <= header.count)
    {
        GUIControlIDEntry entry = ReadGUIControlIDEntry(state, header.index - 1);
        entry.rect = rect;
        WriteGUIControlIDEntry(state, header.index - 1, entry);
    }
    return id;
}

GUIControlIDTabInfo GetGUIControlIDTabInfo(const ObjectGUIState& state)
{
    return ReadGUIControlIDHeader(state).tab;
}

int32_t GetGUIControlIDCount(const ObjectGUIState& state)
{
    return ReadGUIControlIDHeader(state).count;
}

GUIControlIDEntry GetGUIControlIDEntry(const ObjectGUIState& state, int32_t index)
{
    if (IsGUIControlIDRecordBlank(state) || index < 0 || index >= ReadGUIControlIDHeader(state).count)
        return GUIControlIDEntry();
    return ReadGUIControlIDEntry(state, index);
}

int32_t FindNextKeyboardControl(const ObjectGUIState* const* lists, int32_t count, bool forward)
{
    if (count <= 0)
        return 0;
    int32_t holder = -1;
    // The first list that met the keyboard control counts as the holder, and -1 remains if none
    // did.
    for (int32_t i = 0; i < count; ++i)
        if (GetGUIControlIDTabInfo(*lists[i]).focusedFound != 0)
        {
            holder = i;
            break;
        }
    if (forward)
    {
        if (holder >= 0 && GetGUIControlIDTabInfo(*lists[holder]).afterFocused != -1)
            return GetGUIControlIDTabInfo(*lists[holder]).afterFocused;
        // With three lists and holder 2, the search visits 0, 1 and then 2, so it can wrap round
        // to the holder's own first control.
        const int32_t start = holder >= 0 ? (holder + 1) % count : 0;
        for (int32_t step = 0; step < count; ++step)
        {
            const int32_t first = GetGUIControlIDTabInfo(*lists[(start + step) % count]).firstFocusable;
            if (first != -1)
                return first;
        }
        return 0;
    }
    if (holder >= 0 && GetGUIControlIDTabInfo(*lists[holder]).beforeFocused != -1)
        return GetGUIControlIDTabInfo(*lists[holder]).beforeFocused;
    // Backwards from just before the holder (or the last list), wrapping, up to the holder itself.
    const int32_t start = holder >= 0 ? (holder - 1 + count) % count : count - 1;
    // With three lists and holder 0, the start is (0 - 1 + 3) % 3 = 2, and the search visits 2, 1
    // and 0. Adding `count` keeps the left side of the remainder from going negative.
    for (int32_t step = 0; step < count; ++step)
    {
        const int32_t last = GetGUIControlIDTabInfo(*lists[(start - step + count) % count]).lastFocusable;
        if (last != -1)
            return last;
    }
    // 0 means that no list has a focusable control.
    return 0;
}
