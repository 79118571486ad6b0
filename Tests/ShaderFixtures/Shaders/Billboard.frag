#version 450
// "Test/Billboard"'s Vulkan fragment stage: the corner's position in the shape as red and green.
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(vs_TEXCOORD0, 0.25, 1.0);
}
