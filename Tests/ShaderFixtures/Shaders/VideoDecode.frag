#version 450
#extension GL_GOOGLE_include_directive : enable
// "Hidden/VideoDecode"'s Vulkan fragment stages, one per pass (PASS 0..7); the shared body is
// VideoDecodeBody.glsl, which the OpenGL programs carry as text.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 1, binding = 1) uniform sampler2D _SecondTex;
layout(set = 1, binding = 2) uniform sampler2D _ThirdTex;
layout(set = 2, binding = 0) uniform VideoDecodeFragment
{
    float _AlphaParam;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;

#include "VideoDecodeBody.glsl"
