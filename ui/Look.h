#pragma once

#include <cstdint>

namespace lumenoid
{
/** The colours and typefaces every Lumenoid window shares: the editor, the layer windows and
    their panels. Plain values (32-bit ARGB, typeface names) with no JUCE include, so pure logic
    (readout engines, draw lists) can colour its results with them; JUCE code wraps a value in
    `juce::Colour`, GL code takes its channels with red(), green() and blue().

    Colours a single component uses stay in that component; what is here is what several share. */
struct Look
{
    //==============================================================================
    /** The dark background of panels, the editor and the scope. */
    static constexpr std::uint32_t kBackground = 0xff0a0c0b;
    /** The accent green: good states, the live marker, selections (at lower alpha). Also what an
        unreadable colour text falls back to. */
    static constexpr std::uint32_t kGreen = 0xff6ee5a0;
    /** Amber: states to watch. */
    static constexpr std::uint32_t kAmber = 0xffffb547;
    /** Red: bad states. */
    static constexpr std::uint32_t kRed = 0xffff5a55;
    /** Ink: neutral measurement values, panel titles (at lower alpha). */
    static constexpr std::uint32_t kInk = 0xffcdeede;
    /** Mist: the light grey-green of labels, row texts and idle button texts, at many alphas. */
    static constexpr std::uint32_t kMist = 0xffd6e8dc;
    /** Gold: the hot marks (alignment bracket, loudest row, clipping). */
    static constexpr std::uint32_t kGold = 0xffffe27a;
    /** Ice blue: the Spectrum's tile and the "ice" palette's trace. */
    static constexpr std::uint32_t kIce = 0xff5ed4ff;
    /** The pale green of rules and outlines, only ever at a low alpha. */
    static constexpr std::uint32_t kRule = 0xffb4e6c8;

    //==============================================================================
    /** The near-black body of the Cube and Vectorscope panels and windows, the measurement
        strip's header band and the labels laid over the scope (at an alpha). */
    static constexpr std::uint32_t kPanel = 0xff04080a;
    /** The Spectrum window's and panel's background. */
    static constexpr std::uint32_t kDeepBackground = 0xff05090b;
    /** A sidebar button's face, and the empty colour chip. */
    static constexpr std::uint32_t kButton = 0xff0c100f;
    /** A sidebar button's face while it is on. */
    static constexpr std::uint32_t kButtonOn = 0xff142018;

    //==============================================================================
    /** The monospaced typeface of the texts the program paints itself. */
    static constexpr const char* kMonoTypeface = "JetBrains Mono";
    /** Used when kMonoTypeface is not installed (and where a Mac build would use Menlo). */
    static constexpr const char* kMonoFallbackTypeface = "DejaVu Sans Mono";

    //==============================================================================
    /** `argb` with its alpha byte replaced by `alpha`: "green at alpha 0x59" is
        withAlpha (kGreen, 0x59) == 0x596ee5a0. */
    static constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint8_t alpha) noexcept
    {
        return (argb & 0x00ffffffu) | ((std::uint32_t) alpha << 24);
    }

    /** One channel of `argb` as a fraction 0..1 (byte / 255), for GL clear and vertex colours. */
    static constexpr float alpha (std::uint32_t argb) noexcept { return channel (argb, 24); }
    static constexpr float red (std::uint32_t argb) noexcept { return channel (argb, 16); }
    static constexpr float green (std::uint32_t argb) noexcept { return channel (argb, 8); }
    static constexpr float blue (std::uint32_t argb) noexcept { return channel (argb, 0); }

private:
    static constexpr float channel (std::uint32_t argb, int shift) noexcept
    {
        return (float) ((argb >> shift) & 0xffu) / 255.0f;
    }
};
} // namespace lumenoid
