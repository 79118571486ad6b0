#version 450
// "Test/TerrainHeightRamp"'s Vulkan fragment stage: the interpolated ramp colour.
layout(location = 0) in vec3 vs_COLOR0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(vs_COLOR0, 1.0);
}
