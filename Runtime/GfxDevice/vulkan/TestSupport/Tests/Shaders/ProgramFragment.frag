#version 450
// Green when specialization constant 0 is true, red otherwise; constant 3 dims the result. The
// block in set 2 is small enough to become push constants.
layout(constant_id = 0) const bool kGreen = false;
layout(constant_id = 3) const bool kDim = false;
layout(set = 2, binding = 0) uniform FragmentParams
{
    vec4 tint;
    float threshold;
};
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 color = kGreen ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
    if (kDim)
        color *= 0.5;
    outColor = color * tint;
}
