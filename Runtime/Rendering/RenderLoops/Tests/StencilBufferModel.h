#pragma once
// One pixel of an 8-bit stencil buffer under a recorded sequence of draws, worked out the way the
// hardware does it from each draw's state snapshot: which faces of the draw reach the pixel and
// whether they pass the depth test against the pixel's surface, the stencil compare under the read
// mask, the pass, fail or depth-fail operation, and the write mask. The deferred paths' stencil
// tests then show what the stencil holds after a light or probe has drawn and which pixels it lit,
// over the tags of the deferred stencil layout (bit 7 drawn, 6 no baked lighting, 5 beyond the
// shadow distance, 4 the volumes' mark, 0-3 the slots of layers some light leaves unlit).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/StateRecordingGfxDevice.h"

/// Where a pixel's surface lies against a drawn volume. A screen quad covers every pixel, before
/// every surface.
enum class VolumeCoverage
{
    /// The volume does not cover the pixel on screen.
    Outside,
    /// The surface lies in front of the whole volume.
    InFront,
    /// The surface lies between the volume's front and back faces.
    Inside,
    /// The surface lies behind the whole volume.
    Behind,
};

/// One draw as the device held it: its states, and whether it was a screen quad or a mesh.
struct ModelStencilDraw
{
    RecordedPassStates states;
    bool quad = false;
};

struct ModelPixelResult
{
    uint8_t stencil = 0;
    /// How many of the draws wrote colour to the pixel (a face through both tests, target 0 not masked).
    int32_t lit = 0;
};

namespace stencil_model
{
inline bool Compare(int32_t function, uint8_t reference, uint8_t value)
{
    switch (function)
    {
    case 1: return false;
    case 2: return reference < value;
    case 3: return reference == value;
    case 4: return reference <= value;
    case 5: return reference > value;
    case 6: return reference != value;
    case 7: return reference >= value;
    default: return true;
    }
}

inline uint8_t Operate(int32_t operation, uint8_t reference, uint8_t value)
{
    switch (operation)
    {
    case 1: return 0;
    case 2: return reference;
    case 3: return value == 255 ? 255 : uint8_t(value + 1);
    case 4: return value == 0 ? 0 : uint8_t(value - 1);
    case 5: return uint8_t(~value);
    case 6: return uint8_t(value + 1);
    case 7: return uint8_t(value - 1);
    default: return value;
    }
}

/// The depth test of a fragment in front of (`nearer`) or behind the surface.
inline bool DepthPasses(int32_t function, bool nearer)
{
    switch (function)
    {
    case 1: return false;
    case 2: case 3: case 4: return nearer;
    case 5: case 7: return !nearer;
    default: return true;
    }
}
} // namespace stencil_model

/// `stencil` after `draws` over a pixel whose surface lies at `coverage` to the drawn volumes; a
/// draw of both faces reaches the pixel with its back face first or last, as its triangles' order
/// decides on the hardware.
inline ModelPixelResult ApplyStencilDraws(const std::vector<ModelStencilDraw>& draws, VolumeCoverage coverage, uint8_t stencil,
    bool backFirst)
{
    ModelPixelResult result;
    result.stencil = stencil;
    for (const ModelStencilDraw& draw : draws)
    {
        const RecordedPassStates& s = draw.states;
        // The faces that reach the pixel, each with whether it lies before the surface.
        struct Fragment
        {
            bool back;
            bool nearer;
        };
        std::vector<Fragment> fragments;
        if (draw.quad)
            fragments.push_back({false, true});
        else if (coverage != VolumeCoverage::Outside)
        {
            const bool frontNearer = coverage != VolumeCoverage::InFront;
            const bool backNearer = coverage == VolumeCoverage::Behind;
            if (s.raster.cullMode != 2)
                fragments.push_back({true, backNearer});
            if (s.raster.cullMode != 1)
                fragments.insert(backFirst ? fragments.end() : fragments.begin(), Fragment {false, frontNearer});
        }
        for (const Fragment& fragment : fragments)
        {
            const bool depthPass = stencil_model::DepthPasses(s.depth.depthFunction, fragment.nearer);
            bool stencilPass = true;
            if (s.stencil.stencilEnable)
            {
                const GfxStencilFaceState& face = fragment.back ? s.stencil.back : s.stencil.front;
                const uint8_t reference = uint8_t(s.stencilRef);
                stencilPass = stencil_model::Compare(face.compareFunction, uint8_t(reference & s.stencil.readMask),
                    uint8_t(result.stencil & s.stencil.readMask));
                const int32_t operation = !stencilPass ? face.failOperation : !depthPass ? face.depthFailOperation : face.passOperation;
                const uint8_t written = stencil_model::Operate(operation, reference, result.stencil);
                result.stencil = uint8_t((result.stencil & ~s.stencil.writeMask) | (written & s.stencil.writeMask));
            }
            if (stencilPass && depthPass && s.blend.renderTarget[0].writeMask != 0)
                ++result.lit;
        }
    }
    return result;
}

/// A light's draws over the deferred tags: which tags its bake type lights, whether it leaves the
/// layer of slot 3 (bit 8) unlit, and where it reaches the surface (every pixel for a quad).
struct LightStencilCase
{
    int32_t bakeType = 0;
    bool skipsSlot3 = false;
    bool quad = false;
    std::vector<VolumeCoverage> reaches;
};

/// Every tag, wherever its surface lies, keeps its value (the volume's mark cleared again), and is
/// lit once where the light reaches it, when drawn, on a layer the light lights and, for a mixed
/// light, without baked lighting or within the shadow distance; never elsewhere.
inline void ExpectLightLightsItsTagsOnceAndKeepsThem(const std::vector<ModelStencilDraw>& draws, const LightStencilCase& light)
{
    using enum VolumeCoverage;
    const uint8_t tags[] = {0, 128 | 64, 128, 128 | 32, 128 | 64 | 32, 128 | 64 | 8, 128 | 8, 128 | 32 | 8};
    for (const uint8_t tag : tags)
    {
        const bool drawn = (tag & 128) != 0;
        const bool unlitLayer = light.skipsSlot3 && (tag & 8) != 0;
        const bool baked = (tag & 64) == 0;
        const bool beyond = (tag & 32) != 0;
        const bool byBake = light.bakeType != 1 || !baked || !beyond;
        for (const VolumeCoverage coverage : {Outside, InFront, Inside, Behind})
        {
            for (const bool backFirst : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "tag " << int(tag) << ", coverage " << int(coverage)
                             << (backFirst ? ", back faces first" : ", front faces first"));
                bool reached = light.quad;
                for (const VolumeCoverage where : light.reaches)
                    reached = reached || where == coverage;
                const ModelPixelResult pixel = ApplyStencilDraws(draws, coverage, tag, backFirst);
                EXPECT_EQ(int(pixel.stencil), int(tag)) << "the tag, without the volume's mark";
                EXPECT_EQ(pixel.lit, drawn && !unlitLayer && byBake && reached ? 1 : 0);
            }
        }
    }
}
