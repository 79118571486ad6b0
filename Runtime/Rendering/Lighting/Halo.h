#pragma once
// The component that asks the halo renderer for a glow of a colour and size at its GameObject's
// position (class 122). While enabled on an active GameObject it holds an entry in the halo list
// (its handle; 0 = none), which it keeps up to date when its state is applied at run time.
// Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

struct HaloEntry;

class Halo : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Halo, Behaviour)

public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Halo() override;

    /// The behaviour's fields, then "m_Color" ("ColorRGBA" version 2 holding the packed "rgba")
    /// and "m_Size".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Colour (128, 128, 128, 255), size 5.
    void Reset() override;
    /// The behaviour's step (joining or leaving the halo list); then, unless `mode` has bit 0 set
    /// (just loaded), the list entry of the handle takes the transform, colour, size and layer mask.
    void ApplyLoadedState(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    /// The halo list entry's handle; 0 while the halo has none.
    int32_t GetHandle() const { return m_Handle; }

private:
    /// Writes the entry's transform, colour, size and layer mask.
    void FillEntry(HaloEntry& entry) const;

    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int32_t m_Handle = 0;
};
