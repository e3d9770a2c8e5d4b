#pragma once

#include "layers/gate/logic/GatePresetManifest.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace lumenoid
{
/** Reads Gate preset files: the bytes on disk, the checks that keep JUCE's JSON parser safe, and
    the preset format itself.

    Preset files are outside input. Before JUCE's recursive parser sees a text it must be
    well-formed UTF-8, nest no deeper than kMaxDepth (brackets outside strings) and hold no number
    literal that the parser's integer or exponent arithmetic would overflow. [message thread] */
struct GatePresetReader
{
    /** Largest preset file read, in bytes; exactly this many is accepted. */
    static constexpr std::size_t kMaxFileBytes = 1000000;
    /** Deepest nesting accepted: the format needs 3. */
    static constexpr int kMaxDepth = 16;
    /** Longest run of integer digits in a number literal (a longer one overflows int64). */
    static constexpr int kMaxIntegerDigits = 18;
    /** Longest exponent, leading zeros not counted (a longer one overflows int). */
    static constexpr int kMaxExponentDigits = 9;

    /** Outcome of reading one file: ok, or why not. `reason` names the failure without quoting
        any of the file's content. */
    struct Result
    {
        bool ok = false;
        std::string reason;
    };

    /** Reads at most kMaxFileBytes + 1 bytes of the file into `bytes`. Opens without blocking (a
        FIFO cannot stall it), checks on the open descriptor that it is a regular file no larger
        than the limit, and refuses a file that turns out longer while it is read. */
    static Result readFileBytes (const juce::File& file, std::string& bytes);

    /** Checks a text before parsing: UTF-8, nesting depth and number literals (see above). */
    static Result checkBeforeParsing (const char* text, std::size_t numBytes) noexcept;

    /** The nesting depth of '[' and '{' outside strings (single or double quoted, with backslash
        escapes) up to the first NUL; stops counting past kMaxDepth. */
    static int measureDepth (const char* text, std::size_t numBytes) noexcept;

    /** Checks, parses and validates a preset text; `presetFile` anchors "thumbnail" and becomes
        `sourcePath`. `manifest` must be default-constructed; on failure it holds what was read
        before the first violation and is to be discarded. */
    static Result readText (const char* text, std::size_t numBytes, const juce::File& presetFile,
                            GatePresetManifest& manifest);

    /** Checks a parsed preset against the format and fills `manifest` in place. Returns nullptr
        when the file is valid, else the key whose rule it broke first ("(top level)" when it is
        not an object). */
    static const char* validateAndBuildManifest (const juce::var& parsed, const juce::File& presetFile,
                                                 GatePresetManifest& manifest);

    //==============================================================================
    /** The format's integer rule, as juce::var converts to int but saturating where var would
        wrap or overflow: doubles truncated toward zero and clamped to the int32 range, 64-bit
        integers clamped, strings by their leading integer (clamped), true 1, anything else 0. */
    static int toSaturatedInt (const juce::var& value) noexcept;

    /** The format's number rule: 32-bit integers and doubles in single precision; anything else,
        and any value that is not finite in single precision, 0. */
    static float toNumber (const juce::var& value) noexcept;

    /** The format's colour text rule: every hexadecimal digit of the text, in order, as one
        number whose low 24 bits are red, green and blue (each /255). */
    static void readColourText (const juce::String& text, float rgb[3]) noexcept;
};
} // namespace lumenoid
