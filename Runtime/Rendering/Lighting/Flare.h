#pragma once
// The flare asset (class 121): one texture cut into image cells by a fixed layout, and the list of
// elements that place those images along the flare line, from the light's image (position 0)
// through the screen centre (1) to its mirror image (2). Main thread; the flare geometry jobs read
// copies of the elements.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

/// One image of a flare. 32 bytes: 28 of numbers, 4 of flags.
struct FlareElement
{
    /// Which image of the texture layout; signed, stored as "unsigned int".
    int32_t m_ImageIndex = 0;
    /// Place on the flare line.
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    /// Multiply by the owner's colour.
    bool m_UseLightColor = true;
    /// Turn the image so that its diagonal follows the flare line.
    bool m_Rotate = false;
    /// Scale the image with the flare's brightness.
    bool m_Zoom = true;
    /// With m_UseLightColor, scale the colour with the brightness.
    bool m_Fade = true;
};
static_assert(sizeof(FlareElement) == 32, "flare elements are copied into the geometry records as 32 bytes");

class Flare : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Flare, NamedObject)

public:
    /// No elements, no texture, layout 0, fog on.
    Flare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Flare() override;

    /// "m_FlareTexture" ("PPtr<Texture>"), "m_TextureLayout", "m_Elements" (of "FlareElement",
    /// aligned after the array) and "m_UseFog".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Exactly one default element, layout 0, fog on; the texture stays.
    void Reset() override;

    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    void SetElements(const FlareElement* elements, int32_t count);
    int32_t GetTexture() const { return m_FlareTexture; }
    void SetTexture(int32_t textureID) { m_FlareTexture = textureID; }
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

private:
    dynamic_array<FlareElement> m_Elements{kMemDynamicArray};
    int32_t m_FlareTexture = 0;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};
