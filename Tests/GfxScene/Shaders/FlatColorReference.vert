#version 450
// The flat-colour references' vertex stage (GfxSceneFlatColorDraws.h), for raw GL and the
// harness's own Vulkan path alike: positions come in clip space as the harness computed them in
// double precision (GL's convention; Vulkan's y points down and its depth runs from 0 to w).
layout(location = 0) in vec4 in_Clip;

void main()
{
#ifdef VULKAN
    gl_Position = vec4(in_Clip.x, -in_Clip.y, 0.5 * (in_Clip.z + in_Clip.w), in_Clip.w);
#else
    gl_Position = in_Clip;
#endif
}
