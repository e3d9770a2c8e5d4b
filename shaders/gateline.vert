#version 150 core
// The Gate's line engine: antialiased strips. Positions are target pixels, x to the right, y
// downwards from the target's top-left corner.
// LineVertex: vec2 pos (attribute 0) and float edge (attribute 1), -1 on one rim and +1 on the
// other, 12 bytes a vertex.
// Uniforms: LineUniforms line (color, viewport, halfWidthPx, aaPx).
// Bound by gate/view/LineGlRenderer.cpp.
struct LineUniforms
{
    vec4 color;       // rgb, and the strip's opacity
    vec2 viewport;    // target width and height in pixels
    float halfWidthPx;
    float aaPx;       // antialiasing width in pixels
};
uniform LineUniforms line;
in vec2 inPos;
in float inEdge;
out float vEdge;

void main()
{
    gl_Position = vec4 ((inPos.x / line.viewport.x) * 2.0 - 1.0, 1.0 - (inPos.y / line.viewport.y) * 2.0, 0.0, 1.0);
    vEdge = inEdge;
}
