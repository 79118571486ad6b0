#version 450
// The detail shaders' Vulkan fragment stage: one solid grass colour inside the detail distance,
// nothing beyond it.
layout(location = 0) in vec3 vs_OFFSET;
layout(location = 1) flat in float vs_LIMIT;
layout(location = 0) out vec4 outColor;

void main()
{
    if (dot(vs_OFFSET, vs_OFFSET) > vs_LIMIT)
        discard;
    outColor = vec4(20.0 / 255.0, 250.0 / 255.0, 20.0 / 255.0, 1.0);
}
