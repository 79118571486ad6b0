#version 450
// The sample-game reference's fragment stage: the texture times the material colour.
layout(set = 0, binding = 0) uniform sampler2D u_Texture;
layout(push_constant) uniform SampleGameTint
{
    vec4 color;
} tint;
layout(location = 0) in vec2 v_UV;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(u_Texture, v_UV) * tint.color;
}
