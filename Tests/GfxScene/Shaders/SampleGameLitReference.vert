#version 450
// The lit sample-game reference's vertex stage, for raw GL and the harness's own Vulkan path
// alike: positions come in clip space as the harness computed them (GL's convention; Vulkan's y
// points down and its depth runs from 0 to w), with the texture coordinates, the world position
// and the world normal passed on.
layout(location = 0) in vec4 in_Clip;
layout(location = 1) in vec2 in_UV;
layout(location = 2) in vec3 in_World;
layout(location = 3) in vec3 in_Normal;
layout(location = 0) out vec2 v_UV;
layout(location = 1) out vec3 v_World;
layout(location = 2) out vec3 v_Normal;

void main()
{
    v_UV = in_UV;
    v_World = in_World;
    v_Normal = in_Normal;
#ifdef VULKAN
    gl_Position = vec4(in_Clip.x, -in_Clip.y, 0.5 * (in_Clip.z + in_Clip.w), in_Clip.w);
#else
    gl_Position = in_Clip;
#endif
}
