/*
 * Creates and destroys the images an input record owns, and gives the record its copy and release
 * rules. A copy takes the texture ID and the last request but no pixels. The release methods clear
 * the kit's buffer pointer before the memory it points into goes away.
 */
#include "Runtime/Procedural/Inputs/SubstanceTextureInput.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/Image.h"

Image* CreateSubstanceImage(int32_t width, int32_t height, int32_t format)
{
    void* memory = AllocateMemory(sizeof(Image), alignof(Image), kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    Image* image = new (memory) Image(width, height, format, Image::MayFail{});
    // The constructor may leave `data` null when the pixels can't be allocated; the header then
    // exists and still has to be destroyed and freed.
    if (image->data == nullptr)
    {
        DestroySubstanceImage(image);
        return nullptr;
    }
    return image;
}

void DestroySubstanceImage(Image* image)
{
    if (image == nullptr)
        return;
    image->~Image();
    FreeMemory(image, kMemSubstance);
}

SubstanceTextureInputRecord& SubstanceTextureInputRecord::operator=(const SubstanceTextureInputRecord& other)
{
    // Self-assignment must be skipped, or the record would release its own pixels.
    if (&other != this)
    {
        ReleaseImage();
        ReleaseBuffer16();
        CopyDescription(other);
    }
    return *this;
}

SubstanceTextureInputRecord::~SubstanceTextureInputRecord()
{
    ReleaseImage();
    ReleaseBuffer16();
}

void SubstanceTextureInputRecord::CopyDescription(const SubstanceTextureInputRecord& other)
{
    textureID = other.textureID;
    kitTexture = other.kitTexture;
    // The copy has no pixels of its own yet: the kit must not read the source's.
    kitTexture.buffer = nullptr;
    std::memcpy(requestSize, other.requestSize, sizeof(requestSize));
    std::memcpy(requestFormat, other.requestFormat, sizeof(requestFormat));
}

void SubstanceTextureInputRecord::ReleaseImage()
{
    // When the kit's pointer refers to `buffer16` instead, it stays valid and is kept.
    if (image != nullptr && kitTexture.buffer == image->data)
        kitTexture.buffer = nullptr;
    DestroySubstanceImage(image);
    image = nullptr;
}

void SubstanceTextureInputRecord::ReleaseBuffer16()
{
    if (buffer16 != nullptr && kitTexture.buffer == buffer16)
        kitTexture.buffer = nullptr;
    FreeMemory(buffer16, kMemSubstance);
    buffer16 = nullptr;
}
