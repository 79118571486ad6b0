#pragma once
// The four operations of the texture-compression kit that turn crunched texture data back into
// DXT blocks, behind one interface. The kit itself is not available to this build; in its place
// the textures subsystem installs its own layer (CrunchContainer.h), which reads the engine's
// plain container of DXT levels per face and refuses everything else. Any thread; a context is
// used by one thread.
#include <cstddef>
#include <cstdint>

/// The kit's format codes.
enum CrunchKitFormat : uint32_t
{
    kCrunchKitDXT1 = 0,
    kCrunchKitDXT3 = 1,
    kCrunchKitDXT5 = 2,
};

/// What the kit tells of a payload; `structSize` is set to 40 by the caller first.
struct CrunchTextureInfo
{
    uint32_t structSize = 40;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t faces = 0;
    uint32_t format = 0;
    uint32_t bytesPerBlock = 0;
    uint32_t reserved[3] = {};
};
static_assert(sizeof(CrunchTextureInfo) == 40);

class CrunchKit
{
public:
    virtual ~CrunchKit() = default;
    /// An unpack context for the payload, or null.
    virtual void* BeginUnpack(const void* payload, size_t size) = 0;
    /// Whether a context (possibly null) can be used.
    virtual bool IsValidContext(const void* context) const = 0;
    virtual bool GetTextureInfo(const void* payload, size_t size, CrunchTextureInfo& info) = 0;
    /// Writes level `level` of every face, one row of blocks every `rowPitch` bytes; false on
    /// failure and for a level the payload does not hold.
    virtual bool UnpackLevel(void* context, uint8_t* const* faceDestinations, uint32_t faceCount, uint32_t rowPitch,
        uint32_t level) = 0;
    /// Releases the context; true only for a valid one.
    virtual bool EndUnpack(void* context) = 0;
};

/// The installed kit (the engine's own container layer unless a test installs another).
CrunchKit& GetCrunchKit();
/// Installs a kit (kept, not copied); null restores the container layer. Main thread.
void SetCrunchKit(CrunchKit* kit);
