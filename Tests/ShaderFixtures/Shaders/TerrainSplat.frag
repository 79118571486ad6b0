#version 450
// The terrain splat passes' Vulkan fragment stage: the pass's four layers weighted by the
// channels of its alphamap "_Control", unlit.
layout(set = 1, binding = 0) uniform sampler2D _Control;
layout(set = 1, binding = 1) uniform sampler2D _Splat0;
layout(set = 1, binding = 2) uniform sampler2D _Splat1;
layout(set = 1, binding = 3) uniform sampler2D _Splat2;
layout(set = 1, binding = 4) uniform sampler2D _Splat3;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 control = texture(_Control, vs_TEXCOORD0);
    vec3 color = control.r * texture(_Splat0, vs_TEXCOORD0).rgb + control.g * texture(_Splat1, vs_TEXCOORD0).rgb
        + control.b * texture(_Splat2, vs_TEXCOORD0).rgb + control.a * texture(_Splat3, vs_TEXCOORD0).rgb;
    outColor = vec4(color, 1.0);
}
