#pragma once
// A camera's image effects: the two ordered lists of effects that post-process what the camera
// renders (list 0 after opaque geometry, list 1 at the end of the camera), the temporary render
// textures that carry the picture from one effect to the next, and the chain runner that calls
// the effects in order. Within a list the entries follow the position of their behaviour among
// its GameObject's components. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptRenderServices.h"

class RenderTexture;
class GlobalShaderState;
struct RenderTextureDescriptor;

/// One effect: the registering behaviour (passed back to the callback), the callback that fills
/// the destination from the source, and the effect's two attributes. Stored by value; two entries
/// are the same effect when their behaviour and callback match.
using ImageFilter = ScriptImageEffect;

/// The image-effect lists of one camera.
class ImageFilters
{
public:
    static constexpr int32_t kOpaqueList = 0;
    static constexpr int32_t kFinalList = 1;
    static constexpr int32_t kListCount = 2;

    explicit ImageFilters(MemLabelIdentifier label);

    /// Removes any entry of the same behaviour and callback from both lists, then inserts the
    /// entry into the list of its opaque flag after the last entry whose behaviour's component
    /// index is not above its own (entries of equal index keep their registration order).
    void AddImageFilter(const ImageFilter& filter);
    /// Removes every entry of the same behaviour and callback from both lists.
    void RemoveImageFilter(const ImageFilter& filter);
    /// An entry of the same behaviour and callback is in `list`.
    bool IsRegistered(int32_t list, const ImageFilter& filter) const;
    bool IsEmpty() const { return m_Lists[0].empty() && m_Lists[1].empty(); }
    const dynamic_array<ImageFilter>& GetList(int32_t list) const { return m_Lists[list]; }

private:
    dynamic_array<ImageFilter> m_Lists[kListCount];
};

/// Runs list `list` of `filters` from `source` into `destination` (null: the back buffer). The
/// chain walks a copy of the list taken when it starts and skips an entry that a callback before
/// it removed from `filters`; an entry added meanwhile waits for the next run. The opaque list
/// leaves the destination's depth contents in place (the camera draws on against them), and so
/// does the final list when `keepDestinationDepth` (the camera prepared that depth).
void RunImageEffectChain(GlobalShaderState& keywords, RenderTexture* source, RenderTexture* destination,
    const ImageFilters& filters, int32_t list, bool keepDestinationDepth = false);
/// The opaque list of the current camera over the stack's current texture, when the device
/// supports image effects; returns the texture the camera goes on rendering into.
RenderTexture* RenderOpaqueImageEffects(const ImageFilters& filters);
/// The final list of the current camera from the stack's current texture into its output, when
/// the device supports image effects; an output other than the texture the camera drew into has
/// its depth cleared in the camera's rect before the effects (and kept through them) and after
/// them; returns the texture the camera goes on rendering into
/// (null when an effect destroyed the camera).
RenderTexture* RenderImageEffects(const ImageFilters& filters);

/// A temporary "ImageEffects Temp" of the current camera's pixel size in the camera target format
/// for `hdr`; null when the pool cannot supply one (no current camera, no pool).
RenderTexture* GetImageEffectTemporary(bool hdr);
/// A temporary shaped like `desc` (its size, dimension, volume depth and flags), without depth,
/// not multisampled, in the camera target format for `hdr`.
RenderTexture* GetImageEffectTemporaryLike(const RenderTextureDescriptor& desc, bool hdr);
/// A camera-sized temporary (halved on the axes asked for), with a depth buffer when asked, the
/// given anti-aliasing, and a 2D array of two slices when asked.
RenderTexture* GetImageEffectTemporaryWithFlags(bool depthBuffer, bool hdr, int32_t antiAliasing, bool halfWidth,
    bool halfHeight, bool twoSliceArray);
/// The chain's plain copy: Blit with scale (1, 1) and offset (0, 0).
void BlitForImageEffects(GlobalShaderState& keywords, RenderTexture* source, RenderTexture* destination,
    int32_t depthSlice, bool keepViewport);
