/*
 * Answers questions about pixel formats from constant tables. Texture, render-texture and
 * depth-buffer format numbers are first converted to a graphics format, which then serves as the
 * row index for the descriptor, flag and block-size queries. Numbers outside a conversion table
 * become kFormatNone, and the descriptor lookup reads row 0 for an invalid format, so no function
 * here reports an error. The two colour conversion tables hold plain row numbers, not enumerators,
 * so descriptor rows, enum values and these numbers have to change together. The tables are
 * constant, so the functions need no lock and no call order.
 */
#include "Runtime/GfxDevice/GraphicsFormat.h"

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

// Indexed by depth buffer format 0..2: none, 16-bit depth, and 24-bit depth with stencil. The
// length comes from the initialiser, so an entry added here is reachable only once the upper bound
// in GetGraphicsFormatForDepthBufferFormat is raised too. There is no sRGB column, since depth
// values carry no colour space.
constexpr GraphicsFormat kDepthBufferGraphicsFormats[] = {kFormatNone, kFormatD16_UNorm, kFormatD24_UNorm_S8_UInt};

// Chooses between the two columns of a conversion entry. Both colour conversions end here, so they
// share one rule for formats without an sRGB variant. The parameter is a reference to an array of
// exactly two, so a row of another width would not compile. The caller has to check its index
// before forming the reference, because a wrong row cannot be noticed here.
GraphicsFormat PickColorSpaceEntry(const int16_t (&entry)[2], bool sRGB)
{
    // A zero second column falls back to the linear format instead of giving kFormatNone, so
    // asking for sRGB does not turn a usable entry into nothing. Texture format 3 is {7, 3}: sRGB
    // gives 3 and linear gives 7. Texture format 15 is {45, 0}: both requests give 45. A caller
    // that must know whether it really got an sRGB format tests the result for kFormatFlagSRGB.
    return GraphicsFormat(sRGB && entry[1] != 0 ? entry[1] : entry[0]);
}
} // namespace

// True when the format has a row in the descriptor table. kFormatNone is row 0 and counts as
// valid, so this is a range test and not a test for a usable format; a caller that must rule out
// "no format" compares with kFormatNone as well.
bool IsValidGraphicsFormat(GraphicsFormat format)
{
    // The upper bound is exclusive because kGraphicsFormatCount is the number of rows: the row
    // before it is the last that passes. The lower bound stops a negative number from indexing in
    // front of the table.
    return format >= 0 && format < kGraphicsFormatCount;
}

// Returns a row of the constant table by reference, so the result stays valid for the life of the
// process. Rows may name other formats: row 103 ("BC6H") falls back to kFormatR16G16B16A16_SFloat,
// that one to kFormatR32G32B32A32_SFloat, and its row says kFormatNone, which ends the chain. The
// fallback is not followed here; a caller looks up each step itself.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    // An invalid format reads row 0 in place of memory outside the table. That row has the name
    // "None", no flags, and zero for the block's size, width, height and depth, so code that
    // divides by a block dimension has to exclude it first. The result alone does not tell an
    // invalid number from a real kFormatNone; IsValidGraphicsFormat does.
    return kGraphicsFormatDescs[IsValidGraphicsFormat(format) ? format : kFormatNone];
}

// Tests a format for a whole set of flags at once. An invalid format behaves like kFormatNone,
// whose row has no flags, and so fails for a set that is not empty.
bool HasGraphicsFormatFlags(GraphicsFormat format, uint32_t flags)
{
    // Comparing the masked value with flags, and not with zero, makes this an all-of test. For
    // kFormatFlagDepth | kFormatFlagStencil, row 91 ("D32 SFloat S8 UInt") has both bits and
    // passes, while row 87 ("D16 UInt") keeps only the depth bit after the mask and fails. An
    // empty set gives true whatever the format, even for kFormatNone. To learn whether a format
    // has at least one of several flags, ask once per flag.
    return (GetGraphicsFormatDesc(format).flags & flags) == flags;
}

// Rests on the flag in the descriptor row, not on the block's dimensions. Rows 93 to 139 carry it.
// Rows 140 ("YUV") and 145 ("Video") have 2x2x2 blocks but no flags, so they count as uncompressed
// here, and so does an invalid format.
bool IsCompressedGraphicsFormat(GraphicsFormat format)
{
    return HasGraphicsFormatFlags(format, kFormatFlagCompressed);
}

// Gives the longest side of a compressed format's block and 1 for everything else, so the result
// is at least 1 and can serve as a divisor. A rectangular block is reduced to one number; a caller
// that needs width and height separately reads the descriptor.
int GetGraphicsFormatMaxBlockDimension(GraphicsFormat format)
{
    // An invalid format lands on row 0 here and then leaves through the uncompressed branch.
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // This test has to come before the comparisons: kFormatNone has zero dimensions and would give
    // 0, and rows 140 and 145 would give 2. All three lack the flag and give 1. Testing the row
    // already fetched saves the second lookup that IsCompressedGraphicsFormat would make.
    if ((desc.flags & kFormatFlagCompressed) == 0)
        return 1;
    // PVRTC 2BPP, row 107, is 16 by 8 and gives 16; ASTC5X5, row 130, is square and gives 5 from
    // either side.
    int largest = desc.blockWidth > desc.blockHeight ? desc.blockWidth : desc.blockHeight;
    // The compressed rows all have a block depth of 1, so at present the larger of width and
    // height stands, with results from 4 (DXT1) to 16 (PVRTC 2BPP). The depth comparison matters
    // once a row with a deeper block is added.
    return largest > desc.blockDepth ? largest : desc.blockDepth;
}

// Turns one usage into a mask bit, so several usages can be combined with | and tested with & in
// one 32-bit word. The enumerator's value is the bit's position, so renumbering FormatUsage
// changes the meaning of masks built with the old numbers.
uint32_t GetFormatUsageBit(FormatUsage usage)
{
    // Usage 0 gives 1 and usage 3 gives 8. The usage has to be below 32, as shifting a 32-bit
    // value by its width or more is undefined behaviour in C++. The unsigned 1u keeps position 31
    // representable, giving 0x80000000.
    return 1u << uint32_t(usage);
}

// Converts a texture format number to a graphics format for a colour space, 0 for linear and 1 for
// sRGB. Different numbers can lead to the same format: 10 and 28 are both {94, 93}, while rows 94
// and 93 name only 10 as their texture format. Converting there and back therefore does not always
// return the number put in.
GraphicsFormat GetGraphicsFormatForTextureFormat(int32_t textureFormat, int32_t colorSpace)
{
    // The literal 64 is the table's row count and has to change with it. A colour space other than
    // 0 or 1 is refused outright, not read as linear. A number inside the range may still have no
    // format: entries 37 to 40 are {0, 0} and end up as kFormatNone too, so the result does not
    // separate an unassigned number from one out of range.
    if (textureFormat < 0 || textureFormat >= 64 || colorSpace < 0 || colorSpace > 1)
        return kFormatNone;
    // The check above leaves colorSpace at 0 or 1, so the comparison picks the column without
    // losing a case. Texture format 34 is {117, 118}: linear gives "ETC", row 117, and sRGB gives
    // "ETC2", row 118. Texture format 60 is {117, 0}: it shares the linear row but stays at 117
    // for an sRGB request.
    return PickColorSpaceEntry(kTextureFormatGraphicsFormats[textureFormat], colorSpace == 1);
}

// The same conversion for render textures, with the colour space as a flag, so there is no third
// value to refuse. In linear it reverses the descriptor's render-texture field: entry 2 gives row
// 48, and row 48 names 2. In sRGB that need not hold: entry 25 gives row 2, whose field is 28, the
// number for no render-texture format.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int32_t renderTextureFormat, bool sRGB)
{
    // kNoRenderTextureFormat is both the table's length and the number descriptor rows use when a
    // format has no render-texture counterpart. The >= therefore covers that case along with bad
    // input: the field of row 3 is 28, and passing it back here gives kFormatNone instead of
    // reading past the table.
    if (renderTextureFormat < 0 || renderTextureFormat >= kNoRenderTextureFormat)
        return kFormatNone;
    // Entry 0 is {8, 4}: sRGB gives 4 and linear gives 8. Entry 2 is {48, 0}, so 48 comes back
    // whatever the flag says. The flag makes a difference for entries 0, 20, 25, 26 and 27, the
    // ones with a second column.
    return PickColorSpaceEntry(kRenderTextureFormatGraphicsFormats[renderTextureFormat], sRGB);
}

// Converts a depth buffer format number to a graphics format. kFormatNone is the regular answer
// for 0 and also the answer for a number out of range, so a caller has to check the number itself
// if the difference matters.
GraphicsFormat GetGraphicsFormatForDepthBufferFormat(int32_t depthBufferFormat)
{
    // The literal 2 is the last index of kDepthBufferGraphicsFormats; shortening that table
    // without lowering it would read past the end. The number is an index and not a depth in bits:
    // 16 or 24 is out of range and gives kFormatNone.
    if (depthBufferFormat < 0 || depthBufferFormat > 2)
        return kFormatNone;
    // 1 gives kFormatD16_UNorm, without stencil, and 2 gives kFormatD24_UNorm_S8_UInt, with
    // stencil. The range check has to stay ahead of this read, since a plain array does not test
    // its index.
    return kDepthBufferGraphicsFormats[depthBufferFormat];
}
