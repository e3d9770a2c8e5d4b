#version 150 core
// The Spectrum's vertex programs. Positions are drawable pixels, x to the right, y downwards from
// the drawable's top-left corner. One define selects the program: SPECTRUM_SHAPES or SPECTRUM_LABEL.
// Uniforms: vec2 viewport (both); SPECTRUM_LABEL: vec4 box (x, y, width, height).
// Bound by layers/spectrum/view/SpectrumGlRenderer.cpp.

vec4 pixelToClip (vec2 p, vec2 viewport)
{
    return vec4 ((p.x / viewport.x) * 2.0 - 1.0, 1.0 - (p.y / viewport.y) * 2.0, 0.0, 1.0);
}

uniform vec2 viewport;

//==============================================================================
// Shapes: two triangles each, corners worked out by the program. inBands holds the bands of a
// band shape: top, bottom, alpha scale and profile; a profile of -1 marks a plain shape.
// inSecondTop: the top of a second band shape of the same bottom over the same pixels (-1: none).
// A glow-and-core segment has profile -2, half the core's width in inBands.x, the core's alpha in
// inBands.z, and in inSecondTop the corner's offset from the centre line (+-half the glow's width).
// A dashed stretch has profile -3, the dash length and the pattern's period in inBands.xy, and in
// inSecondTop the pattern's phase at the corner. A fill run has profile -4, its row of the fill
// tops in inBands.x, the bottom in inBands.y and the alpha scale in inBands.z.
#ifdef SPECTRUM_SHAPES
in vec2 inPos;
in vec4 inBands;
in vec4 inColour;
in float inSecondTop;
out vec4 vColour;
out float vRow;
flat out vec4 vBands;
flat out float vSecondTop;

void main()
{
    gl_Position = pixelToClip (inPos, viewport);
    vColour = inColour;
    vRow = (inBands.w == -2.0 || inBands.w == -3.0) ? inSecondTop : inPos.y;
    vBands = inBands;
    vSecondTop = inSecondTop;
}
#endif

//==============================================================================
// Labels: the label's picture over its box, v running downwards (row 0 of the picture on top).
#ifdef SPECTRUM_LABEL
uniform vec4 box;
out vec2 vUv;

void main()
{
    int corner = gl_VertexID;
    vec2 uv = vec2 ((corner == 1 || corner == 3) ? 1.0 : 0.0, corner >= 2 ? 1.0 : 0.0);
    gl_Position = pixelToClip (box.xy + uv * box.zw, viewport);
    vUv = uv;
}
#endif
