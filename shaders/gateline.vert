#version 150 core
// The Gate's line engine: antialiased strips. Positions are target pixels, x to the right, y
// downwards from the target's top-left corner.
// LineVertex, 32 bytes: vec2 pos (attribute 0); vec2 edge (attribute 1): the glow's edge
// coordinate, -1 on one rim and +1 on the other, and the core's along the same cross-section
// (beyond +-1 outside the core); vec4 stroke (attribute 2): glow opacity, core opacity (0: no
// core), glow and core reach (half-width in antialiasing widths).
// Uniforms: LineUniforms line (color, viewport).
// Bound by layers/gate/view/LineGlRenderer.cpp.
struct LineUniforms
{
    vec3 color;       // rgb
    vec3 viewport;    // target width and height in pixels; 1 upright, -1 upside down
};
uniform LineUniforms line;
in vec2 inPos;
in vec2 inEdge;
in vec4 inStroke;
out vec2 vEdge;
flat out vec4 vStroke;

void main()
{
    gl_Position = vec4 ((inPos.x / line.viewport.x) * 2.0 - 1.0, (1.0 - (inPos.y / line.viewport.y) * 2.0) * line.viewport.z, 0.0, 1.0);
    vEdge = inEdge;
    vStroke = inStroke;
}
