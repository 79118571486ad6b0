/*
 * Answers questions about pixel formats from constant tables: one descriptor per graphics format,
 * and maps from texture, render-texture and depth-buffer formats to graphics formats. Predicates,
 * counts and byte sizes read the descriptor through GetGraphicsFormatDesc, which turns an
 * out-of-range value into the None entry. The sizes in turn drive the image conversion, which
 * sends each image to the block decoder or to the blit. Sample-count selection and the channel
 * layouts of texture formats stand beside this with small tables of their own. The tables are
 * indexed by format number, so rows and enumerators must move together.
 */
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Containers/BlockArena.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Fields: block size, width, height, depth; component order; fallback; alpha format; texture
// format; render-texture format; colour and alpha component counts; name; flags.
constexpr GraphicsFormatDesc kGraphicsFormatDescs[kGraphicsFormatCount] = {
    {0, 0, 0, 0, {4, 4, 4, 5}, kFormatNone, kFormatNone, 0, 28, 0, 0, "None", 0}, // 0
    {1, 1, 1, 1, {0, 4, 4, 5}, kFormatR8G8B8A8_SRGB, kFormatR8G8B8A8_SRGB, 0, 28, 1, 0, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 1
    {2, 1, 1, 1, {0, 1, 4, 5}, kFormatR8G8B8A8_SRGB, kFormatR8G8B8A8_SRGB, 0, 28, 2, 0, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 2
    {3, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SRGB, kFormatR8G8B8A8_SRGB, 3, 28, 3, 0, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 3
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR8G8B8A8_SRGB, 4, 0, 3, 1, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 4
    {1, 1, 1, 1, {0, 4, 4, 5}, kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_UNorm, 63, 16, 1, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 5
    {2, 1, 1, 1, {0, 1, 4, 5}, kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_UNorm, 62, 25, 2, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 6
    {3, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_UNorm, 3, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 7
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR8G8B8A8_UNorm, 4, 0, 3, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 8
    {1, 1, 1, 1, {0, 4, 4, 5}, kFormatR8G8B8A8_SNorm, kFormatR8G8B8A8_SNorm, 0, 28, 1, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 9
    {2, 1, 1, 1, {0, 1, 4, 5}, kFormatR8G8B8A8_SNorm, kFormatR8G8B8A8_SNorm, 0, 28, 2, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 10
    {3, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SNorm, kFormatR8G8B8A8_SNorm, 0, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 11
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR8G8B8A8_SNorm, 0, 28, 3, 1, "", kFormatFlagNormalized | kFormatFlagSigned}, // 12
    {1, 1, 1, 1, {0, 4, 4, 5}, kFormatR8G8B8A8_UInt, kFormatR8G8B8A8_UInt, 0, 28, 1, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 13
    {2, 1, 1, 1, {0, 1, 4, 5}, kFormatR8G8B8A8_UInt, kFormatR8G8B8A8_UInt, 0, 28, 2, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 14
    {3, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UInt, kFormatR8G8B8A8_UInt, 0, 28, 3, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 15
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR8G8B8A8_UInt, 0, 28, 3, 1, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 16
    {1, 1, 1, 1, {0, 4, 4, 5}, kFormatR8G8B8A8_SInt, kFormatR8G8B8A8_SInt, 0, 28, 1, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 17
    {2, 1, 1, 1, {0, 1, 4, 5}, kFormatR8G8B8A8_SInt, kFormatR8G8B8A8_SInt, 0, 28, 2, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 18
    {3, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SInt, kFormatR8G8B8A8_SInt, 0, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 19
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR8G8B8A8_SInt, 0, 28, 3, 1, "", kFormatFlagSigned | kFormatFlagInteger}, // 20
    {2, 1, 1, 1, {0, 4, 4, 5}, kFormatR16G16B16A16_UNorm, kFormatR16G16B16A16_UNorm, 0, 28, 1, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 21
    {4, 1, 1, 1, {0, 1, 4, 5}, kFormatR16G16B16A16_UNorm, kFormatR16G16B16A16_UNorm, 0, 23, 2, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 22
    {6, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_UNorm, kFormatR16G16B16A16_UNorm, 0, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 23
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR16G16B16A16_UNorm, 0, 10, 3, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 24
    {2, 1, 1, 1, {0, 4, 4, 5}, kFormatR16G16B16A16_SNorm, kFormatR16G16B16A16_SNorm, 0, 28, 1, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 25
    {4, 1, 1, 1, {0, 1, 4, 5}, kFormatR16G16B16A16_SNorm, kFormatR16G16B16A16_SNorm, 0, 28, 2, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 26
    {6, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_SNorm, kFormatR16G16B16A16_SNorm, 0, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 27
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR16G16B16A16_SNorm, 0, 28, 3, 1, "", kFormatFlagNormalized | kFormatFlagSigned}, // 28
    {2, 1, 1, 1, {0, 4, 4, 5}, kFormatR16G16B16A16_UInt, kFormatR16G16B16A16_UInt, 0, 28, 1, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 29
    {4, 1, 1, 1, {0, 1, 4, 5}, kFormatR16G16B16A16_UInt, kFormatR16G16B16A16_UInt, 0, 28, 2, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 30
    {6, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_UInt, kFormatR16G16B16A16_UInt, 0, 28, 3, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 31
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR16G16B16A16_UInt, 0, 24, 3, 1, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 32
    {2, 1, 1, 1, {0, 4, 4, 5}, kFormatR16G16B16A16_SInt, kFormatR16G16B16A16_SInt, 0, 28, 1, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 33
    {4, 1, 1, 1, {0, 1, 4, 5}, kFormatR16G16B16A16_SInt, kFormatR16G16B16A16_SInt, 0, 28, 2, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 34
    {6, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_SInt, kFormatR16G16B16A16_SInt, 0, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 35
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR16G16B16A16_SInt, 0, 28, 3, 1, "", kFormatFlagSigned | kFormatFlagInteger}, // 36
    {4, 1, 1, 1, {0, 4, 4, 5}, kFormatNone, kFormatR32G32B32A32_UInt, 0, 28, 1, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 37
    {8, 1, 1, 1, {0, 1, 4, 5}, kFormatNone, kFormatR32G32B32A32_UInt, 0, 28, 2, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 38
    {12, 1, 1, 1, {0, 1, 2, 5}, kFormatNone, kFormatR32G32B32A32_UInt, 0, 28, 3, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 39
    {16, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR32G32B32A32_UInt, 0, 28, 3, 1, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 40
    {4, 1, 1, 1, {0, 4, 4, 5}, kFormatNone, kFormatR32G32B32A32_SInt, 0, 19, 1, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 41
    {8, 1, 1, 1, {0, 1, 4, 5}, kFormatNone, kFormatR32G32B32A32_SInt, 0, 18, 2, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 42
    {12, 1, 1, 1, {0, 1, 2, 5}, kFormatNone, kFormatR32G32B32A32_SInt, 0, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 43
    {16, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR32G32B32A32_SInt, 0, 17, 3, 1, "", kFormatFlagSigned | kFormatFlagInteger}, // 44
    {2, 1, 1, 1, {0, 4, 4, 5}, kFormatR16G16B16A16_SFloat, kFormatR16G16B16A16_SFloat, 15, 15, 1, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 45
    {4, 1, 1, 1, {0, 1, 4, 5}, kFormatR16G16B16A16_SFloat, kFormatR16G16B16A16_SFloat, 16, 13, 2, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 46
    {6, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_SFloat, kFormatR16G16B16A16_SFloat, 0, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 47
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatR32G32B32A32_SFloat, kFormatR16G16B16A16_SFloat, 17, 2, 3, 1, "", kFormatFlagSigned | kFormatFlagFloat}, // 48
    {4, 1, 1, 1, {0, 4, 4, 5}, kFormatR32G32B32A32_SFloat, kFormatR32G32B32A32_SFloat, 18, 14, 1, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 49
    {8, 1, 1, 1, {0, 1, 4, 5}, kFormatR32G32B32A32_SFloat, kFormatR32G32B32A32_SFloat, 19, 12, 2, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 50
    {12, 1, 1, 1, {0, 1, 2, 5}, kFormatR32G32B32A32_SFloat, kFormatR32G32B32A32_SFloat, 23, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagFloat}, // 51
    {16, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatR32G32B32A32_SFloat, 20, 11, 3, 1, "", kFormatFlagSigned | kFormatFlagFloat}, // 52
    {2, 1, 1, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatR4G4B4A4_UNormPack16, 7, 4, 3, 0, "R5G6B5", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 53
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatR4G4B4A4_UNormPack16, 0, 6, 3, 1, "RGB5A1", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 54
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatR4G4B4A4_UNormPack16, 13, 5, 3, 1, "RGBA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 55
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatA2B10G10R10_UNormPack32, 0, 8, 3, 1, "RGB10A2", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 56
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatA2B10G10R10_UIntPack32, 0, 28, 3, 1, "RGB10A2", kFormatFlagPacked | kFormatFlagUnsigned | kFormatFlagInteger}, // 57
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatA2B10G10R10_SIntPack32, 0, 28, 3, 1, "RGB10A2", kFormatFlagPacked | kFormatFlagSigned | kFormatFlagInteger}, // 58
    {4, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16_SFloat, kFormatR16G16B16A16_SFloat, 22, 28, 3, 0, "RGB9E5", kFormatFlagPacked | kFormatFlagUnsigned | kFormatFlagFloat}, // 59
    {4, 1, 1, 1, {0, 1, 2, 5}, kFormatR16G16B16_SFloat, kFormatR16G16B16A16_SFloat, 0, 22, 3, 0, "RG11B10", kFormatFlagPacked | kFormatFlagUnsigned | kFormatFlagFloat}, // 60
    {1, 1, 1, 1, {4, 4, 4, 0}, kFormatR8G8B8A8_UNorm, kFormatA8_UNorm, 1, 28, 0, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 61
    {2, 1, 1, 1, {4, 4, 4, 0}, kFormatA8_UNorm, kFormatA16_UNorm, 9, 28, 0, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 62
    {3, 1, 1, 1, {2, 1, 0, 5}, kFormatR8G8B8_SRGB, kFormatB8G8R8A8_SRGB, 8, 28, 3, 0, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 63
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatR8G8B8A8_SRGB, kFormatB8G8R8A8_SRGB, 14, 20, 3, 1, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 64
    {3, 1, 1, 1, {2, 1, 0, 5}, kFormatR8G8B8_UNorm, kFormatB8G8R8A8_UNorm, 8, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 65
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatR8G8B8A8_UNorm, kFormatB8G8R8A8_UNorm, 14, 20, 3, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 66
    {3, 1, 1, 1, {2, 1, 0, 5}, kFormatR8G8B8_SNorm, kFormatB8G8R8A8_SNorm, 0, 28, 3, 0, "", kFormatFlagNormalized | kFormatFlagSigned}, // 67
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatR8G8B8A8_SNorm, kFormatB8G8R8A8_SNorm, 0, 28, 3, 1, "", kFormatFlagNormalized | kFormatFlagSigned}, // 68
    {3, 1, 1, 1, {2, 1, 0, 5}, kFormatR8G8B8_UInt, kFormatB8G8R8A8_UInt, 0, 28, 3, 0, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 69
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatR8G8B8A8_UInt, kFormatB8G8R8A8_UInt, 0, 28, 3, 1, "", kFormatFlagUnsigned | kFormatFlagInteger}, // 70
    {3, 1, 1, 1, {2, 1, 0, 5}, kFormatR8G8B8_SInt, kFormatB8G8R8A8_SInt, 0, 28, 3, 0, "", kFormatFlagSigned | kFormatFlagInteger}, // 71
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatR8G8B8A8_SInt, kFormatB8G8R8A8_SInt, 0, 28, 3, 1, "", kFormatFlagSigned | kFormatFlagInteger}, // 72
    {2, 1, 1, 1, {2, 1, 0, 5}, kFormatR5G6B5_UNormPack16, kFormatB4G4R4A4_UNormPack16, 0, 28, 3, 0, "B5G6B5", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 73
    {2, 1, 1, 1, {2, 1, 0, 3}, kFormatR5G5B5A1_UNormPack16, kFormatB4G4R4A4_UNormPack16, 0, 28, 3, 1, "BGR5A1", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 74
    {2, 1, 1, 1, {2, 1, 0, 3}, kFormatR4G4B4A4_UNormPack16, kFormatB4G4R4A4_UNormPack16, 2, 28, 3, 1, "BGRA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 75
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatA2B10G10R10_UNormPack32, kFormatA2R10G10B10_UNormPack32, 0, 28, 3, 1, "BGR10A2", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 76
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatA2B10G10R10_UIntPack32, kFormatA2R10G10B10_UIntPack32, 0, 28, 3, 1, "BGR10A2", kFormatFlagPacked | kFormatFlagUnsigned | kFormatFlagInteger}, // 77
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatNone, kFormatA2R10G10B10_XRSRGBPack32, 0, 28, 3, 1, "BGR10A2XR", kFormatFlagPacked | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 78
    {4, 1, 1, 1, {2, 1, 0, 3}, kFormatNone, kFormatA2R10G10B10_XRUNormPack32, 0, 28, 3, 1, "BGR10A2XR", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 79
    {4, 1, 1, 1, {2, 1, 0, 5}, kFormatNone, kFormatA10R10G10B10_XRSRGBPack32, 0, 28, 3, 0, "BGR10XR", kFormatFlagPacked | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 80
    {4, 1, 1, 1, {2, 1, 0, 5}, kFormatNone, kFormatA10R10G10B10_XRUNormPack32, 0, 27, 3, 0, "BGR10XR", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 81
    {8, 1, 1, 1, {2, 1, 0, 3}, kFormatNone, kFormatA10R10G10B10_XRSRGBPack32, 0, 28, 3, 1, "BGRA10XR", kFormatFlagPacked | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 82
    {8, 1, 1, 1, {2, 1, 0, 3}, kFormatNone, kFormatA10R10G10B10_XRUNormPack32, 0, 26, 3, 1, "BGRA10XR", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 83
    {4, 1, 1, 1, {3, 0, 1, 2}, kFormatR8G8B8A8_SRGB, kFormatA8R8G8B8_SRGB, 5, 28, 3, 1, "", kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 84
    {4, 1, 1, 1, {3, 0, 1, 2}, kFormatR8G8B8A8_UNorm, kFormatA8R8G8B8_UNorm, 5, 28, 3, 1, "", kFormatFlagNormalized | kFormatFlagUnsigned}, // 85
    {16, 1, 1, 1, {3, 0, 1, 2}, kFormatR32G32B32A32_SFloat, kFormatA32R32G32B32_SFloat, 6, 28, 3, 1, "", kFormatFlagSigned | kFormatFlagFloat}, // 86
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 1, 0, "D16 UInt", kFormatFlagPacked | kFormatFlagInteger | kFormatFlagDepth}, // 87
    {3, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 1, 0, "D24 UInt", kFormatFlagPacked | kFormatFlagInteger | kFormatFlagDepth}, // 88
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 2, 0, "D24 UInt S8 UInt", kFormatFlagPacked | kFormatFlagInteger | kFormatFlagDepth | kFormatFlagStencil}, // 89
    {4, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 1, 0, "D32 SFloat", kFormatFlagPacked | kFormatFlagFloat | kFormatFlagDepth}, // 90
    {8, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 2, 0, "D32 SFloat S8 UInt", kFormatFlagPacked | kFormatFlagFloat | kFormatFlagDepth | kFormatFlagStencil}, // 91
    {1, 1, 1, 1, {0, 1, 2, 3}, kFormatNone, kFormatNone, 0, 28, 1, 0, "S8 UInt", kFormatFlagPacked | kFormatFlagInteger | kFormatFlagStencil}, // 92
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SRGB, kFormatRGBA_DXT5_SRGB, 10, 28, 3, 0, "DXT1", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 93
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_DXT5_UNorm, 10, 28, 3, 0, "DXT1", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 94
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_DXT3_SRGB, 11, 28, 3, 1, "DXT3", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 95
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_DXT3_UNorm, 11, 28, 3, 1, "DXT3", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 96
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_DXT5_SRGB, 12, 28, 3, 1, "DXT5", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 97
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_DXT5_UNorm, 12, 28, 3, 1, "DXT5", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 98
    {8, 4, 4, 1, {0, 4, 4, 5}, kFormatR8_UNorm, kFormatNone, 26, 28, 1, 0, "BC4", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 99
    {8, 4, 4, 1, {0, 4, 4, 5}, kFormatR8G8_SNorm, kFormatNone, 0, 28, 1, 0, "BC4", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagSigned}, // 100
    {16, 4, 4, 1, {0, 1, 4, 5}, kFormatR8G8_UNorm, kFormatNone, 27, 28, 2, 0, "BC5", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 101
    {16, 4, 4, 1, {0, 1, 4, 5}, kFormatR8G8_SNorm, kFormatNone, 0, 28, 2, 0, "BC5", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagSigned}, // 102
    {16, 4, 4, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_SFloat, kFormatNone, 24, 28, 3, 0, "BC6H", kFormatFlagCompressed | kFormatFlagUnsigned | kFormatFlagFloat}, // 103
    {16, 4, 4, 1, {0, 1, 2, 5}, kFormatR16G16B16A16_SFloat, kFormatNone, 0, 28, 3, 0, "BC6H", kFormatFlagCompressed | kFormatFlagSigned | kFormatFlagFloat}, // 104
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_BC7_SRGB, 25, 28, 3, 1, "BC7", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 105
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_BC7_UNorm, 25, 28, 3, 1, "BC7", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 106
    {32, 16, 8, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SRGB, kFormatRGBA_PVRTC_2Bpp_SRGB, 30, 28, 3, 0, "PVRTC 2BPP", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 107
    {32, 16, 8, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_PVRTC_2Bpp_UNorm, 30, 28, 3, 0, "PVRTC 2BPP", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 108
    {32, 8, 8, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SRGB, kFormatRGBA_PVRTC_4Bpp_SRGB, 32, 28, 3, 0, "PVRTC 4BPP", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 109
    {32, 8, 8, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_PVRTC_4Bpp_UNorm, 32, 28, 3, 0, "PVRTC 4BPP", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 110
    {32, 16, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_PVRTC_2Bpp_SRGB, 31, 28, 3, 1, "PVRTC 2BPP", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 111
    {32, 16, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_PVRTC_2Bpp_UNorm, 31, 28, 3, 1, "PVRTC 2BPP", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 112
    {32, 8, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_PVRTC_4Bpp_SRGB, 33, 28, 3, 1, "PVRTC 4BPP", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 113
    {32, 8, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_PVRTC_4Bpp_UNorm, 33, 28, 3, 1, "PVRTC 4BPP", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 114
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ATC_UNorm, 35, 28, 3, 0, "ATC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 115
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ATC_UNorm, 36, 28, 3, 1, "ATC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 116
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ETC2_UNorm, 34, 28, 3, 0, "ETC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 117
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ETC2_SRGB, 45, 28, 3, 0, "ETC2", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 118
    {8, 4, 4, 1, {0, 1, 2, 5}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ETC2_UNorm, 45, 28, 3, 0, "ETC2", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 119
    {8, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ETC2_SRGB, 46, 28, 3, 1, "ETC2 punchthrough", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 120
    {8, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ETC2_UNorm, 46, 28, 3, 1, "ETC2 punchthrough", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 121
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ETC2_SRGB, 47, 28, 3, 1, "ETC2", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 122
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ETC2_UNorm, 47, 28, 3, 1, "ETC2", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 123
    {8, 4, 4, 1, {0, 4, 4, 5}, kFormatR8_UNorm, kFormatNone, 41, 28, 1, 0, "EAC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 124
    {8, 4, 4, 1, {0, 4, 4, 5}, kFormatR8G8_SNorm, kFormatNone, 42, 28, 1, 0, "EAC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagSigned | kFormatFlagMinimumSize}, // 125
    {16, 4, 4, 1, {0, 1, 4, 5}, kFormatR8G8_UNorm, kFormatNone, 43, 28, 2, 0, "EAC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagMinimumSize}, // 126
    {16, 4, 4, 1, {0, 1, 4, 5}, kFormatR8G8_SNorm, kFormatNone, 44, 28, 2, 0, "EAC", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagSigned | kFormatFlagMinimumSize}, // 127
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC4X4_SRGB, 48, 28, 3, 1, "ASTC4X4", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 128
    {16, 4, 4, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC4X4_UNorm, 48, 28, 3, 1, "ASTC4X4", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 129
    {16, 5, 5, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC5X5_SRGB, 49, 28, 3, 1, "ASTC5X5", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 130
    {16, 5, 5, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC5X5_UNorm, 49, 28, 3, 1, "ASTC5X5", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 131
    {16, 6, 6, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC6X6_SRGB, 50, 28, 3, 1, "ASTC6X6", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 132
    {16, 6, 6, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC6X6_UNorm, 50, 28, 3, 1, "ASTC6X6", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 133
    {16, 8, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC8X8_SRGB, 51, 28, 3, 1, "ASTC8X8", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 134
    {16, 8, 8, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC8X8_UNorm, 51, 28, 3, 1, "ASTC8X8", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 135
    {16, 10, 10, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC10X10_SRGB, 52, 28, 3, 1, "ASTC10X10", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 136
    {16, 10, 10, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC10X10_UNorm, 52, 28, 3, 1, "ASTC10X10", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 137
    {16, 12, 12, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_SRGB, kFormatRGBA_ASTC12X12_SRGB, 53, 28, 3, 1, "ASTC12X12", kFormatFlagCompressed | kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned}, // 138
    {16, 12, 12, 1, {0, 1, 2, 3}, kFormatR8G8B8A8_UNorm, kFormatRGBA_ASTC12X12_UNorm, 53, 28, 3, 1, "ASTC12X12", kFormatFlagCompressed | kFormatFlagNormalized | kFormatFlagUnsigned}, // 139
    {2, 2, 2, 2, {4, 4, 4, 5}, kFormatNone, kFormatNone, 21, 28, 3, 0, "YUV", 0}, // 140
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR4G4B4A4_UNormPack16, kFormatDefaultColor, 13, 7, 3, 1, "RGBA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 141
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR4G4B4A4_UNormPack16, kFormatDefaultHighRange, 13, 9, 3, 1, "RGBA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned}, // 142
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR4G4B4A4_UNormPack16, kFormatNone, 13, 1, 3, 1, "RGBA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagDepth}, // 143
    {2, 1, 1, 1, {0, 1, 2, 3}, kFormatR4G4B4A4_UNormPack16, kFormatNone, 13, 3, 3, 1, "RGBA4", kFormatFlagPacked | kFormatFlagNormalized | kFormatFlagUnsigned | kFormatFlagDepth}, // 144
    {2, 2, 2, 2, {4, 4, 4, 5}, kFormatNone, kFormatNone, 0, 21, 3, 0, "Video", 0}, // 145
};

// {linear, sRGB} per texture format 0..63; an sRGB entry of 0 means "no sRGB variant".
constexpr int16_t kTextureFormatGraphicsFormats[64][2] = {
    {0, 0}, {61, 0}, {75, 0}, {7, 3}, {8, 4}, {85, 84}, {86, 0}, {53, 0},
    {65, 63}, {62, 0}, {94, 93}, {96, 95}, {98, 97}, {55, 0}, {66, 64}, {45, 0},
    {46, 0}, {48, 0}, {49, 0}, {50, 0}, {52, 0}, {140, 0}, {59, 0}, {51, 0},
    {103, 0}, {106, 105}, {99, 0}, {101, 0}, {94, 93}, {98, 97}, {108, 107}, {112, 111},
    {110, 109}, {114, 113}, {117, 118}, {115, 0}, {116, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {124, 0}, {125, 0}, {126, 0}, {127, 0}, {119, 118}, {121, 120}, {123, 122},
    {129, 128}, {131, 130}, {133, 132}, {135, 134}, {137, 136}, {139, 138}, {129, 128}, {131, 130},
    {133, 132}, {135, 134}, {137, 136}, {139, 138}, {117, 0}, {123, 0}, {6, 2}, {5, 1},
};

// {linear, sRGB} per render-texture format 0..27.
constexpr int16_t kRenderTextureFormatGraphicsFormats[kNoRenderTextureFormat][2] = {
    {8, 4}, {143, 0}, {48, 0}, {144, 0}, {53, 0}, {55, 0}, {54, 0},
    {141, 0}, {56, 0}, {142, 0}, {24, 0}, {52, 0}, {50, 0}, {46, 0},
    {49, 0}, {45, 0}, {5, 0}, {44, 0}, {42, 0}, {41, 0}, {66, 64},
    {145, 0}, {60, 0}, {22, 0}, {32, 0}, {6, 2}, {83, 82}, {81, 80},
};

// Indexed by depth-buffer format 0 to 2. GetGraphicsFormatForDepthBufferFormat has the same bound
// written out, so a new entry needs both changed.
constexpr GraphicsFormat kDepthBufferGraphicsFormats[] = {kFormatNone, kFormatD16_UNorm, kFormatD24_UNorm_S8_UInt};

// Falls back to the linear entry when sRGB is asked for but not available. Texture format 4 holds
// {8, 4} and gives 4 for sRGB; texture format 7 holds {53, 0} and gives 53 either way. The result
// can therefore be a format that is not sRGB even though sRGB was requested.
GraphicsFormat PickColorSpaceEntry(const int16_t (&entry)[2], bool sRGB)
{
    return GraphicsFormat(sRGB && entry[1] != 0 ? entry[1] : entry[0]);
}
} // namespace

// Tests the table range and nothing more: None passes, although it has no block size and no flags.
bool IsValidGraphicsFormat(GraphicsFormat format)
{
    return format >= 0 && format < kGraphicsFormatCount;
}

// The reference points into the constant table and stays valid for the whole run. Out-of-range
// values get the None entry, whose block size and extents are 0, so code that divides by a block
// extent must test it for 0 first.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return kGraphicsFormatDescs[IsValidGraphicsFormat(format) ? format : kFormatNone];
}

// Requires every bit of the mask, unlike HasFlag further down, which is content with one. An empty
// mask gives true.
bool HasGraphicsFormatFlags(GraphicsFormat format, uint32_t flags)
{
    return (GetGraphicsFormatDesc(format).flags & flags) == flags;
}

// A single bit is asked for here, so this agrees with IsCompressedFormat, which goes through
// HasFlag.
bool IsCompressedGraphicsFormat(GraphicsFormat format)
{
    return HasGraphicsFormatFlags(format, kFormatFlagCompressed);
}

int GetGraphicsFormatMaxBlockDimension(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Goes by the compressed flag and not by the extents. The YUV entry has 2 x 2 x 2 blocks but
    // no such flag, so it gives 1; PVRTC 2BPP with its 16 x 8 blocks gives 16.
    if ((desc.flags & kFormatFlagCompressed) == 0)
        return 1;
    int largest = desc.blockWidth > desc.blockHeight ? desc.blockWidth : desc.blockHeight;
    return largest > desc.blockDepth ? largest : desc.blockDepth;
}

// The usage value is a bit position, so it must stay below 32. ClampSampleCount tests its masks
// with these bits.
uint32_t GetFormatUsageBit(FormatUsage usage)
{
    return 1u << uint32_t(usage);
}

// Not a strict inverse of GetTextureFormatOfGraphicsFormat. Texture format 28 gives graphics
// format 94, whose descriptor names texture format 10, and texture format 34 gives 118 for sRGB,
// which names 45. A round trip can thus end at a different texture format.
GraphicsFormat GetGraphicsFormatForTextureFormat(int32_t textureFormat, int32_t colorSpace)
{
    // The bound of 64 is the table's length. Inside it, the numbers 37 to 40 have empty entries
    // and also yield None, so None does not tell a caller whether the number was out of range.
    if (textureFormat < 0 || textureFormat >= 64 || colorSpace < 0 || colorSpace > 1)
        return kFormatNone;
    return PickColorSpaceEntry(kTextureFormatGraphicsFormats[textureFormat], colorSpace == 1);
}

GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int32_t renderTextureFormat, bool sRGB)
{
    // kNoRenderTextureFormat is both the table's length and the marker for "no render-texture
    // format". Passing that marker back in, as GetRenderTextureFormatOfGraphicsFormat may return
    // it, gives None without reading past the end.
    if (renderTextureFormat < 0 || renderTextureFormat >= kNoRenderTextureFormat)
        return kFormatNone;
    return PickColorSpaceEntry(kRenderTextureFormatGraphicsFormats[renderTextureFormat], sRGB);
}

// Depth-buffer format 0 stands for no depth buffer and gives None, the same answer as an unknown
// number.
GraphicsFormat GetGraphicsFormatForDepthBufferFormat(int32_t depthBufferFormat)
{
    if (depthBufferFormat < 0 || depthBufferFormat > 2)
        return kFormatNone;
    return kDepthBufferGraphicsFormats[depthBufferFormat];
}

namespace
{
uint32_t FlagsOf(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).flags;
}

// True when one or more of the given bits are set. For a combination that must be complete, use
// HasGraphicsFormatFlags.
bool HasFlag(GraphicsFormat format, uint32_t flag)
{
    return (FlagsOf(format) & flag) != 0;
}

// Bytes of one block divided among the components: 4 for 32-bit floats, 2 for halves.
int BytesPerComponent(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const int components = desc.colorComponents + desc.alphaComponents;
    // The division drops remainders, which keeps packed and block formats out of the float and
    // half tests: RGB9E5 gives 4 / 3 = 1 and BC6H gives 16 / 3 = 5. Entries without components
    // give 0 instead of dividing by it.
    return components != 0 ? desc.blockSize / components : 0;
}
} // namespace

// Bytes of one whole block, which is one pixel for plain formats: 4 for RGBA8, 8 for a 4 x 4 DXT1
// block. To get bytes per pixel of a block format, the block extents have to be taken into account
// as well.
int GetBlockSize(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).blockSize;
}

// Alpha is not included, so RGBA formats give 3. Depth and stencil planes are counted here too:
// D24 with S8 gives 2.
int GetColorComponentCount(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).colorComponents;
}

int GetAlphaComponentCount(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).alphaComponents;
}

// The total that BytesPerComponent and the description divide by: 3 + 1 = 4 for RGBA, 0 + 1 = 1
// for alpha-only formats, and 0 for None.
int GetComponentCount(GraphicsFormat format)
{
    return GetColorComponentCount(format) + GetAlphaComponentCount(format);
}

// The related format that can hold alpha. Three-byte RGB leads to its four-byte RGBA form and DXT1
// leads to DXT5, while formats that already have alpha mostly name themselves. BC4, BC5, BC6H, EAC
// and the depth formats have none and give None.
GraphicsFormat GetAlphaFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).alphaFormat;
}

// 0 means that no texture format corresponds. Colour space is lost on the way, as the sRGB and
// linear variants of a format share one number: graphics formats 4 and 8 both give 4. It has to be
// carried separately if it is needed again.
int32_t GetTextureFormatOfGraphicsFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).textureFormat;
}

// Here "none" is kNoRenderTextureFormat and not 0, because render-texture format 0 is a real one,
// given by RGBA8.
int32_t GetRenderTextureFormatOfGraphicsFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat;
}

bool HasTextureFormat(GraphicsFormat format)
{
    // The marker is 0 here, while the render-texture counterpart compares with its own constant;
    // the two tests are not interchangeable.
    return GetTextureFormatOfGraphicsFormat(format) != 0;
}

bool HasRenderTextureFormat(GraphicsFormat format)
{
    return GetRenderTextureFormatOfGraphicsFormat(format) != kNoRenderTextureFormat;
}

// The predicates from here to IsStencilFormat read one flag each. None, YUV and Video carry no
// flags, so they answer false to every one of them, as do out-of-range values.
bool IsCompressedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagCompressed); }
bool IsPackedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagPacked); }
bool IsSRGBFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagSRGB); }
bool IsNormalizedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagNormalized); }
// Not the opposite of IsSignedFormat: the plain depth and stencil entries carry neither flag, so
// both predicates are false for them.
bool IsUnsignedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagUnsigned); }
bool IsSignedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagSigned); }
bool IsIEEEFloatFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagFloat); }
// Also true for entries 143 and 144, which have the depth flag although their block layout is that
// of a packed 16-bit colour format. Size and component counts of those two describe the colour
// layout, not a depth buffer.
bool IsDepthFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagDepth); }
// Independent of IsDepthFormat: D24 with S8 answers true to both, S8 alone only to this one.
bool IsStencilFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagStencil); }

bool IsUNormFormat(GraphicsFormat format)
{
    // Both bits are needed, so this uses the all-bits test; HasFlag with the same mask would also
    // accept SNorm and UInt formats. sRGB formats pass, since they are normalized and unsigned
    // too.
    return HasGraphicsFormatFlags(format, kFormatFlagNormalized | kFormatFlagUnsigned);
}

// Float formats count as unnormalized, and so do entries without flags such as None. True
// therefore does not mean that the format holds integers.
bool IsUnnormalizedFormat(GraphicsFormat format)
{
    return !HasFlag(format, kFormatFlagNormalized) || HasFlag(format, kFormatFlagInteger);
}

// Looks at the float flag and at 4 bytes per component. D32 passes with 4 / 1, and so does D32
// with S8, whose 8 bytes are shared by 2 components.
bool IsFloat32Format(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagFloat) && BytesPerComponent(format) == 4;
}

// The same test with 2 bytes per component: three halves give 6 / 3 = 2 and pass. Packed floats
// such as RG11B10 give 4 / 3 = 1 and are neither half nor float32.
bool IsHalfFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagFloat) && BytesPerComponent(format) == 2;
}

// The colour count has to be tested as well, since RGBA formats have one alpha component too.
bool IsAlphaOnlyFormat(GraphicsFormat format)
{
    return GetAlphaComponentCount(format) == 1 && GetColorComponentCount(format) == 0;
}

bool HasAlphaChannel(GraphicsFormat format)
{
    return GetAlphaComponentCount(format) != 0;
}

// Compares the component order with plain RGBA. A position is in order when it holds its own
// channel, or the constant that stands in for a missing one: zero for colour, one for alpha. RGB
// with {0, 1, 2, 5} is therefore not swizzled, BGRA with {2, 1, 0, 3} differs at the first
// position, and Alpha8 with {4, 4, 4, 0} differs at the last.
bool IsSwizzledFormat(GraphicsFormat format)
{
    const int32_t* components = GetGraphicsFormatDesc(format).components;
    const int32_t constantOf[4] = {kFormatComponentZero, kFormatComponentZero, kFormatComponentZero, kFormatComponentOne};
    for (int position = 0; position < 4; ++position)
        if (components[position] != position && components[position] != constantOf[position])
            return true;
    return false;
}

// A range test on the enumerators, entries 107 to 114. It holds as long as the PVRTC formats stay
// together and in this order; a format inserted between them would be counted as PVRTC.
bool IsPVRTCFormat(GraphicsFormat format)
{
    return format >= kFormatRGB_PVRTC_2Bpp_SRGB && format <= kFormatRGBA_PVRTC_4Bpp_UNorm;
}

// Entries 117 to 123, covering ETC and ETC2 with and without alpha. The EAC formats follow
// directly but are left to IsEACFormat.
bool IsETCFormat(GraphicsFormat format)
{
    return format >= kFormatRGB_ETC_UNorm && format <= kFormatRGBA_ETC2_UNorm;
}

// Entries 124 to 127, directly behind the ETC range. ComputeGraphicsImageByteSize relies on the
// two ranges touching, as it tests them as one.
bool IsEACFormat(GraphicsFormat format)
{
    return format >= kFormatR_EAC_UNorm && format <= kFormatRG_EAC_SNorm;
}

// The smallest width and height that storage is computed for. Formats without the minimum-size
// flag give 1, DXT among them; the others give the largest side of their block, so 4 for ETC and
// 16 for PVRTC 2BPP, whose blocks are 16 x 8.
int32_t GetMinimumExtent(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if ((desc.flags & kFormatFlagMinimumSize) == 0)
        return 1;
    return std::max({desc.blockWidth, desc.blockHeight, desc.blockDepth});
}

int32_t RowByteSizeOfGraphicsFormat(int32_t width, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Multiplied in 64 bits, as width times block size can pass the int32 range. For a block
    // format the result is one row of blocks and is exact for widths of whole blocks: 64 texels of
    // DXT1 give 64 * 8 / 4 = 128 bytes. None gives 0 instead of dividing by its zero width.
    return desc.blockWidth != 0 ? int32_t(int64_t(width) * desc.blockSize / desc.blockWidth) : 0;
}

// Byte size of one tightly packed image. Three rules apply: PVRTC, ETC and EAC count bits per
// pixel after raising small sizes to a minimum, other compressed formats count whole blocks, and
// the rest multiply pixels by block size. Empty images and formats without a block extent give 0.
uint64_t ComputeGraphicsImageByteSize(int32_t width, int32_t height, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (width <= 0 || height <= 0 || desc.blockWidth == 0 || desc.blockHeight == 0)
        return 0;
    uint64_t w = uint64_t(width);
    uint64_t h = uint64_t(height);
    // Both sides are raised to the same minimum, even for blocks that are not square. A 4 x 4
    // PVRTC 2BPP level is counted as 16 x 16, which is 16 * 2 * 16 = 512 bits or 64 bytes.
    if (desc.flags & kFormatFlagMinimumSize)
    {
        const uint64_t minimum = uint64_t(GetMinimumExtent(format));
        w = std::max(w, minimum);
        h = std::max(h, minimum);
    }
    if (IsPVRTCFormat(format) || (format >= kFormatRGB_ETC_UNorm && format <= kFormatRG_EAC_SNorm))
    {
        // Bits per pixel come from the block: ETC has 8 * 8 / 4 / 4 = 4 and PVRTC 2BPP has 32 * 8
        // / 16 / 8 = 2. A 2 x 2 ETC level, raised to 4 x 4 above, takes 64 bits and so 8 bytes,
        // exactly one block. The added 7 rounds a partial byte up.
        const uint64_t bitsPerPixel = uint64_t(desc.blockSize) * 8 / desc.blockWidth / desc.blockHeight;
        return (std::max<uint64_t>(w, desc.blockWidth) * bitsPerPixel * std::max<uint64_t>(h, desc.blockHeight) + 7) / 8;
    }
    // Partly covered blocks count in full: a 5 x 5 DXT1 image has 2 x 2 blocks and takes 32 bytes.
    if (desc.flags & kFormatFlagCompressed)
        return ((w + desc.blockWidth - 1) / desc.blockWidth) * ((h + desc.blockHeight - 1) / desc.blockHeight) * desc.blockSize;
    // 64-bit: a 16384 x 16384 RGBA float image is 4 GiB.
    return w * h * desc.blockSize;
}

uint64_t ComputeGraphicsImageByteSize3D(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    // Depth multiplies whole two-dimensional slices, each sized on its own; the descriptor's block
    // depth plays no part. A depth of 0 or less gives 0.
    return depth > 0 ? ComputeGraphicsImageByteSize(width, height, format) * uint64_t(depth) : 0;
}

// Sums the sizes of the mip levels over the array elements and cube faces. A 4 x 4 RGBA8 texture
// with 3 levels takes 64 + 16 + 4 = 84 bytes; as a cube it takes six times that.
uint64_t ComputeGraphicsTextureByteSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
    int32_t mipCount, int32_t arraySize, bool isCube)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Three-byte RGB formats are counted with four bytes per pixel, so the result is larger than
    // the packed source data. It should not be used to measure such data;
    // ComputeGraphicsImageByteSize keeps the three bytes.
    if (desc.colorComponents == 3 && desc.alphaComponents == 0 && desc.blockSize == 3)
        format = kFormatR8G8B8A8_UNorm;
    // Levels beyond what CountMipLevels gives for the size are not counted, so a generous mipCount
    // does no harm. With a mipCount of 0 or less the loop does not run and the total is 0.
    const int32_t levels = std::min(mipCount, CountMipLevels(width, height, depth));
    // For a cube, arraySize counts whole cubes, each with six faces. A negative array size is
    // taken as 0.
    const uint64_t images = uint64_t(std::max(arraySize, 0)) * (isCube ? 6 : 1);
    uint64_t total = 0;
    for (int32_t level = 0; level < levels; ++level)
    {
        total += ComputeGraphicsImageByteSize(width, height, format) * images * uint64_t(std::max(depth, 0));
        // Each side halves and rounds down but stops at 1, so long, thin textures keep shrinking
        // on their other side. The rounding to blocks is left to ComputeGraphicsImageByteSize: 4 x
        // 4 DXT1 with 3 levels takes 8 bytes for every level, 24 in all.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
    return total;
}

// Converts imageCount images that lie one behind the other. Source images are tightly packed;
// destination rows are destinationRowBytes apart, and destination images that many bytes times the
// height. Compressed sources go through the block decoder and a temporary image, others through
// BlitImage. The first failure ends the call with false, and images converted before it stay
// written.
bool ConvertGraphicsFormatImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount)
{
    // An empty request is a failure here, unlike in the blit functions, where an empty overlap
    // succeeds. Callers with possibly empty levels have to skip them beforehand.
    if (width <= 0 || height <= 0 || imageCount <= 0 || source == nullptr || destination == nullptr)
        return false;
    const GraphicsFormatDesc& from = GetGraphicsFormatDesc(sourceFormat);
    const GraphicsFormatDesc& to = GetGraphicsFormatDesc(destinationFormat);
    // There is no encoder behind this function, so compressed destinations are refused. None, and
    // with it an out-of-range format, is caught by its zero block width, which would otherwise be
    // a divisor below.
    if (from.blockWidth == 0 || to.blockWidth == 0 || (to.flags & kFormatFlagCompressed) != 0)
        return false;
    // The step between source images. It follows the size rules of the format, including the
    // minimum size, so the source data has to be laid out the same way.
    const uint64_t sourceImageBytes = ComputeGraphicsImageByteSize(width, height, sourceFormat);
    const uint64_t destinationImageBytes = uint64_t(int64_t(destinationRowBytes)) * uint64_t(height);
    const auto* sourceImage = static_cast<const uint8_t*>(source);
    auto* destinationImage = static_cast<uint8_t*>(destination);

    if (from.flags & kFormatFlagCompressed)
    {
        // Decoders write whole blocks: a level below one block or of a size that is not a whole
        // number of blocks is decoded aside and only its width x height part is kept.
        const int32_t roundedWidth = (width + from.blockWidth - 1) / from.blockWidth * from.blockWidth;
        // The integer division cuts to whole blocks after adding one less than a block: a height
        // of 6 with blocks 4 high becomes (6 + 3) / 4 * 4 = 8.
        const int32_t roundedHeight = (height + from.blockHeight - 1) / from.blockHeight * from.blockHeight;
        const uint64_t pixelBytes = to.blockSize;
        const uint64_t rowBytes = uint64_t(width) * pixelBytes;
        // A destination row has to hold width pixels, or one row's copy would run into the next.
        // Padding behind the pixels is allowed and stays untouched.
        if (uint64_t(int64_t(destinationRowBytes)) < rowBytes)
            return false;
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        // One buffer serves all images, as every decode writes the same rounded size. It starts
        // uninitialized because it is read only after a successful decode. The product is formed
        // in 64 bits so that large levels do not overflow an int, and a failed allocation ends the
        // call.
        if (!decoded.resize_uninitialized(size_t(uint64_t(roundedWidth) * uint64_t(roundedHeight) * pixelBytes)))
            return false;
        for (int32_t image = 0; image < imageCount; ++image)
        {
            // The level's real size goes in together with the rounded size of the buffer. The
            // decoder is told texture formats only, so the sRGB and linear variants of a format
            // decode alike, and a pair the installed services do not know gives false.
            if (!DecodeCompressedBlocksToRGBA(from.textureFormat, to.textureFormat, width, height, sourceImage,
                    roundedWidth, roundedHeight, decoded.data()))
                return false;
            // Rows in the buffer are roundedWidth pixels apart, and the extra columns and rows are
            // dropped here. A 6 x 6 DXT1 image into RGBA8 is decoded as 8 x 8, so 6 rows of 24
            // bytes are taken from a buffer with 32 bytes per row.
            for (int32_t row = 0; row < height; ++row)
                std::memcpy(destinationImage + uint64_t(row) * uint64_t(destinationRowBytes),
                    decoded.data() + uint64_t(row) * uint64_t(roundedWidth) * pixelBytes, size_t(rowBytes));
            sourceImage += sourceImageBytes;
            destinationImage += destinationImageBytes;
        }
        return true;
    }

    // The views are built afresh for each image, since the data pointers move on. They carry
    // texture formats, so a graphics format without one arrives as 0 on its side, and the sRGB or
    // linear choice is not passed along.
    for (int32_t image = 0; image < imageCount; ++image)
    {
        ImageView sourceView;
        sourceView.format = from.textureFormat;
        sourceView.width = width;
        sourceView.height = height;
        sourceView.rowBytes = RowByteSizeOfGraphicsFormat(width, sourceFormat);
        // ImageView holds a pointer to writable data, hence the cast. This view is handed to
        // BlitImage as its source, which must leave the data unchanged.
        sourceView.data = const_cast<uint8_t*>(sourceImage);
        ImageView destinationView;
        destinationView.format = to.textureFormat;
        destinationView.width = width;
        destinationView.height = height;
        destinationView.rowBytes = destinationRowBytes;
        destinationView.data = destinationImage;
        if (!BlitImage(destinationView, sourceView))
            return false;
        sourceImage += sourceImageBytes;
        destinationImage += destinationImageBytes;
    }
    return true;
}

bool ConvertGraphicsFormatImagesPacked(GraphicsFormat sourceFormat, const void* source,
    GraphicsFormat destinationFormat, void* destination, int32_t width, int32_t height, int32_t imageCount)
{
    // Packed means that the destination pitch is exactly one row of pixels, so the images follow
    // each other without gaps. The other arguments and the conditions for failure are those of
    // ConvertGraphicsFormatImages.
    return ConvertGraphicsFormatImages(sourceFormat, source, destinationFormat, destination,
        RowByteSizeOfGraphicsFormat(width, destinationFormat), width, height, imageCount);
}

// Builds a readable name from the descriptor: channels, then bits per channel or the compression
// name, then the number type. RGBA8 in sRGB becomes "RGBA8 sRGB", Alpha8 becomes "Alpha8 UNorm"
// and linear DXT1 becomes "RGB Compressed DXT1 UNorm".
core::string GetGraphicsFormatDescription(GraphicsFormat format)
{
    // These entries have no flags and no channels to print, so the general path would leave a bare
    // number: None would come out as "0" and YUV, with 2 * 8 / 3, as "5".
    if (format == kFormatNone)
        return core::string("None");
    if (format == kFormatYUV422 || format == kFormatVideo)
        return core::string("YUV");
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint32_t flags = desc.flags;
    // Built in an arena of 512-byte blocks, as the GL skinning program's text is.
    BlockArena text(kMemTempAlloc, 512);
    const auto append = [&text](const char* piece) { BlockArena::AppendText(text, piece, std::strlen(piece)); };
    // Packed formats carry a complete name in the table because their channels differ in width.
    // For the others the letters come from the component order, so BGRA stays recognisable;
    // positions filled with a constant zero or one are left out.
    if (flags & kFormatFlagPacked)
        append(desc.name);
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        append("Alpha");
    else
        for (int32_t component : desc.components)
            if (component >= kFormatComponentRed && component <= kFormatComponentAlpha)
                BlockArena::AppendText(text, &"RGBA"[component], 1);
    if (flags & kFormatFlagCompressed)
    {
        append(" Compressed ");
        append(desc.name);
    }
    else if ((flags & kFormatFlagPacked) == 0)
    {
        const int32_t components = desc.colorComponents + desc.alphaComponents;
        // Bits per channel, which is meaningful because the channels of unpacked formats are
        // equally wide: RGBA half gives 8 * 8 / 4 = 16. A format without components gives 0.
        BlockArena::AppendDecimal(text, int32_t(components != 0 ? desc.blockSize * 8 / components : 0));
    }
    // Names of depth and stencil entries such as "D16 UInt" already contain the number type, so a
    // suffix would repeat it.
    if ((flags & (kFormatFlagDepth | kFormatFlagStencil)) == 0)
    {
        const bool isFloat = flags & kFormatFlagFloat;
        const bool isUnsigned = flags & kFormatFlagUnsigned;
        const bool isSigned = flags & kFormatFlagSigned;
        const bool isNormalized = flags & kFormatFlagNormalized;
        const bool isInteger = flags & kFormatFlagInteger;
        // The order of the tests matters. sRGB formats are normalized and unsigned as well, so
        // they would be called UNorm if that test came first. Float is tested before the integer
        // types, since float formats also carry a signed or unsigned flag and would otherwise end
        // as SInt or UInt.
        if (flags & kFormatFlagSRGB)
            append(" sRGB");
        else if (isFloat && isUnsigned)
            append(" UFloat");
        else if (isFloat && isSigned)
            append(" SFloat");
        else if (isNormalized && isUnsigned)
            append(" UNorm");
        else if (isNormalized && isSigned)
            append(" SNorm");
        else if (isUnsigned && (isInteger || !isNormalized))
            append(" UInt");
        else if (isSigned && (isInteger || !isNormalized))
            append(" SInt");
    }
    // The text can be spread over several arena blocks and has no terminator, so the pieces are
    // joined in order, each by its used length. The result owns its characters and outlives the
    // arena.
    core::string joined;
    for (size_t i = 0; i < text.GetBlockCount(); ++i)
        joined.append(reinterpret_cast<const char*>(text.GetBlock(i).m_Start), size_t(text.GetBlock(i).m_Used));
    return joined;
}

void WarnDecompressingUnsupportedFormat(GraphicsFormat format)
{
    // Held in a named local so that the characters behind c_str() live until the print is done.
    const core::string description = GetGraphicsFormatDescription(format);
    PrintConsole("%s texture format is not supported, decompressing texture\n", description.c_str());
}

// Index i stands for 1 << i samples, the numbering that SampleCountToIndex produces.
SampleCountUsage GetSampleCountUsage(int32_t index)
{
    static constexpr SampleCountUsage kUsages[4] = {
        {kFormatUsageRender, 1}, {kFormatUsageRenderMSAA2, 2}, {kFormatUsageRenderMSAA4, 4}, {kFormatUsageRenderMSAA8, 8}};
    // An index outside 0 to 3 takes the nearest end, so the result is a usable pair in every case.
    return kUsages[std::clamp(index, 0, 3)];
}

// Counts other than 2, 4 and 8 give index 0, the single-sample entry. They are not rounded down: 6
// gives 0, whereas ClampSampleCount would turn 6 into at most 4.
int32_t SampleCountToIndex(int32_t samples)
{
    switch (samples)
    {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 0;
    }
}

// Finds the largest sample count up to the requested one that both usage masks allow, for example
// the masks of a colour and a depth format used together. If one mask allows 8 and 4 and the other
// 4 and 2, a request for 8 gives 4.
int32_t ClampSampleCount(int32_t requested, uint32_t usageMaskA, uint32_t usageMaskB)
{
    // Rounds down to a power of two, so 6 becomes 4. Zero and negative requests become 1 before
    // the conversion to unsigned, which would make a negative number huge.
    const int32_t wanted = requested >= 1 ? int32_t(std::bit_floor(uint32_t(requested))) : 1;
    const uint32_t shared = usageMaskA & usageMaskB;
    // Runs from 8 samples downwards, so the first match is the largest. A request above 8 simply
    // starts there.
    for (int32_t index = 3; index >= 0; --index)
    {
        const SampleCountUsage usage = GetSampleCountUsage(index);
        if (usage.samples <= wanted && (shared & GetFormatUsageBit(usage.usage)) != 0)
            return usage.samples;
    }
    // Single sampling is the answer even if neither mask has the plain render bit, so a result of
    // 1 does not prove that the format can be rendered to.
    return 1;
}

namespace
{
// A channel stored as a bit field: its width, its lowest bit and the mask in place. Bits(5, 11)
// gives the mask 0x1F << 11 = 0xF800. The width must stay below 32, as the shift of the 32-bit one
// is undefined otherwise.
constexpr PixelFormatLayout::Channel Bits(uint32_t count, uint32_t shift)
{
    return {count, shift, ((1u << count) - 1u) << shift};
}

// A channel of a float or half layout, which is a whole element and not a bit field. The shift
// slot holds the element's position and the mask its bit, so Index(3) gives {1, 3, 8}. These
// values must not be used to mask pixel data.
constexpr PixelFormatLayout::Channel Index(uint32_t index)
{
    return {1, index, 1u << index};
}

// Marks a channel the format does not have. Its width and mask are 0, so masking with it picks out
// nothing.
constexpr PixelFormatLayout::Channel kNone = {0, 0, 0};

// The three leading numbers tell the kinds apart: Integer, Float and Half set the first, second or
// third of them. Channels are passed alpha first, then red, green and blue, whatever their order
// in memory. The channel slot before alpha is left empty by all three helpers.
constexpr PixelFormatLayout Integer(int32_t bytes, PixelFormatLayout::Channel a, PixelFormatLayout::Channel r,
    PixelFormatLayout::Channel g, PixelFormatLayout::Channel b)
{
    return {1, 0, 0, bytes, kNone, a, r, g, b};
}

// For layouts of 32-bit floats; the channels are given with Index. bytes is the size of the whole
// pixel, so four channels make 16.
constexpr PixelFormatLayout Float(int32_t bytes, PixelFormatLayout::Channel a, PixelFormatLayout::Channel r,
    PixelFormatLayout::Channel g, PixelFormatLayout::Channel b)
{
    return {0, 1, 0, bytes, kNone, a, r, g, b};
}

// For layouts of 16-bit halves, again with Index channels: two channels make 4 bytes.
constexpr PixelFormatLayout Half(int32_t bytes, PixelFormatLayout::Channel a, PixelFormatLayout::Channel r,
    PixelFormatLayout::Channel g, PixelFormatLayout::Channel b)
{
    return {0, 0, 1, bytes, kNone, a, r, g, b};
}

// Red has shift 0, so it is the first byte in memory on a little-endian machine. This layout is
// also the answer of GetPixelFormatLayout for formats it does not know.
constexpr PixelFormatLayout kRGBA32Layout = Integer(4, Bits(8, 24), Bits(8, 0), Bits(8, 8), Bits(8, 16));
// Red sits in the upper byte and green in the lower one. Texture format 62 and the YUV422 entry
// share it.
constexpr PixelFormatLayout kRG16Layout = Integer(2, kNone, Bits(8, 8), Bits(8, 0), kNone);

// Texture formats 0..23; 0, 9 (Alpha16) and 10..12 (blocks) and 22 (RGB9E5) take the RGBA32 layout.
constexpr PixelFormatLayout kLayouts[24] = {
    kRGBA32Layout,
    Integer(1, Bits(8, 0), kNone, kNone, kNone),                             // Alpha8
    Integer(2, Bits(4, 12), Bits(4, 8), Bits(4, 4), Bits(4, 0)),             // ARGB4444
    Integer(3, kNone, Bits(8, 0), Bits(8, 8), Bits(8, 16)),                  // RGB24
    kRGBA32Layout,                                                           // RGBA32
    Integer(4, Bits(8, 0), Bits(8, 8), Bits(8, 16), Bits(8, 24)),            // ARGB32
    Float(16, Index(0), Index(1), Index(2), Index(3)),                       // ARGBFloat
    Integer(2, kNone, Bits(5, 11), Bits(6, 5), Bits(5, 0)),                  // RGB565
    Integer(3, kNone, Bits(8, 16), Bits(8, 8), Bits(8, 0)),                  // BGR24
    kRGBA32Layout, kRGBA32Layout, kRGBA32Layout, kRGBA32Layout,
    Integer(2, Bits(4, 0), Bits(4, 12), Bits(4, 8), Bits(4, 4)),             // RGBA4444
    Integer(4, Bits(8, 24), Bits(8, 16), Bits(8, 8), Bits(8, 0)),            // BGRA32
    Half(2, kNone, Index(0), kNone, kNone),                                  // RHalf
    Half(4, kNone, Index(0), Index(1), kNone),                               // RGHalf
    Half(8, Index(3), Index(0), Index(1), Index(2)),                         // RGBAHalf
    Float(4, kNone, Index(0), kNone, kNone),                                 // RFloat
    Float(8, kNone, Index(0), Index(1), kNone),                              // RGFloat
    Float(16, Index(3), Index(0), Index(1), Index(2)),                       // RGBAFloat
    kRG16Layout,                                                             // YUV422
    kRGBA32Layout,                                                           // RGB9E5
    Float(12, kNone, Index(0), Index(1), Index(2)),                          // RGBFloat
};
// For texture format 63. It is as wide as Alpha8, but the byte belongs to red and there is no
// alpha.
constexpr PixelFormatLayout kR8Layout = Integer(1, kNone, Bits(8, 0), kNone, kNone);
// The reverse of the RGBA32 layout, with alpha in the lowest byte and red in the highest.
constexpr PixelFormatLayout kABGR32Layout = Integer(4, Bits(8, 0), Bits(8, 24), Bits(8, 16), Bits(8, 8));
// One alpha bit on top and five bits per colour fill the 16 bits, with the masks 0x8000, 0x7C00,
// 0x03E0 and 0x001F.
constexpr PixelFormatLayout kARGB1555Layout = Integer(2, Bits(1, 15), Bits(5, 10), Bits(5, 5), Bits(5, 0));
} // namespace

// The reference points to constant data and stays valid. An unknown texture format, a negative one
// included, gets the RGBA32 layout and no error, so a caller cannot tell from the result whether
// the format has a layout of its own.
const PixelFormatLayout& GetPixelFormatLayout(int32_t textureFormat)
{
    // The bound is the length of kLayouts and has to grow with it. Formats past it, block formats
    // from 24 on included, reach the default unless the switch names them.
    if (textureFormat >= 0 && textureFormat < 24)
        return kLayouts[textureFormat];
    switch (textureFormat)
    {
        case 62: return kRG16Layout;
        case 63: return kR8Layout;
        // 1000 and 1002 lie far outside the 64 texture formats that
        // GetGraphicsFormatForTextureFormat maps, so they have a channel layout here but no
        // graphics format there.
        case 1000: return kABGR32Layout;
        case 1002: return kARGB1555Layout;
        default: return kRGBA32Layout;
    }
}
