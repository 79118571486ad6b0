#pragma once
// The pixel formats between the kit's codes and the engine's texture formats: what a generated
// output uploads as, and which kit code a texture's format asks the linker for. Any thread.
#include <cstdint>

/// The engine format of a kit pixel format; `known` false (and 4, "RGBA 32 bit") for a code the
/// kit is not supposed to produce.
int32_t KitToEngineTextureFormat(uint8_t kitFormat, bool& known);
/// The kit code a texture format asks for; 0 (RGBA8) for every format without its own code.
uint32_t EngineToKitTextureFormat(int32_t engineFormat);
