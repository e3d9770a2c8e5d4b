#version 150 core
// Overlay snapshot, premultiplied ARGB from JUCE; blended with ONE, ONE_MINUS_SRC_ALPHA.
// With OVERLAY_DARKEN: black at alpha `amount`, blended with SRC_ALPHA, ONE_MINUS_SRC_ALPHA, the
// frame's last step for a window fading in or out.
// Uniforms: sampler2D overlay (unit 0); OVERLAY_DARKEN: float amount.
// Bound by platform/linux/GlOverlayCompositor.cpp.
in vec2 uv;
out vec4 fragColour;

#ifdef OVERLAY_DARKEN
uniform float amount;

void main()
{
    fragColour = vec4 (0.0, 0.0, 0.0, amount);
}
#else
uniform sampler2D overlay;

void main()
{
    fragColour = texture (overlay, uv);
}
#endif
