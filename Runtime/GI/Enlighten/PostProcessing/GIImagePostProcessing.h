#pragma once
// The albedo and emission images rendered for the GI cover only the texels some triangle touched;
// the rest are transparent. Before the kit gets them they are dilated, so that empty texels next
// to covered ones take the covered colour (weighted by alpha, and, with a chart map, only from
// texels of their own chart), then box-downsampled to the system's size (the images are rendered
// at twice it). RGBA8 (albedo, 4 bytes a texel) and RGBA half (emission, 8 bytes) are handled
// alike; rows are packed (the stride is the width). Pure functions of their buffers: any thread.
#include <cstdint>

struct GIChartMap;
struct ImageView;

/// One dilation pass from `current` into `other`, then the two pointers are swapped, so the next
/// pass reads this one's output. Texels with alpha are copied; an empty one takes the alpha-weighted
/// colour and the mean alpha of the filled texels of its 3 x 3 neighbourhood (of its chart when
/// `chartIds` is given, which then holds width x height IDs) or keeps what `other` held.
void DilateGIImage(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t stride,
    const uint32_t* chartIds);
void DilateGIImage(uint16_t*& current, uint16_t*& other, int32_t width, int32_t height, int32_t stride,
    const uint32_t* chartIds);

/// One 2 x 2 box downsample in place: width / 2 x height / 2 texels (integer division; an odd
/// last column or row is left out) at the start of the buffer, rows of stride / 2 texels.
void DownsampleGIImage(uint8_t* buffer, int32_t width, int32_t height, int32_t stride);
void DownsampleGIImage(uint16_t* buffer, int32_t width, int32_t height, int32_t stride);

/// Dilates and downsamples an RGBA8 image into `destination`, which holds the final size (the
/// image's halved once per downsample pass) at 4 bytes a texel. The chart map is used only when it
/// has exactly the image's size. False (nothing written) for an image that is not 4 bytes a texel
/// with rows of at least width x 4 bytes.
bool PostProcessGIAlbedoImage(const ImageView& image, int32_t downsamplePasses, int32_t dilationPasses,
    void* destination, const GIChartMap* chartMap);
/// The same for an RGBA half image, 8 bytes a texel.
bool PostProcessGIEmissionImage(const ImageView& image, int32_t downsamplePasses, int32_t dilationPasses,
    void* destination, const GIChartMap* chartMap);
