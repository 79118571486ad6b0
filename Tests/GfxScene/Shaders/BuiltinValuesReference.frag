#version 450
// The harness's own reference for the builtin-values scene: the colour the lookup must deliver,
// "_Time".x for a time of 10 s (0.5) and the global colour's green, blue and alpha.
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(0.5, 0.4, 0.6, 1.0);
}
