#version 450
// "Compute/Points" on Vulkan: the element's four bytes as the pixel's colour.
layout(location = 0) flat in uint vs_VALUE;
layout(location = 0) out vec4 SV_Target0;

void main()
{
    SV_Target0 = unpackUnorm4x8(vs_VALUE);
}
