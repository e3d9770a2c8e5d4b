/*
 * Turns a preset file into a GatePresetManifest, or into a short reason why not. readFileBytes
 * loads a bounded regular file; readText then checks the raw bytes, parses them as JSON and hands
 * the tree to validateAndBuildManifest. The raw checks must come before the parse, since they
 * bound the nesting and number lengths the parser will meet. Required keys reject the file when
 * missing or of the wrong type, while most optional ones fall back to a default or are clamped.
 * The functions share no state: everything passes through arguments and the returned Result.
 */
#include "layers/gate/logic/GatePresetReader.h"

#include "layers/common/logic/Utf8Check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumenoid
{
namespace
{
bool isPresetDigit (char c) noexcept { return c >= '0' && c <= '9'; }

GatePresetReader::Result fail (std::string reason) { return { false, std::move (reason) }; }

// Tells a missing key (nullptr) from one that is present with a null value; a var that is not an
// object also gives nullptr. The pointer leads into the object's own storage, so it holds only
// while that object lives unchanged.
const juce::var* find (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperties().getVarPointer (juce::Identifier (key));
    return nullptr;
}

std::string toStd (const juce::String& s) { return s.toStdString(); }

// Accepts exactly three dot-separated runs of digits, each of any length: "1.0.12" passes, while
// "1.0", "1..2" and "1.0.0b" do not.
bool isThreeDigitGroups (const juce::String& text)
{
    juce::StringArray groups;
    groups.addTokens (text, ".", "");
    if (groups.size() != 3)
        return false;
    for (const auto& g : groups)
        if (g.isEmpty() || ! g.containsOnly ("0123456789"))
            return false;
    return true;
}

// Works on the path text alone, so the image need not exist. Any ".." is refused, even inside a
// name such as "a..b.png". `out` is written only on success, so a refused thumbnail leaves the
// manifest's field as it was and the preset still loads.
bool acceptThumbnail (const juce::String& text, const juce::File& presetFile, std::string& out)
{
    if (text.isEmpty() || text.contains ("..") || text.startsWithChar ('/') || text.startsWithChar ('~'))
        return false;
    const auto folder = presetFile.getParentDirectory();
    const auto joined = folder.getChildFile (text);
    if (! joined.isAChildOf (folder))
        return false;
    out = toStd (joined.getFullPathName());
    return true;
}

// std::clamp would pass NaN through; the callers feed it from toNumber, which has already turned
// NaN into 0.
float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

/** Reads a colour value that must be a string; anything else leaves rgb as it was. */
bool readColourIfString (const juce::var* v, float rgb[3])
{
    if (v == nullptr || ! v->isString())
        return false;
    // Any string counts as given: one without a hex digit sets black and still returns true.
    GatePresetReader::readColourText (v->toString(), rgb);
    return true;
}
} // namespace

//==============================================================================
GatePresetReader::Result GatePresetReader::readFileBytes (const juce::File& file, std::string& bytes)
{
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal device from becoming the controlling one. O_CLOEXEC stops the descriptor
    // from passing to programs the process starts.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail (errno == ENOENT ? "no preset file" : "cannot be opened");

    struct stat info
    {};
    Result result { true, {} };
    // Asked of the open descriptor, not the path, so the answer concerns the very file that is
    // read below.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        result = fail ("not a regular file");
    else if ((unsigned long long) info.st_size > kMaxFileBytes)
        result = fail ("too large");
    else
    {
        // One byte more than the limit tells a file that grew since fstat from one that did not.
        bytes.resize (kMaxFileBytes + 1);
        std::size_t got = 0;
        // read may deliver less than asked, so this goes on until end of file (0) or a full
        // buffer. A call interrupted by a signal is simply repeated.
        while (got < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = fail ("cannot be read");
                break;
            }
            if (n == 0)
                break;
            got += (std::size_t) n;
        }
        // Shrinks to what was really read. An empty file succeeds here with no bytes and is turned
        // down later by readText.
        bytes.resize (got);
        if (result.ok && got > kMaxFileBytes)
            result = fail ("too large");
    }
    ::close (fd);
    if (! result.ok)
        bytes.clear();
    return result;
}

// Deepest nesting of brackets outside strings: {"a":[1]} gives 2. Counting stops as soon as the
// limit is passed, so a larger result means only "too deep". The kinds of bracket are not matched
// against each other; that is left to the parser. The scan ends at the first zero byte, where
// readText also cuts the text.
int GatePresetReader::measureDepth (const char* text, std::size_t numBytes) noexcept
{
    int depth = 0, deepest = 0;
    char quote = 0;
    for (std::size_t i = 0; i < numBytes && text[i] != 0; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character never ends the string
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            deepest = std::max (deepest, ++depth);
            if (deepest > kMaxDepth)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

GatePresetReader::Result GatePresetReader::checkBeforeParsing (const char* text, std::size_t numBytes) noexcept
{
    if (! isWellFormedUtf8 (text, numBytes))
        return fail ("not UTF-8");
    // Bounds the parser's recursion, since each nested array or object costs it further stack.
    if (measureDepth (text, numBytes) > kMaxDepth)
        return fail ("too deep");

    // Number literals as the parser meets them: outside strings, a digit starts one. Its integer
    // digits are summed in an int64 and its exponent in an int, neither checked for overflow.
    char quote = 0;
    std::size_t i = 0;
    // Reads past the end as a zero byte, which is neither digit, dot nor sign; the inner loops
    // below therefore stop at the end without bounds checks of their own.
    const auto at = [&] (std::size_t k) { return k < numBytes ? text[k] : '\0'; };
    while (i < numBytes && text[i] != 0)
    {
        const char c = text[i];
        if (quote != 0)
        {
            // A backslash takes the next character with it, so an escaped quote does not close the
            // string and digits after it are not mistaken for a number.
            i += (c == '\\') ? 2 : 1;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            ++i;
            continue;
        }
        if (! isPresetDigit (c))
        {
            ++i;
            continue;
        }
        // Leading zeros count here: 007 has three integer digits. Fraction digits are passed over
        // without a limit.
        int integerDigits = 0;
        while (isPresetDigit (at (i)))
            ++integerDigits, ++i;
        if (integerDigits > kMaxIntegerDigits)
            return fail ("number literal too long");
        if (at (i) == '.')
            for (++i; isPresetDigit (at (i)); ++i)
            {}
        if (at (i) == 'e' || at (i) == 'E')
        {
            ++i;
            if (at (i) == '+' || at (i) == '-')
                ++i;
            // Leading zeros of the exponent do not count, since they add nothing to its value:
            // 1e0005 has one exponent digit.
            while (at (i) == '0')
                ++i;
            int exponentDigits = 0;
            while (isPresetDigit (at (i)))
                ++exponentDigits, ++i;
            if (exponentDigits > kMaxExponentDigits)
                return fail ("number literal too long");
        }
    }
    return { true, {} };
}

GatePresetReader::Result GatePresetReader::readText (const char* text, std::size_t numBytes,
                                                     const juce::File& presetFile, GatePresetManifest& manifest)
{
    // Also settles that the bytes are well-formed UTF-8, which fromUTF8 below expects.
    auto checked = checkBeforeParsing (text, numBytes);
    if (! checked.ok)
        return checked;

    // Text ends at the first zero byte, as in both scans above, so nothing reaches the parser that
    // they did not look at.
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, numBytes));
    const auto length = nul != nullptr ? (std::size_t) (nul - text) : numBytes;
    juce::var parsed;
    if (juce::JSON::parse (juce::String::fromUTF8 (text, (int) length), parsed).failed())
        return fail ("not JSON");

    if (parsed.getDynamicObject() == nullptr)
        return fail ("not a JSON object");
    // The returned key is a fixed literal that carries its own quotes, giving reasons such as: key
    // "version". No content of the file gets into the message.
    if (const char* key = validateAndBuildManifest (parsed, presetFile, manifest))
        return fail (std::string ("key ") + key);
    return { true, {} };
}

//==============================================================================
int GatePresetReader::toSaturatedInt (const juce::var& value) noexcept
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    if (value.isInt() || value.isBool())
        return (int) value;
    // Clamped while still 64 bits wide; a plain cast would keep only the low bits, turning
    // 4294967297 into 1.
    if (value.isInt64())
        return (int) std::clamp ((juce::int64) value, (juce::int64) lo, (juce::int64) hi);
    if (value.isDouble())
    {
        // Converting an out-of-range double to int is undefined, so NaN and both ends are settled
        // before the cast: 3.9 gives 3, -2.7 gives -2 and 1e12 gives 2147483647.
        const double d = value;
        if (std::isnan (d))
            return 0;
        if (d <= (double) lo)
            return lo;
        if (d >= (double) hi)
            return hi;
        return (int) d; // in range: truncates toward zero
    }
    if (value.isString())
    {
        // The leading integer, as String::getIntValue reads it, but clamped.
        auto p = value.toString().getCharPointer();
        p = p.findEndOfWhitespace();
        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }
        // Held at 2147483648, one above the largest int: long digit runs cannot overflow the
        // product, and "-2147483648" is still reached exactly. "12abc" gives 12, and text without
        // leading digits gives 0.
        long long magnitude = 0;
        while (p.isDigit())
        {
            magnitude = std::min (magnitude * 10 + (int) (p.getAndAdvance() - '0'), (long long) hi + 1);
        }
        const long long v = negative ? -magnitude : magnitude;
        return (int) std::clamp (v, (long long) lo, (long long) hi);
    }
    return 0;
}

// Only int and double values convert. Every other kind, int64, bool and numeric strings included,
// gives 0, unlike in toSaturatedInt.
float GatePresetReader::toNumber (const juce::var& value) noexcept
{
    if (value.isInt())
        return (float) (int) value;
    if (value.isDouble())
    {
        // The test is written as a negated <= because NaN fails every comparison and so lands in
        // the 0 branch too.
        const double d = value;
        // Out of single-precision range (or NaN): 0, and no out-of-range conversion.
        if (! (std::abs (d) <= (double) std::numeric_limits<float>::max()))
            return 0.0f;
        return (float) d;
    }
    return 0.0f;
}

// Shifts in each hex digit, skips all other characters and keeps the last six digits. "#33ccbf"
// gives 51, 204 and 191, thus 0.2, 0.8 and about 0.749; "#fff" is not widened but read as 000fff.
// rgb is always overwritten, with black when there is no hex digit.
void GatePresetReader::readColourText (const juce::String& text, float rgb[3]) noexcept
{
    std::uint32_t v = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit >= 0)
            v = ((v << 4) | (std::uint32_t) digit) & 0xffffffu;
    }
    rgb[0] = (float) ((v >> 16) & 0xffu) / 255.0f;
    rgb[1] = (float) ((v >> 8) & 0xffu) / 255.0f;
    rgb[2] = (float) (v & 0xffu) / 255.0f;
}

//==============================================================================
const char* GatePresetReader::validateAndBuildManifest (const juce::var& parsed, const juce::File& presetFile,
                                                        GatePresetManifest& m)
{
    if (parsed.getDynamicObject() == nullptr)
        return "(top level)";

    {
        // A missing key counts as -1 and fails like any other value but 1.
        const auto* v = find (parsed, "schemaVersion");
        if ((v != nullptr ? toSaturatedInt (*v) : -1) != 1)
            return "\"schemaVersion\"";
    }
    // Does not convert: a number under one of these keys rejects the file. An empty string is
    // accepted.
    const auto requiredText = [&] (const char* key, std::string& field) {
        const auto* v = find (parsed, key);
        if (v == nullptr || ! v->isString())
            return false;
        field = toStd (v->toString());
        return true;
    };
    if (! requiredText ("id", m.id))
        return "\"id\"";
    if (! requiredText ("name", m.name))
        return "\"name\"";
    if (! requiredText ("author", m.author))
        return "\"author\"";
    {
        const auto* v = find (parsed, "version");
        if (v == nullptr || ! v->isString() || ! isThreeDigitGroups (v->toString()))
            return "\"version\"";
        m.version = toStd (v->toString());
    }
    {
        const auto* v = find (parsed, "idleBehavior");
        if (v == nullptr || ! v->isString())
            return "\"idleBehavior\"";
        const auto t = v->toString();
        if (t == "dormant")
            m.idleBehavior = GateIdleBehavior::Dormant;
        else if (t == "ambient")
            m.idleBehavior = GateIdleBehavior::Ambient;
        else if (t == "frozen")
            m.idleBehavior = GateIdleBehavior::Frozen;
        else
            return "\"idleBehavior\"";
    }
    // From here to "showInGate", a missing key or one of the wrong type is passed over and the
    // manifest keeps its initial value.
    if (const auto* v = find (parsed, "tags"); v != nullptr && v->isArray())
        for (const auto& tag : *v->getArray())
            if (tag.isString())
                m.tags.push_back (toStd (tag.toString()));
    if (const auto* v = find (parsed, "accent"); v != nullptr && v->isString())
        m.accent = toStd (v->toString());
    if (const auto* v = find (parsed, "thumbnail"); v != nullptr && v->isString())
        acceptThumbnail (v->toString(), presetFile, m.thumbnail);
    if (const auto* v = find (parsed, "showInGate"); v != nullptr && v->isBool())
        m.showInGate = (bool) *v;

    // Looser than requiredText: a present value of any kind is turned into text, and the fallback
    // serves only a missing key.
    const auto convertedText = [&] (const char* key, const char* fallback) {
        const auto* v = find (parsed, key);
        return v != nullptr ? v->toString() : juce::String (fallback);
    };
    const auto number = [&] (const char* key, float fallback) {
        const auto* v = find (parsed, key);
        return v != nullptr ? toNumber (*v) : fallback;
    };
    {
        // With neither engine the file can still read as valid, given bindings; the preset scan
        // then leaves it out as "no engine".
        const auto engine = convertedText ("engine", "");
        m.isFlux = engine == "flux";
        m.isLines = engine == "lines";
    }

    if (m.isFlux)
    {
        // Without an accent this parses an empty text, so the ink becomes black.
        readColourText (juce::String::fromUTF8 (m.accent.c_str()), m.fluxInk);
        readColourIfString (find (parsed, "bg"), m.fluxBg);
        const auto flow = convertedText ("flow", "orbit");
        // An unknown flow name counts as orbit.
        m.flow = flow == "rise" ? 1 : flow == "convect" ? 2
                                                        : 0;
        const auto* symmetry = find (parsed, "symmetry");
        // Clamped after conversion: 20 becomes 12, and text without a number becomes 0.
        m.symmetry = std::clamp (symmetry != nullptr ? toSaturatedInt (*symmetry) : 0, 0, 12);
        m.rot = clamp01 (number ("rot", 0.0f));
        m.zoomBass = clamp01 (number ("zoomBass", 0.0f));
        m.hueDrift = clamp01 (number ("hueDrift", 0.0f));
        m.centerDrift = clamp01 (number ("centerDrift", 0.0f));
        m.turbulence = clamp01 (number ("turbulence", 0.0f));
        if (const auto* v = find (parsed, "palette"); v != nullptr && v->isArray())
        {
            const auto& entries = *v->getArray();
            // Entries past the fifth are ignored. An entry that is not an array of at least three
            // leaves its own slot as it was, so later colours keep their index. Channels are
            // divided by 255 but not clamped: [255, 51, 0] gives 1, 0.2 and 0.
            for (int i = 0; i < std::min (entries.size(), 5); ++i)
                if (const auto* rgb = entries.getReference (i).getArray(); rgb != nullptr && rgb->size() >= 3)
                    for (int c = 0; c < 3; ++c)
                        m.fluxPalette[i][c] = toNumber (rgb->getReference (c)) / 255.0f;
        }
    }
    else if (m.isLines)
    {
        readColourIfString (find (parsed, "bg"), m.lineBg);
        if (! readColourIfString (find (parsed, "ink"), m.lineInk))
            readColourText ("#F4F4F2", m.lineInk);
        // Records whether a tint was given at all, since lineTint holds white either way until one
        // is read.
        m.lineHasTint = readColourIfString (find (parsed, "tint"), m.lineTint);
        m.lineStyle = toStd (convertedText ("style", "ribbon"));
        const auto* count = find (parsed, "count");
        m.lineCount = std::clamp (count != nullptr ? toSaturatedInt (*count) : 18, 4, 40);
        // A missing width gives 1.15 and a missing trail 0.32, not the struct's initial 0.9 and
        // 0.2. A value of the wrong kind, such as "2" in quotes, reads as 0 and so ends at the
        // lower bound, 0.4 or 0.
        m.lineWidth = std::clamp (number ("lineWidth", 1.15f), 0.4f, 4.0f);
        m.lineTrail = clamp01 (number ("trail", 0.32f));
    }
    else
    {
        const auto* v = find (parsed, "bindings");
        auto* object = v != nullptr ? v->getDynamicObject() : nullptr;
        if (object == nullptr)
            return "\"bindings\"";
        for (const auto& property : object->getProperties())
        {
            // Entries that are not objects are dropped without a message; the file fails only if
            // no binding is left at the end.
            if (property.value.getDynamicObject() == nullptr)
                continue;
            const auto& b = property.value;
            GateBinding binding;
            const auto text = [&] (const char* key) { const auto* x = find (b, key); return x != nullptr ? toStd (x->toString()) : std::string(); };
            const auto num = [&] (const char* key, float fallback) { const auto* x = find (b, key); return x != nullptr ? toNumber (*x) : fallback; };
            binding.source = text ("source");
            binding.min = num ("min", 0.0f);
            binding.max = num ("max", 1.0f);
            binding.responseTauE_ms = num ("responseTauE_ms", 60.0f);
            binding.threshold = num ("threshold", 0.0f);
            binding.rule = text ("rule");
            if (binding.rule.empty())
                binding.rule = "smoothed";
            m.bindings.emplace_back (toStd (property.name.toString()), std::move (binding));
        }
        if (m.bindings.empty())
            return "\"bindings\"";
    }

    // Splits the values by kind. The string map matters further down, because activePaletteId
    // looks up "palette" in it.
    if (const auto* v = find (parsed, "defaults"); v != nullptr)
        if (auto* object = v->getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                const auto key = toStd (property.name.toString());
                if (property.value.isInt() || property.value.isDouble())
                    m.numberDefaults[key] = toNumber (property.value);
                else if (property.value.isString())
                    m.stringDefaults[key] = toStd (property.value.toString());
            }
    if (const auto* v = find (parsed, "colors"); v != nullptr)
        if (auto* object = v->getDynamicObject())
            for (const auto& property : object->getProperties())
                if (property.value.isString())
                    m.colors[toStd (property.name.toString())] = toStd (property.value.toString());
    if (const auto* v = find (parsed, "palettes"); v != nullptr)
        if (auto* object = v->getDynamicObject())
            for (const auto& property : object->getProperties())
                if (auto* paletteObject = property.value.getDynamicObject())
                {
                    std::map<std::string, std::string> palette;
                    for (const auto& role : paletteObject->getProperties())
                        if (role.value.isString())
                            palette[toStd (role.name.toString())] = toStd (role.value.toString());
                    // An empty palette is not stored, so applyPalette cannot replace the colours
                    // with an empty set.
                    if (! palette.empty())
                        m.palettes[toStd (property.name.toString())] = std::move (palette);
                }
    // Runs after "defaults" and writes to the same map, so a parameter's string default wins over
    // a plain one of the same name, "palette" included.
    if (const auto* v = find (parsed, "parameters"); v != nullptr)
        if (auto* object = v->getDynamicObject())
            for (const auto& property : object->getProperties())
                if (const auto* def = find (property.value, "default"); def != nullptr && def->isString())
                    m.stringDefaults[toStd (property.name.toString())] = toStd (def->toString());

    // Must follow the sections above, as it needs the finished palettes and string defaults.
    // Colours given directly win: with even one of them no palette is applied and no missing role
    // is filled in.
    if (m.colors.empty() && ! m.palettes.empty())
        m.applyPalette (m.activePaletteId());
    m.sourcePath = toStd (presetFile.getFullPathName());
    return nullptr;
}
} // namespace lumenoid
