#version 450
// The tree fixture shaders' Vulkan fragment stage: the colour the vertex stage chose, opaque.
layout(location = 0) in vec3 vs_COLOR0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(vs_COLOR0, 1.0);
}
