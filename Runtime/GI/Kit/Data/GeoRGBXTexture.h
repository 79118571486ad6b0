#pragma once
// The kit's four-byte texture ("rgb" file): a system's default RGBX albedo image, used until the
// engine hands over a rendered one. Made empty, filled by Load, released through Release.
//
// Stored form: "QRGB", version 1, width and height (1 to 16384), width x height texels of four
// bytes (R, G, B, unused), row-major.
#include <cstdint>

#include "Runtime/GI/Kit/GeoReleasable.h"
#include "Runtime/GI/Kit/GeoStream.h"

namespace Geo
{
class GeoRGBXTexture final : public IGeoReleasable
{
public:
    /// An empty texture from the kit allocator; null when that fails.
    static GeoRGBXTexture* Create();

    /// Reads the stored form (version -1: the current one); false, with the texture left empty,
    /// when refused.
    bool Load(IGeoInputStream* stream, int32_t version);
    /// Writes the stored form.
    bool Save(IGeoStream& stream) const;
    /// Replaces the texels with `width` x `height` zeroed ones; false (unchanged) when refused.
    bool Resize(uint32_t width, uint32_t height);
    /// Destroys the texture and frees it through the kit allocator.
    void Release() override;

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint8_t* GetTexels() { return m_Texels; }
    const uint8_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture() override;
    void FreeTexels();

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint8_t* m_Texels = nullptr;

    template <class T>
    friend void GeoDelete(T* object, const char* description);
    template <class T, class... Arguments>
    friend T* GeoNew(const char* description, Arguments&&... arguments);
};
} // namespace Geo
