#pragma once
// The checked assignment of one built-in texture slot of a device's built-in block: the texture is
// stored with its dimension, and a dimension the bound shader does not declare for the slot is
// reported ("Error assigning cubemap texture to 2D texture property 'quelt_Lightmap': Dimensions
// must match") but bound all the same, since the shader samples whatever it is given and the
// message tells why it looks wrong. Every per-object binding assigns its slots this way. The thread
// that drives the device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

struct BuiltinShaderParamValues;

/// Assigns slot `slot` (0 to 22) and marks the block changed. A slot outside the block is
/// reported and nothing is written; false then.
bool BindBuiltinTextureChecked(BuiltinShaderParamValues& builtins, int32_t slot, TextureID textureID, int32_t dimension);
/// A lightmap slot (10 to 14, "quelt_Lightmap" .. "quelt_DynamicDirectionality") as a 2D texture;
/// another slot is reported and refused (false), so a lightmap never lands in a probe's slot.
bool BindLightmapTextureChecked(BuiltinShaderParamValues& builtins, int32_t slot, TextureID textureID);

class RenderBatcher;

/// A per-draw built-in texture: flushes the batcher's pending items, assigns the slot of its
/// device (checked) and queues the texture for the next draws; in immediate mode only the device's
/// slot is assigned.
void BindBuiltinTextureForDraws(RenderBatcher& batcher, int32_t slot, TextureID textureID, int32_t dimension);
