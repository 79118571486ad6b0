#version 450
// "Test/SkyboxUpperHalf"'s fragment stage: the colour above the horizon, black below it.
layout(set = 2, binding = 0) uniform UnlitFragment
{
    vec4 _Color;
};
layout(location = 0) in float vs_HEIGHT0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vs_HEIGHT0 > 0.0 ? _Color : vec4(0.0);
}
