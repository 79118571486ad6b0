#pragma once
// The client's interned render-state objects. Equal descriptions give the same object for the
// client's life; the object is what the client's Create*State returns and its Set*State
// receives, and it keeps a slot for the real device's object (null until the worker, or in
// immediate mode the client, creates it). Keys are the descriptions' fields packed without
// padding, compared byte-wise. Owning thread only; no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/threaded/Client/ClientRecordSlots.h"
#include "Runtime/Memory/STLAllocator.h"

// The entries are the worker's state slots: the description first, as in the device layer's
// state objects, then the real state. A client state object points at its entry.
using ClientBlendState = ClientBlendStateSlots;
using ClientDepthState = ClientDepthStateSlots;
using ClientStencilState = ClientStencilStateSlots;
using ClientRasterState = ClientRasterStateSlots;
static_assert(offsetof(ClientBlendState, m_Desc) == 0 && sizeof(DeviceBlendState) == sizeof(GfxBlendState));

/// The state object the client hands out for an entry, and back.
template<typename Entry, typename Object>
inline const Object* AsDeviceState(const Entry& entry)
{
    return reinterpret_cast<const Object*>(&entry);
}
template<typename Entry, typename Object>
inline const Entry* AsClientState(const Object* object)
{
    return reinterpret_cast<const Entry*>(object);
}

class ClientStateObjects
{
public:
    /// The object of the description; `created` tells whether it is new (its real slot null).
    ClientBlendState& GetBlendState(const GfxBlendState& state, bool& created);
    ClientDepthState& GetDepthState(const GfxDepthState& state, bool& created);
    ClientStencilState& GetStencilState(const GfxStencilState& state, bool& created);
    ClientRasterState& GetRasterState(const GfxRasterState& state, bool& created);
    /// Forgets every object (the client's destruction).
    void Clear();

private:
    template<size_t N>
    struct Less
    {
        bool operator()(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b) const;
    };
    template<size_t N, typename Value>
    using Map = std::map<std::array<uint8_t, N>, Value, Less<N>, stl_allocator<std::pair<const std::array<uint8_t, N>, Value>, kMemGfxThread>>;

    static constexpr size_t kBlendKeySize = 68;
    static constexpr size_t kDepthKeySize = 5;
    static constexpr size_t kStencilKeySize = 35;
    static constexpr size_t kRasterKeySize = 13;

    Map<kBlendKeySize, ClientBlendState> m_Blend;
    Map<kDepthKeySize, ClientDepthState> m_Depth;
    Map<kStencilKeySize, ClientStencilState> m_Stencil;
    Map<kRasterKeySize, ClientRasterState> m_Raster;
};
