#version 450
// "Test/CRTCounter"'s Vulkan fragment stage: the texture's previous content plus 1/255.
layout(set = 1, binding = 0) uniform sampler2D _SelfTexture2D;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_SelfTexture2D, vs_TEXCOORD0) + vec4(1.0 / 255.0);
}
