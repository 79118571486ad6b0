#version 450
// "Test/LitProbeValues"'s Vulkan fragment stage: texel x of the target (x below 14) shows one of the
// light values the object is drawn with, as they are: the four vertex lights' positions (x, y,
// z), factors and colours, the main light's position and colour, and the four columns of
// "quelt_WorldToLight"; other texels show 0. From one uniform block in set 2.
layout(set = 2, binding = 0) uniform LitProbeValuesFragment
{
    vec4 quelt_4LightPosX0;
    vec4 quelt_4LightPosY0;
    vec4 quelt_4LightPosZ0;
    vec4 quelt_4LightAtten0;
    vec4 quelt_LightColor0;
    vec4 quelt_LightColor1;
    vec4 quelt_LightColor2;
    vec4 quelt_LightColor3;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
    mat4 quelt_WorldToLight;
};
layout(location = 0) in vec3 vs_POSITION0;
layout(location = 1) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 values[14] = vec4[14](quelt_4LightPosX0, quelt_4LightPosY0, quelt_4LightPosZ0, quelt_4LightAtten0, quelt_LightColor0,
        quelt_LightColor1, quelt_LightColor2, quelt_LightColor3, _WorldSpaceLightPos0, _LightColor0, quelt_WorldToLight[0],
        quelt_WorldToLight[1], quelt_WorldToLight[2], quelt_WorldToLight[3]);
    int index = int(gl_FragCoord.x);
    outColor = index < 14 ? values[index] : vec4(0.0);
}
