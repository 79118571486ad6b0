#pragma once
// What one image input of a material hands the kit: the texture it names, the kit's last request
// for it, and the pixels fetched for that request (an 8-bit image, plus a 16-bit buffer when the
// kit asks for 16 bits a channel). A copy carries the texture and the request, never the pixels:
// each copy fetches its own. The thread that holds the data only.
#include <cstdint>
#include <type_traits>

#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

class Image;

struct SubstanceTextureInputRecord
{
    SubstanceTextureInputRecord() = default;
    // Built from the texture instance ID alone, as the material's own records are.
    SubstanceTextureInputRecord(int32_t id) : textureID(id) {}
    SubstanceTextureInputRecord(const SubstanceTextureInputRecord& other) { CopyDescription(other); }
    SubstanceTextureInputRecord& operator=(const SubstanceTextureInputRecord& other);
    ~SubstanceTextureInputRecord();

    void ReleaseImage();
    void ReleaseBuffer16();

    /// Instance ID of the input's texture; 0 for none.
    int32_t textureID = 0;
    /// The input's value as the kit reads it; its buffer points into `image` or `buffer16`.
    SubstanceTexture kitTexture;
    uint32_t requestSize[2] = {};
    /// Pixel format, mipmap count and the six further bytes of the last request.
    uint8_t requestFormat[8] = {};
    /// Owned, label "Substance".
    Image* image = nullptr;
    /// Owned, label "Substance".
    void* buffer16 = nullptr;

private:
    void CopyDescription(const SubstanceTextureInputRecord& other);
};

template<>
struct IsByteRelocatable<SubstanceTextureInputRecord> : std::true_type
{
};

/// A new 8-bit image of the label "Substance"; null when memory ran out.
Image* CreateSubstanceImage(int32_t width, int32_t height, int32_t format);
void DestroySubstanceImage(Image* image);
