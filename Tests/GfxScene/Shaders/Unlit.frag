#version 450
// The Vulkan twin of "Test/Unlit"'s fragment stage: the material colour of a block in set 2.
layout(set = 2, binding = 0) uniform UnlitFragment
{
    vec4 _Color;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = _Color;
}
