#version 150 core
// The Gate's line engine: full coverage inside a strip, falling to 0 over the last aaPx pixels
// at both rims. A strip drawn with edge 0 everywhere is a solid fill (the canvas fade).
// Uniforms: LineUniforms line (color, viewport, halfWidthPx, aaPx).
// Bound by gate/view/LineGlRenderer.cpp.
struct LineUniforms
{
    vec4 color;
    vec2 viewport;
    float halfWidthPx;
    float aaPx;
};
uniform LineUniforms line;
in float vEdge;
out vec4 fragColour;

void main()
{
    float aa = max (line.aaPx, 0.75);
    float h = max (line.halfWidthPx, aa);
    float cover = clamp ((h - abs (vEdge) * h) / aa, 0.0, 1.0);
    fragColour = vec4 (line.color.rgb, line.color.a * cover);
}
