#pragma once
// Which graphics formats a GL context can sample, bind for load/store and render to: one usage
// word per format, decided once at initialisation from the context level, the "force-clamped"
// option, the extensions and the capability flags the query stored before. Device thread.
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // kGraphicsFormatCount sizes the table

struct GpuCapabilities;
struct GLExtensionQuery;

/// Usage word bits a GL context grants.
constexpr uint32_t kGLFormatSample = 0x2;
constexpr uint32_t kGLFormatLoadStore = 0x4;
constexpr uint32_t kGLFormatRender = 0x8;

/// Fills `words` for a context of `level` (1 ES 2.0, 2..4 ES 3.x with 4 the extension pack, 5..12
/// core) from `caps` (its GL section's GPU family, swizzle and depth flags, its depth-texture flag
/// and compute feature bit, and its renderer name) and `hasExtension`.
void ComputeGLFormatUsageBits(const GpuCapabilities& caps, int level, bool forceClamped, const GLExtensionQuery& hasExtension,
                              uint32_t (&words)[kGraphicsFormatCount]);
/// Computes the words into a local table and copies it over `caps.formatCaps` in one piece.
void StoreGLFormatUsageBits(GpuCapabilities& caps, int level, bool forceClamped, const GLExtensionQuery& hasExtension);
