#version 450
// "Test/DepthPackBlit"'s Vulkan fragment stage: the source's raw depth (its red channel) as a
// 24-bit integer over red (high byte), green and blue, so that an 8-bit colour target keeps it.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    // Past 2^23 a float steps by one, so the rounding of 1.0 can reach 2^24: kept in 24 bits.
    float scaled = min(floor(clamp(texture(_MainTex, vs_TEXCOORD0).r, 0.0, 1.0) * 16777215.0 + 0.5), 16777215.0);
    float high = floor(scaled / 65536.0);
    float middle = floor((scaled - high * 65536.0) / 256.0);
    float low = scaled - high * 65536.0 - middle * 256.0;
    outColor = vec4(high, middle, low, 255.0) / 255.0;
}
