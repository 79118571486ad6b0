#version 450
// Specialization constant 0 is a double: the 4-byte values programs give cannot set it.
layout(constant_id = 0) const double kScale = 1.0;
layout(set = 2, binding = 0) uniform FragmentParams
{
    vec4 tint;
    float threshold;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = tint * float(kScale);
}
