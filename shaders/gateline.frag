#version 150 core
// The Gate's line engine: full coverage inside a strip, falling to 0 over the last antialiasing
// width at both rims. A core is laid over its glow as a second blend of the same colour would:
// opacity 1 - (1 - glow)(1 - core).
// With LINE_FADE defined: the canvas fade, the background at the share mixed in per frame.
// Uniforms: LineUniforms line (color, viewport); with LINE_FADE, vec4 fadeColour.
// Bound by layers/gate/view/LineGlRenderer.cpp.
struct LineUniforms
{
    vec3 color;
    vec3 viewport;
};
uniform LineUniforms line;
in vec2 vEdge;
flat in vec4 vStroke;
out vec4 fragColour;

#ifdef LINE_FADE
uniform vec4 fadeColour; // the background and the share of it mixed in

void main()
{
    fragColour = fadeColour;
}
#else
void main()
{
    vec2 cover = clamp (vStroke.zw - abs (vEdge) * vStroke.zw, 0.0, 1.0);
    vec2 alpha = vStroke.xy * cover;
    fragColour = vec4 (line.color, 1.0 - (1.0 - alpha.x) * (1.0 - alpha.y));
}
#endif
