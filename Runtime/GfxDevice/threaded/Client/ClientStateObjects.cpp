/*
 * Gives equal render-state descriptions one shared client object each. A getter packs the
 * description's fields into a fixed-size byte key and looks it up in the map for that kind of
 * state. A miss adds an entry holding the description, and a hit returns the entry made earlier.
 * The references stay good until Clear, because std::map does not move its entries.
 */
#include "Runtime/GfxDevice/threaded/Client/ClientStateObjects.h"

#include <cstring>

namespace
{
// Packs fields one after the other, so that padding bytes of a description never reach a key.
template<size_t N>
struct KeyWriter
{
    std::array<uint8_t, N> key {};
    size_t at = 0;

    template<typename T>
    void Put(const T& value)
    {
        // There is no bounds check here: the static_assert in each getter is what ties the summed
        // field sizes to N.
        std::memcpy(key.data() + at, &value, sizeof(T));
        at += sizeof(T);
    }
};

constexpr size_t kStencilFaceKeySize = sizeof(GfxStencilFaceState::compareFunction) + sizeof(GfxStencilFaceState::passOperation)
    + sizeof(GfxStencilFaceState::failOperation) + sizeof(GfxStencilFaceState::depthFailOperation);

void PutStencilFace(KeyWriter<35>& writer, const GfxStencilFaceState& face)
{
    writer.Put(face.compareFunction);
    writer.Put(face.passOperation);
    writer.Put(face.failOperation);
    writer.Put(face.depthFailOperation);
}

template<typename Value, typename Map, typename Key, typename Description>
Value& Intern(Map& map, const Key& key, const Description& state, bool& created)
{
    auto found = map.find(key);
    created = found == map.end();
    if (created)
    {
        found = map.emplace(key, Value()).first;
        // Set on a miss only, so later hits leave the stored description untouched.
        found->second.m_Desc = state;
    }
    return found->second;
}
} // namespace

template<size_t N>
bool ClientStateObjects::Less<N>::operator()(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b) const
{
    // The order follows the bytes, not the numeric values; the map only needs it to be consistent.
    return std::memcmp(a.data(), b.data(), N) < 0;
}

ClientBlendState& ClientStateObjects::GetBlendState(const GfxBlendState& state, bool& created)
{
    KeyWriter<kBlendKeySize> writer;
    writer.Put(state.renderTarget);
    writer.Put(state.flags);
    static_assert(sizeof(state.renderTarget) + sizeof(state.flags) == kBlendKeySize);
    return Intern<ClientBlendState>(m_Blend, writer.key, state, created);
}

ClientDepthState& ClientStateObjects::GetDepthState(const GfxDepthState& state, bool& created)
{
    KeyWriter<kDepthKeySize> writer;
    // A bool goes in as one byte of 0 or 1, so this key is 1 + 4 = 5 bytes long.
    writer.Put(uint8_t(state.depthWrite ? 1 : 0));
    writer.Put(state.depthFunction);
    static_assert(1 + sizeof(state.depthFunction) == kDepthKeySize);
    return Intern<ClientDepthState>(m_Depth, writer.key, state, created);
}

ClientStencilState& ClientStateObjects::GetStencilState(const GfxStencilState& state, bool& created)
{
    KeyWriter<kStencilKeySize> writer;
    writer.Put(uint8_t(state.stencilEnable ? 1 : 0));
    writer.Put(state.readMask);
    writer.Put(state.writeMask);
    // Front always goes before back, so two states with their faces swapped get different keys.
    PutStencilFace(writer, state.front);
    PutStencilFace(writer, state.back);
    static_assert(1 + sizeof(state.readMask) + sizeof(state.writeMask) + 2 * kStencilFaceKeySize == kStencilKeySize);
    return Intern<ClientStencilState>(m_Stencil, writer.key, state, created);
}

ClientRasterState& ClientStateObjects::GetRasterState(const GfxRasterState& state, bool& created)
{
    KeyWriter<kRasterKeySize> writer;
    writer.Put(state.cullMode);
    writer.Put(state.depthBias);
    writer.Put(state.slopeScaledDepthBias);
    writer.Put(uint8_t(state.depthClip ? 1 : 0));
    static_assert(sizeof(state.cullMode) + sizeof(state.depthBias) + sizeof(state.slopeScaledDepthBias) + 1 == kRasterKeySize);
    return Intern<ClientRasterState>(m_Raster, writer.key, state, created);
}

void ClientStateObjects::Clear()
{
    // Every reference or state pointer handed out earlier dangles once its map is cleared.
    m_Blend.clear();
    m_Depth.clear();
    m_Stencil.clear();
    m_Raster.clear();
}
