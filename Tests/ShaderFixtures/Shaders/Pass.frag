#version 450
// "Test/Pass"'s fragment stage, compiled once as is (the material colour of a block in set 2) and
// once with RED_ON (red).
#ifndef RED_ON
layout(set = 2, binding = 0) uniform PassFragment
{
    vec4 _Color;
};
#endif
layout(location = 0) out vec4 outColor;

void main()
{
#ifdef RED_ON
    outColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
    outColor = _Color;
#endif
}
