#version 450
// "Unlit/Color"'s Vulkan fragment stage: every fragment "_Color", from the block of set 2.
layout(set = 2, binding = 0) uniform GIDebugColorFragment
{
    vec4 _Color;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = _Color;
}
