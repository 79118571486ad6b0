#version 450
// "Test/TerrainHeightRamp"'s Vulkan vertex stage: the patch position through the object-to-world
// and view-projection matrices, and the world height mapped by "_HeightRamp" (scale, offset) to
// t, passed on as the colour (t, 1 - t, 0.25): affine in the height, so the colour the rasteriser
// interpolates is the ramp of the interpolated height.
layout(set = 0, binding = 0) uniform TerrainHeightRampVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 _HeightRamp;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec3 vs_COLOR0;

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    float t = world.y * _HeightRamp.x + _HeightRamp.y;
    vs_COLOR0 = vec3(t, 1.0 - t, 0.25);
}
