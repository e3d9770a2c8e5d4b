#version 150 core
// The Cube viewport's programs. Every vertex carries its position in points, a premultiplied
// colour, two coordinates, a width and a mode (CubeVertex in layers/cube/logic/CubeTessellation.h);
// one define selects the program: CUBE_SOLID (fills), CUBE_SHAPE (bands and discs), CUBE_BACKGROUND
// (the radial gradient) or CUBE_LABEL (the label atlas). All share this vertex program.
// Uniforms: vec2 viewport (the drawable in points). Every position has w = 1, so the outputs are
// interpolated without the perspective divide (the same values, less work per fragment).
// Bound by layers/cube/view/CubeGlRenderer.cpp.
uniform vec2 viewport;
in vec2 inPos;
in vec4 inColour;
in vec3 inCoord; // u, v, w
#ifdef CUBE_SHAPE
// A band or a disc has one colour and one width at all its vertices: taken as they are.
flat out vec4 vColour;
noperspective out vec2 vCoord;
flat out float vWidth;
#else
noperspective out vec4 vColour;
noperspective out vec3 vCoord;
#endif
noperspective out vec2 vPos;

void main()
{
    gl_Position = vec4 ((inPos.x / viewport.x) * 2.0 - 1.0, 1.0 - (inPos.y / viewport.y) * 2.0, 0.0, 1.0);
    vColour = inColour;
#ifdef CUBE_SHAPE
    vCoord = inCoord.xy;
    vWidth = inCoord.z;
#else
    vCoord = inCoord;
#endif
    vPos = inPos;
}
