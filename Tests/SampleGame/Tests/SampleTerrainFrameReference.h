#pragma once
// What the terrain level's 640 x 480 frame must show, worked out from the level's numbers
// (SampleGame.h) in double and without the engine, for every program that draws the level: the
// player's screenshots and the scene harness's frame.
//
// - At 40 probe pixels the splat colour is the alphamap blend at the point where the pixel's ray
//   meets the analytic surface (within 3 per channel).
// - Every tree the camera sees shows the mesh colour (nearer than the billboard distance) or the
//   billboard colour (beyond it) around its projected position, and none beyond the tree distance.
// - Grass shows inside the detail distance and nowhere beyond it.
//
//     for (const std::string& failure : CheckSampleTerrainFrame(frame))
//         ADD_FAILURE() << failure;
//
// Each check answers its failures as lines of text, none when the frame is right.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

constexpr int kSampleTerrainFrameWidth = 640;
constexpr int kSampleTerrainFrameHeight = 480;
/// Two devices' frames of the level agree within this per channel away from the edge band.
constexpr int kSampleTerrainDeviceTolerance = 2;

/// Every check of one frame of the level's still camera.
std::vector<std::string> CheckSampleTerrainFrame(const ComparedImage& frame);

/// A later frame differs from the first only around the mesh trees the wind bends, and somewhere
/// there.
std::vector<std::string> CheckSampleTerrainWindFrames(const ComparedImage& first, const ComparedImage& later);

/// The CPU's picture of the ground: each pixel the blend where its ray meets the analytic surface,
/// black where it misses (trees and grass left out). For looking at beside a frame.
ComparedImage SampleTerrainGroundPicture();

/// The band of the patches' borders: set at every pixel within one pixel of one whose ray meets the
/// ground in another of the finest patches' squares. Patches of neighbouring levels meet there, and
/// the blend steps across the border by up to a pixel's change of it (each level's triangles stand
/// within the pixel error of the surface), so where a border crosses a pixel the rasterizers may
/// round apart. Rows top first, one byte a pixel (255 set).
std::vector<uint8_t> SampleTerrainPatchBorderBand();

/// The frame's edge band, where two frames of the level may round apart: every pixel within one
/// pixel of a place where the colour jumps between neighbours, as it does only where one drawn
/// thing ends and another begins (a tree's, a billboard's, a tuft's or the terrain's outline, and
/// the lines where trees and tufts meet the ground, which the depth test draws), and the patch
/// border band. The splats' blend never changes that fast. Rows top first, one byte a pixel.
std::vector<uint8_t> SampleTerrainEdgeBand(const ComparedImage& frame);

/// The same band as an image for a mask file (white in the band, black elsewhere).
ComparedImage SampleTerrainEdgeBandImage(const ComparedImage& frame);

/// Two frames of the level drawn at the same moment agree within kSampleTerrainDeviceTolerance per
/// channel at every pixel outside both frames' edge bands and `ignored` (one byte a pixel, set where
/// the frames are not compared; empty for none). `compared` counts the
/// pixels compared; at least a third of the frame must be.
std::vector<std::string> CompareSampleTerrainFrames(const ComparedImage& a, const ComparedImage& b,
    const std::vector<uint8_t>& ignored, uint64_t& compared);

/// The windows around the mesh trees the wind sways (set where a swaying tree may stand), for
/// frames taken at different moments.
std::vector<uint8_t> SampleTerrainSwayingTreeWindows();
