#pragma once
// One NScreen shared-memory segment, opened by name and mapped whole. The host side (the owner)
// creates it, sizes it, makes its process-shared mutex and removes it when it closes; the player
// side only opens a segment that exists and is large enough, and maps it.
//
// The mutex guards the segment between the two processes; Lock gives up after a short wait, so a
// host that holds it (or died holding it) never stops the player's frame. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/XR/NScreen/NScreenSegment.h"

class NScreenSharedMem
{
public:
    /// `name` without the leading "/"; `pixelAreaSize` bytes follow the header.
    NScreenSharedMem(const core::string& name, size_t pixelAreaSize, bool owner);
    ~NScreenSharedMem();
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    /// Opens and maps the segment; false with the reason printed (the object stays closed).
    bool Open();
    /// Unmaps and closes; the owner also destroys the mutex and removes the name.
    void Close();
    bool IsMapped() const { return m_Map != nullptr; }

    /// Takes the segment's mutex; false when it could not be had in time, or (closing the
    /// segment, the reason printed) when the object no longer holds the whole mapping.
    bool Lock();
    void Unlock();

    NScreenSegmentHeader* GetHeader() const { return static_cast<NScreenSegmentHeader*>(m_Map); }
    uint8_t* GetPixels() const { return m_Map != nullptr ? static_cast<uint8_t*>(m_Map) + kNScreenHeaderSize : nullptr; }
    /// The bytes of pixels the mapping holds.
    size_t GetPixelAreaSize() const { return m_Size - kNScreenHeaderSize; }
    const core::string& GetName() const { return m_Name; }

private:
    int m_Fd = -1;
    size_t m_Size;
    core::string m_Name;
    bool m_Owner;
    void* m_Map = nullptr;
};
