#pragma once
// The textures of GI systems: per atlas the irradiance and directionality outputs (the realtime
// lightmaps), and the views the GI debug drawing shows (charts, albedo, emission, the input
// workspace, the baked counterparts). One factory makes them all, with name, format, colour space
// and sampling fixed per kind, pixels zeroed and uploaded once.
//
// The kit writes its lighting straight into the output textures' pixel memory: the runtime wraps
// that memory in a QueltGPUTextureUpdater (pointer, pitch, size, the kit's format code) owned by a
// QueltGPUTexture that the kit's update manager holds. The updater does not own the pixels, so the
// texture must outlive the wrapper.
//
//     Texture2D* irradiance = BuildSystemTexture(size, size, kGITextureIrradiance);
//     if (irradiance == nullptr) { ... the system's output is missing ... }
//     QueltGPUTexture* output = CreateQueltGPUTextureFor(*irradiance, kGIOutputIrradiance);
//     ... kit writes through output->GetUpdater()->GetSolutionOutputTexture() ...
//     output->Release();
//
// Main thread (the object model and the device); the kit writes the pixels on its threads.
#include <cstdint>

#include "Runtime/GI/Kit/GeoReleasable.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"

class Texture2D;

/// The kinds of GI system texture (the factory's third argument).
enum GISystemTextureKind : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    /// Not a kind of its own: built with the fallback settings and reported.
    kGITextureUnhandled = 8,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

/// The kit's texture format codes of the outputs.
constexpr int32_t kGIKitFormatRGB9E5 = 11;
constexpr int32_t kGIKitFormatRGBM = 3;

/// Output index of a system's outputs.
enum GIOutputIndex : int32_t
{
    kGIOutputIrradiance = 0,
    kGIOutputDirectionality = 1,
};

/// A new texture "Quelt GI (WxH)" with the kind's suffix, format, colour space, lightmap format,
/// clamp wrapping and filtering, its pixels all zero and uploaded once; hide flags 61, owned by the
/// caller (destroyed through the object model). The irradiance kind is RGB9e5 (format 22) when
/// the device takes that format, else RGBM in RGBA32. An unhandled kind is reported ("Explicitly
/// handle all the GI texture types in BuildSystemTexture.") and built with the fallback settings.
/// Null, with nothing left behind, when the pixel storage is refused (the reason reported by the
/// texture): the kit must never be pointed at pixels that do not exist.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind);

/// The texture format an irradiance texture is built with now: 22 when the device takes RGB9e5,
/// else 4 (RGBA32 holding RGBM).
int32_t GetGIIrradianceTextureFormat();
/// The kit's code of an output texture's format: 11 for RGB9e5, 3 for RGBM (everything else).
int32_t GetGIKitFormatCode(int32_t textureFormat);

/// The kit's way into one output texture's pixel memory. Allocated and freed through the kit's
/// allocator; destroyed only by the Release of the QueltGPUTexture that owns it.
class QueltGPUTextureUpdater : public Geo::IGeoReleasable
{
public:
    QueltGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* pixels, int32_t width, int32_t height,
        int32_t colorSpace, int32_t outputIndex);

    /// Destroys the updater and frees it through the kit's allocator.
    void Release() override;
    virtual void* GetPixels() const { return m_Pixels; }
    virtual int32_t GetRowPitch() const { return m_RowPitch; }
    /// The kit asks these of every output texture; they are constant for CPU memory.
    virtual int32_t GetPendingUploadCount() const { return 0; }
    virtual int32_t IsCpuWritable() const { return 1; }
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual bool HasKitFormat(int32_t kitFormat) const { return m_KitFormat == kitFormat; }

    int32_t GetKitFormat() const { return m_KitFormat; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    /// The colour space active when the updater was made; never refreshed.
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }
    /// The description the kit's solution space writes through.
    Enlighten::SolutionOutputTexture GetSolutionOutputTexture() const;

protected:
    ~QueltGPUTextureUpdater() override = default;

private:
    int32_t m_KitFormat;
    int32_t m_RowPitch;
    int32_t m_Width;
    int32_t m_Height;
    void* m_Pixels;
    int32_t m_ColorSpace;
    int32_t m_OutputIndex;
};

/// The kit's handle of one output texture; owns its updater.
class QueltGPUTexture : public Geo::IGeoReleasable
{
public:
    explicit QueltGPUTexture(QueltGPUTextureUpdater* updater) : m_Updater(updater) {}

    /// Releases the updater first, then destroys and frees this wrapper through the kit's allocator.
    void Release() override;
    virtual QueltGPUTextureUpdater* GetUpdater() const { return m_Updater; }

protected:
    ~QueltGPUTexture() override = default;

private:
    QueltGPUTextureUpdater* m_Updater;
};

/// An updater from the kit's allocator; null when the allocator fails.
QueltGPUTextureUpdater* CreateQueltGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* pixels, int32_t width,
    int32_t height, int32_t colorSpace, int32_t outputIndex);
/// A wrapper taking `updater`; null (the updater released) when the allocation fails, and null
/// for a null updater.
QueltGPUTexture* CreateQueltGPUTexture(QueltGPUTextureUpdater* updater);
/// The wrapper of a system texture's pixel memory: its kit format code, the row pitch of its
/// width and format, the active colour space; null when the texture has no pixels of its own or an
/// allocation fails.
QueltGPUTexture* CreateQueltGPUTextureFor(Texture2D& texture, int32_t outputIndex);
