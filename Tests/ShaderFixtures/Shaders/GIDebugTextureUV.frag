#version 450
// "Hidden/GIDebug/TextureUV"'s Vulkan fragment stage: "_MainTex" shown opaque. A positive
// "_Decode_HDR".x marks an RGBM texture (colour times x · alpha^y); "_ConvertToLinearSpace" marks
// linear data shown in a gamma frame, which is encoded to gamma first.
layout(set = 2, binding = 0) uniform GIDebugTextureFragment
{
    vec4 _Decode_HDR;
    float _ConvertToLinearSpace;
};
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    vec3 colour = _Decode_HDR.x > 0.0 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;
    if (_ConvertToLinearSpace != 0.0)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    outColor = vec4(colour, 1.0);
}
