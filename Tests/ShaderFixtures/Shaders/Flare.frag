#version 450
// "Hidden/Internal-Flare"'s Vulkan fragment stage: the texture "_FlareTexture" (set 1) times the
// vertex colour; the pass adds it to what is there.
layout(set = 1, binding = 0) uniform sampler2D _FlareTexture;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0;
}
