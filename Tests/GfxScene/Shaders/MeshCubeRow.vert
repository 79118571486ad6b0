#version 450
// The Vulkan twin of the mesh scene's decompressed-cube stage: the cube stage's colours, each face
// in a slot of a row of its own in the upper-right quarter.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(location = 0) flat out vec4 vs_COLOR0;

void main()
{
    int axis = abs(in_NORMAL0.x) > 0.5 ? 0 : (abs(in_NORMAL0.y) > 0.5 ? 1 : 2);
    int slot = axis * 2 + (in_NORMAL0.x + in_NORMAL0.y + in_NORMAL0.z > 0.0 ? 0 : 1);
    vec2 place = vec2(0.0625 + float(slot) * 0.15625, 0.0625) + in_TEXCOORD0 * 0.125;
    gl_Position = vec4(place.x, -place.y, 0.0, 1.0);
    vs_COLOR0 = vec4(abs(in_NORMAL0) * 0.5 + vec3(in_TEXCOORD0 * 0.25, 0.0) + (in_POSITION0.xyz + 0.5) * 0.25, 1.0);
}
