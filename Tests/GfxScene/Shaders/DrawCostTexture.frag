#version 450
// The draw-cost scene's texture variant: the clear-triangle's triangle coloured by the texel of
// the texture bound before each draw.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vec2(0.5));
}
