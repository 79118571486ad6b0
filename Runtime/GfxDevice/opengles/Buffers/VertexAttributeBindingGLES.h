#pragma once
// Points the GL vertex attributes at a draw's vertex streams. Locations are dense in channel order
// (channel c of the program's mask takes the location equal to the number of lower channels in the
// mask), the rule by which program creation binds the attribute names, so a program and a
// declaration agree without any lookup by name. A channel the mesh lacks reads the device's default
// vertex buffer when `defaultVertexCount` is not 0. Attributes the draw does not use are disabled,
// except location 0, which GL treats specially on some contexts. Device thread, program bound.
#include <cstdint>

class GfxDevice;
class GLApiWrapper;
struct VertexChannelLayout;
struct VertexStreamSource;

/// `firstVertex` is added to every stream offset (times the stream's stride).
void BindVertexAttributes(GLApiWrapper& gl, GfxDevice& device, uint32_t channelMask, const VertexChannelLayout& layout,
    const VertexStreamSource* streams, uint32_t firstVertex, int32_t streamCount, uint32_t defaultVertexCount);
