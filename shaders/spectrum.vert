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
// Shapes: one instance per shape, four strip vertices from gl_VertexID (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right). inShapeB.w is the kind:
//   0 rectangle: inShapeA = x, y, width, height;
//   1 segment:   inShapeA = x0, y0, x1, y1; inShapeB.x = half the width (a quad without caps);
//   2 bands:     inShapeA = x, top, width, bottom; inShapeB.x = alpha scale, inShapeB.y = profile.
#ifdef SPECTRUM_SHAPES
in vec4 inShapeA;
in vec4 inShapeB;
in vec4 inColour;
out vec4 vColour;
out float vRow;
flat out vec4 vBands; // top, bottom, alpha scale, profile (-1: a plain shape)

void main()
{
    int corner = gl_VertexID;
    bool right = corner == 1 || corner == 3;
    bool lower = corner >= 2;
    vec2 p;
    if (inShapeB.w == 1.0)
    {
        vec2 d = inShapeA.zw - inShapeA.xy;
        float len = max (length (d), 1e-6);
        vec2 n = vec2 (-d.y, d.x) / len * inShapeB.x;
        p = (right ? inShapeA.zw : inShapeA.xy) + (lower ? -n : n);
    }
    else if (inShapeB.w == 0.0)
    {
        p = vec2 (inShapeA.x + (right ? inShapeA.z : 0.0), inShapeA.y + (lower ? inShapeA.w : 0.0));
    }
    else
    {
        p = vec2 (inShapeA.x + (right ? inShapeA.z : 0.0), lower ? inShapeA.w : inShapeA.y);
    }
    gl_Position = pixelToClip (p, viewport);
    vColour = inColour;
    vRow = p.y;
    vBands = inShapeB.w == 2.0 ? vec4 (inShapeA.y, inShapeA.w, inShapeB.x, inShapeB.y) : vec4 (0.0, 0.0, 0.0, -1.0);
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
