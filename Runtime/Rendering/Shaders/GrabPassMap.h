#pragma once
// The grab textures of one run of the forward render loop: before it draws, the loop prepares one
// entry per grab property name (its texture from the direct route's, published to the global
// shader properties); the grab pass applications then copy lazily into the entry's texture, an
// unnamed entry at every application, a named one once per run. The map owns its entries, which
// Release frees under the map's label. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class ShaderPass;
struct RenderSurface;

enum GrabPassEntryFlags : uint8_t
{
    kGrabPassEntryUnnamed = 1u << 0,
    /// Copied in this run, or reused from the direct route's named list.
    kGrabPassEntryCopied = 1u << 1,
};

/// One grab property name's texture in the run: the sheet holding the one texture property, the
/// surface copied into and the region of the current target that is copied.
struct GrabPassEntry
{
    explicit GrabPassEntry(MemLabelIdentifier label) : sheet(label) {}

    ShaderParameterSheet sheet;
    RenderSurface* colorSurface = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t flags = 0;
};

class GrabPassMap
{
public:
    GrabPassMap() = default;
    ~GrabPassMap() { Release(); }
    GrabPassMap(const GrabPassMap&) = delete;
    GrabPassMap& operator=(const GrabPassMap&) = delete;

    void Init(MemLabelIdentifier label);
    /// Makes the entry of `pass`'s grab name unless there is one; false when the camera gives no
    /// texture or the texture has no colour surface to copy into.
    bool Prepare(const ShaderPass& pass, Camera& camera);
    /// Destroys and frees every entry.
    void Release();

    /// The entry of a resolved name id (-1 already replaced), or null.
    GrabPassEntry* Find(int32_t nameID);
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Slot
    {
        int32_t nameID;
        GrabPassEntry* entry;
    };
    MemLabelIdentifier m_Label = kMemRenderer;
    /// Ordered by name id.
    dynamic_array<Slot> m_Entries {kMemRenderer};
};

/// The render-loop route of a grab pass: the entry's region of the current target copied into its
/// texture (unless a named entry already was), then its texture property into `target`. Nothing
/// without an entry for the name.
void ApplyGrabPassFromMap(int32_t nameID, ShaderParameterSheet& target, GrabPassMap& map);
