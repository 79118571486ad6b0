#pragma once
// The one 32-bit word in which a render-pass attachment says where it renders: the depth slice in
// bits 0-19, the mip level in bits 20-27 and the cube face in bits 28-31, each a signed field (a
// face of -1 is "no face"). Render-pass validation, the emulation and the render-pass description
// built from render targets all read and write it through these two functions, so the layout is
// written down once. Fields outside their range (slice -524288..524287, mip -128..127, face
// -8..7) keep only their low bits. Pure functions, any thread.
#include <cstdint>

/// The three fields of an attachment's target word.
struct AttachmentTarget
{
    int32_t depthSlice = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;

    friend bool operator==(const AttachmentTarget&, const AttachmentTarget&) = default;
};

/// The packed word of (mip level, cube face, depth slice).
constexpr uint32_t PackAttachmentTarget(int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    return (uint32_t(depthSlice) & 0xFFFFFu) | ((uint32_t(mipLevel) & 0xFFu) << 20) | ((uint32_t(cubeFace) & 0xFu) << 28);
}

/// The fields of a packed word, each sign-extended from its bits.
constexpr AttachmentTarget UnpackAttachmentTarget(uint32_t word)
{
    AttachmentTarget target;
    target.depthSlice = int32_t(word << 12) >> 12;
    target.mipLevel = int32_t(word << 4) >> 24;
    target.cubeFace = int32_t(word) >> 28;
    return target;
}
