#version 450
// The Vulkan twin of the builtin-values fixture's fragment stage: the built-in "_Time" and the
// material colour "_Color" of one block in set 2.
layout(set = 2, binding = 0) uniform BuiltinValuesFragment
{
    vec4 _Time;
    vec4 _Color;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(_Time.x, _Color.y, _Color.z, _Color.w);
}
