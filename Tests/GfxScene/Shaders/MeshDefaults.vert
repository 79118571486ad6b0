#version 450
// The Vulkan twin of the mesh scene's default-values stage: left of x = 0 the colour input, right
// of it the normal input plus the uv0 input, which the meshes lack and which reads 0.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) flat out vec4 vs_COLOR0;

void main()
{
    gl_Position = vec4(in_POSITION0.x, -in_POSITION0.y, 0.0, 1.0);
    vs_COLOR0 = in_POSITION0.x < 0.0 ? vec4(in_COLOR0.rgb, 1.0) : vec4(in_NORMAL0 + vec3(in_TEXCOORD0, 0.0), 1.0);
}
