// The Gate's preset catalogue on temporary bundles: which folders are listed, in which order,
// the built-in fallback, one message per skipped folder, and hostile files scanned in a child
// process under a time limit so that a crash or a hang fails the test instead of the run.
#include "layers/gate/logic/GatePresetManager.h"
#include "layers/gate/logic/GatePresetReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumenoid
{
namespace
{
// engineKeys is pasted as it stands before the closing brace, so it must be empty or begin with a
// comma, and neither argument is escaped. A key repeated there overrides the fixed one, because
// the reader keeps the last of two equal keys: adding ,"version":"1.2" makes a file that is
// refused for its version although 1.0.0 stands earlier in it.
std::string preset (const std::string& id, const std::string& engineKeys)
{
    return R"({"schemaVersion":1,"id":")" + id + R"(","name":"N","author":"A","version":"1.0.0","idleBehavior":"ambient")" + engineKeys + "}";
}
std::string fluxPreset (const std::string& id) { return preset (id, R"(,"engine":"flux")"); }
std::string linesPreset (const std::string& id, const std::string& style) { return preset (id, R"(,"engine":"lines","style":")" + style + "\""); }

/** A file name in the temporary directory that no other test process picks: ctest runs each
    test in its own process, many at once, and a name that is merely unused now can be taken by
    another process before this one creates it. */
juce::File uniqueTempFile (const juce::String& prefix, const juce::String& suffix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + juce::String (::getpid()) + "-" + juce::Uuid().toString() + suffix);
}

/** A bundle folder in the temporary directory, removed at the end of the test. */
class TempBundle
{
public:
    // Keep the object as a plain local of the test: a copy would share the folder and delete it as
    // soon as the copy went out of scope.
    TempBundle()
        : root (uniqueTempFile ("lumenoid-presets-", ".vst3"))
    {
        // The path comes from the manager, so the test files stand where its own rule puts them.
        // createDirectory also makes the missing parents, root included.
        presets = GatePresetManager::presetsFolderIn (root);
        presets.createDirectory();
    }
    // Symbolic links are removed, not followed, so a link to /dev/zero goes away without its
    // target being touched.
    ~TempBundle() { root.deleteRecursively(); }

    juce::File folder (const std::string& name) const
    {
        // The name may hold a slash: "group/inner" gives a nested folder. Asking again for a
        // folder that exists just gives its path, so add can be called after folder.
        const auto f = presets.getChildFile (juce::String::fromUTF8 (name.c_str()));
        f.createDirectory();
        return f;
    }
    void add (const std::string& folderName, const std::string& fileName, const std::string& text) const
    {
        // The bytes are written without any text conversion, since some tests depend on an exact
        // file size or on broken UTF-8.
        folder (folderName).getChildFile (fileName).replaceWithData (text.data(), text.size());
    }
    void add (const std::string& id, const std::string& text) const { add (id, id + ".params.json", text); }

    juce::File root, presets;
};

/** The folder name without its extension, as the catalogue takes it. */
std::string baseNameOf (const std::string& folder)
{
    // The cut is at the last dot: "aurora.new" gives "aurora" and "a.b.c" gives "a.b". When the
    // last dot is the first character, as in ".x", the name is kept whole.
    const auto dot = folder.rfind ('.');
    return dot == std::string::npos || dot == 0 ? folder : folder.substr (0, dot);
}

std::string ids (const GatePresetManager& m)
{
    std::string out;
    for (const auto& p : m.presets)
        out += (out.empty() ? "" : ",") + p.id;
    return out;
}

// The manager belongs to the caller, so a test can read the skip messages of this same scan
// afterwards.
std::string scanIds (const TempBundle& b, GatePresetManager& m)
{
    m.scanPresetsFolder (b.presets, false);
    return ids (m);
}

//==============================================================================
TEST (GatePresetCatalogue, BundleFolderOfEachFormat)
{
    // The nearest .vst3 or .lv2 folder above the binary is the bundle, however deep the binary
    // lies in it. With two of them on the path, the inner one wins: /a.lv2/b.vst3/c gives
    // /a.lv2/b.vst3.
    EXPECT_EQ (GatePresetManager::bundleFolderFor (juce::File ("/p/Lumenoid.vst3/Contents/x86_64-linux/Lumenoid.so")).getFullPathName(), "/p/Lumenoid.vst3");
    EXPECT_EQ (GatePresetManager::bundleFolderFor (juce::File ("/p/Lumenoid.lv2/Lumenoid.so")).getFullPathName(), "/p/Lumenoid.lv2");
    // No folder on this path has a bundle extension, so the binary's own folder takes the bundle's
    // place.
    EXPECT_EQ (GatePresetManager::bundleFolderFor (juce::File ("/opt/lumenoid/Lumenoid")).getFullPathName(), "/opt/lumenoid");
    EXPECT_EQ (GatePresetManager::bundleFolderFor (juce::File ("/a.lv2/b.vst3/c/Lumenoid.so")).getFullPathName(), "/a.lv2/b.vst3");
    EXPECT_EQ (GatePresetManager::presetsFolderIn (juce::File ("/p/Lumenoid.lv2")).getFullPathName(), "/p/Lumenoid.lv2/Contents/Resources/presets");
}

TEST (GatePresetCatalogue, WithoutPresetsFolderListsTheBuiltIns)
{
    GatePresetManager m;
    m.scanPresetsFolder (juce::File ("/nonexistent/Contents/Resources/presets"), false);
    EXPECT_EQ (ids (m), "flux,tide,ember,prism");
    EXPECT_EQ (m.presets[0].name, "FLUX");
    EXPECT_EQ (m.presets[3].accent, "#d24dff");
    // One expectation covers both flags: a built-in entry is neither a flux nor a lines preset.
    EXPECT_FALSE (m.presets[0].isFlux || m.presets[0].isLines);
    // A missing presets folder is not a skipped preset folder, so it leaves no message.
    EXPECT_TRUE (m.getSkipMessages().empty());
}

// One row of the listing table. The rows fix the order: "flux" and "tide" come before the unknown
// flux id "zeta", and flux presets before lines presets. Among lines presets a known style decides
// first, so z with "ribbon" precedes a with "triad". Unknown styles come last and are ordered by
// id: a with "y" stands before b with "x".
struct ListCase
{
    const char* name;
    // The row's order is only the order of creation; FluxOrderThenLines creates zeta first and
    // expects it third.
    std::vector<std::pair<std::string, std::string>> folders; // folder name, preset text
    std::string listed;
    std::vector<std::string> reasons; // of the skipped folders, sorted
    friend void PrintTo (const ListCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const ListCase listCases[] = {
    { "OnlyHiddenGivesBuiltIns",   { { "a", preset ("a", R"(,"engine":"flux","showInGate":false)") } }, "flux,tide,ember,prism", { "hidden" } },
    { "OnlyEngineLessGivesBuiltIns", { { "a", preset ("a", R"(,"bindings":{"x":{}})") } }, "flux,tide,ember,prism", { "no engine" } },
    { "OneLinesPresetAlone",       { { "a", linesPreset ("a", "ribbon") } }, "a", {} },
    { "IdComparedByteForByte",     { { "aurora", fluxPreset ("Aurora") } }, "flux,tide,ember,prism", { "id mismatch" } },
    { "FolderExtensionDropped",    { { "aurora.new", fluxPreset ("aurora") } }, "aurora", {} },
    { "FluxOrderThenLines",        { { "zeta", fluxPreset ("zeta") }, { "a", linesPreset ("a", "ribbon") }, { "tide", fluxPreset ("tide") }, { "flux", fluxPreset ("flux") } },
                                   "flux,tide,zeta,a", {} },
    { "StyleBeforeId",             { { "a", linesPreset ("a", "triad") }, { "z", linesPreset ("z", "ribbon") } }, "z,a", {} },
    { "UnknownStylesById",         { { "b", linesPreset ("b", "x") }, { "a", linesPreset ("a", "y") }, { "c", linesPreset ("c", "burst") } }, "c,a,b", {} },
    { "InvalidFileNamesItsKey",    { { "a", preset ("a", R"(,"engine":"flux","version":"1.2")") }, { "b", fluxPreset ("b") } }, "b", { "key \"version\"" } },
};
// clang-format on

class GatePresetListCases : public ::testing::TestWithParam<ListCase>
{
};

// The preset file is named after the folder without its extension, so the folder aurora.new gets
// aurora.params.json and is listed as aurora.
TEST_P (GatePresetListCases, ListsInOrder)
{
    const auto& c = GetParam();
    TempBundle b;
    for (const auto& [folder, text] : c.folders)
        b.add (folder, baseNameOf (folder) + ".params.json", text);
    GatePresetManager m;
    EXPECT_EQ (scanIds (b, m), c.listed);
    std::vector<std::string> reasons;
    // The reason is the text after the last ": ", because an earlier one ends up in front of the
    // folder name or inside it. A new reason that itself holds ": " would be cut short here.
    for (const auto& message : m.getSkipMessages())
        reasons.push_back (message.substr (message.rfind (": ") + 2));
    // Sorting both sides leaves the order of the messages out of the comparison.
    std::sort (reasons.begin(), reasons.end());
    EXPECT_EQ (reasons, c.reasons);
}
INSTANTIATE_TEST_SUITE_P (Table, GatePresetListCases, ::testing::ValuesIn (listCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Only the direct subfolders of presets are candidates. The loose file and group/inner are
// therefore passed over without a message, while x.params.json, a folder despite its name, is
// reported like any other folder that lacks its file.
TEST (GatePresetCatalogue, StrayFilesAndDeeperFoldersAreNotPresets)
{
    TempBundle b;
    b.presets.getChildFile ("loose.params.json").replaceWithText (fluxPreset ("loose"));
    b.folder ("group");
    b.add ("group/inner", "inner.params.json", fluxPreset ("inner"));
    b.folder ("x.params.json");
    GatePresetManager m;
    EXPECT_EQ (scanIds (b, m), "flux,tide,ember,prism");
    EXPECT_EQ (m.getSkipMessages().size(), 2u); // group and x.params.json hold no preset file
    for (const auto& message : m.getSkipMessages())
        EXPECT_NE (message.find ("no preset file"), std::string::npos) << message;
}

TEST (GatePresetCatalogue, SizeLimitIsInclusive)
{
    TempBundle b;
    auto exact = fluxPreset ("exact");
    // Blanks after the closing brace keep the text valid JSON, so size alone decides. The
    // subtraction is unsigned: the limit must not be below the length of the bare preset, or the
    // count would wrap to a huge value.
    exact += std::string (GatePresetReader::kMaxFileBytes - exact.size(), ' ');
    b.add ("exact", exact);
    // This text still has the id "exact", which does not match the folder either. The expected
    // reason "too large" shows that the size is judged before the id.
    b.add ("over", exact + " ");
    GatePresetManager m;
    EXPECT_EQ (scanIds (b, m), "exact");
    ASSERT_EQ (m.getSkipMessages().size(), 1u);
    EXPECT_EQ (m.getSkipMessages()[0], "Lumenoid: skipped preset folder \"over\": too large");
}

TEST (GatePresetCatalogue, MessageEscapesAndCutsTheFolderName)
{
    // Each unprintable byte becomes a backslash, an x and two lowercase hex digits. The expected
    // text reads as \x0a followed by the letter b.
    EXPECT_EQ (GatePresetManager::skipMessage ("a\nb\xff", "too deep"), "Lumenoid: skipped preset folder \"a\\x0ab\\xff\": too deep");
    // The limit of 80 counts written characters, not input bytes, and the dots stand outside the
    // quotes. In the last case 78 letters and one control byte are 79 bytes, but the escape takes
    // four characters, which makes 82; it is dropped whole and 78 letters remain.
    const auto message = GatePresetManager::skipMessage (std::string (100, 'n'), "hidden");
    EXPECT_EQ (message, "Lumenoid: skipped preset folder \"" + std::string (80, 'n') + "\"...: hidden");
    // An escape is never split by the cut.
    EXPECT_EQ (GatePresetManager::skipMessage (std::string (78, 'n') + "\x01", "x"),
               "Lumenoid: skipped preset folder \"" + std::string (78, 'n') + "\"...: x");
}

TEST (GatePresetCatalogue, MessagesNeverQuoteTheFile)
{
    TempBundle b;
    // The two files fail in different ways, this one as cut-off JSON and the next by its id, since
    // either path could carry file text into a message.
    b.add ("a", R"({"schemaVersion":1,"id":"SECRET-CONTENT",)");
    b.add ("b", preset ("SECRET-ID", R"(,"engine":"flux")"));
    GatePresetManager m;
    scanIds (b, m);
    // Without this count the loop below would also pass on an empty list.
    ASSERT_EQ (m.getSkipMessages().size(), 2u);
    for (const auto& message : m.getSkipMessages())
        EXPECT_EQ (message.find ("SECRET"), std::string::npos) << message;
}

TEST (GatePresetCatalogue, WritesTheMessagesToStandardErrorOncePerScan)
{
    TempBundle b;
    b.add ("a", fluxPreset ("b"));
    // An array at the top level is refused, whereas "d" below is valid and must add no line.
    b.add ("c", "[]");
    b.add ("d", fluxPreset ("d"));

    const auto captured = uniqueTempFile ("lumenoid-stderr-", ".txt");
    // Text still buffered from earlier output has to leave before descriptor 2 is redirected, or
    // it would land in the captured file.
    std::fflush (stderr);
    const int saved = ::dup (2);
    const int fd = ::open (captured.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the redirection, so that a failed open ends the test with standard error
    // still in place.
    ASSERT_GE (fd, 0);
    ::dup2 (fd, 2);
    // Keep assertions out of the part up to the second dup2: an early return would leave standard
    // error redirected for the rest of the process.
    GatePresetManager m;
    m.scanPresetsFolder (b.presets);
    m.scanPresetsFolder (b.presets);
    // Flushed while descriptor 2 still points at the file, so that no buffered message escapes to
    // the restored stream.
    std::fflush (stderr);
    ::dup2 (saved, 2);
    ::close (saved);
    ::close (fd);

    std::string expected;
    for (const auto& message : m.getSkipMessages())
        expected += message + "\n";
    // Two messages after two scans show that a scan replaces the earlier messages; added up they
    // would be four. The file, in contrast, must hold the pair twice.
    ASSERT_EQ (m.getSkipMessages().size(), 2u);
    EXPECT_EQ (captured.loadFileAsString().toStdString(), expected + expected);
    captured.deleteFile();
}

//==============================================================================
/** Runs the scan in a child process; returns the listed ids and messages, or a failure text when
    the child crashed, failed or outlived the time limit (it is then killed). */
std::string scanInChild (const juce::File& presets, std::chrono::seconds limit, const std::function<void()>& alongside)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    // The child leaves through _exit on each path. Returning would run the destructors of the test
    // and delete the bundle under the parent, and would carry on with the test run in a second
    // process.
    if (child == 0)
    {
        ::close (fds[0]);
        std::thread side (alongside);
        GatePresetManager m;
        m.scanPresetsFolder (presets, false);
        std::string out = ids (m) + "\n";
        for (const auto& message : m.getSkipMessages())
            out += message + "\n";
        // Joined before the child reports, so the side work is over by the time the parent sees
        // the end of the output.
        side.join();
        // A pipe may take only part of the data in one call, so the rest is sent in further
        // rounds.
        for (std::size_t sent = 0; sent < out.size();)
        {
            const auto n = ::write (fds[1], out.data() + sent, out.size() - sent);
            if (n <= 0)
                ::_exit (3);
            sent += (std::size_t) n;
        }
        ::_exit (0);
    }
    ::close (fds[1]);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        // The remaining time is worked out anew in each round, so a child that writes little by
        // little cannot stretch the limit: after 12 of 30 seconds, poll waits at most 18000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd p { fds[0], POLLIN, 0 };
        if (left <= 0 || ::poll (&p, 1, (int) left) <= 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            ::close (fds[0]);
            return "timed out";
        }
        char buffer[4096];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        // Zero means that every write end is closed. The parent closed its own copy above, since
        // otherwise this read would wait on after the child had gone.
        if (n <= 0)
            break;
        got.append (buffer, (std::size_t) n);
    }
    ::close (fds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    // A crash by signal fails the first test and a non-zero exit the second. The number shown is
    // the raw wait status: on Linux, exit code 3 appears as 768.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return "child failed, status " + std::to_string (status);
    return got;
}

TEST (GatePresetCatalogue, HostileFilesAreRefusedOneMessageEach)
{
    TempBundle b;
    // Valid presets stand among the hostile ones to show that a refusal does not end the scan. Of
    // the two lines presets, "exact" comes first because ribbon precedes contour.
    b.add ("flux", fluxPreset ("flux"));
    b.add ("zeta", fluxPreset ("zeta"));
    b.add ("lines", linesPreset ("lines", "contour"));
    auto exact = linesPreset ("exact", "ribbon");
    exact += std::string (GatePresetReader::kMaxFileBytes - exact.size(), '\n');
    b.add ("exact", exact);

    // Reading this link as a file would never reach an end.
    ASSERT_EQ (::symlink ("/dev/zero", b.folder ("zero").getChildFile ("zero.params.json").getFullPathName().toRawUTF8()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does.
    ASSERT_EQ (::mkfifo (b.folder ("fifo").getChildFile ("fifo.params.json").getFullPathName().toRawUTF8(), 0600), 0);
    // With the outer object this nests 100001 levels, enough to threaten the stack of a recursive
    // parser.
    b.add ("deep", "{\"a\":" + std::string (100000, '['));
    b.add ("big", fluxPreset ("big") + std::string (GatePresetReader::kMaxFileBytes + 1 - fluxPreset ("big").size(), ' '));
    // The two bytes begin a three-byte UTF-8 character, and the closing quote stands where its
    // last byte belongs.
    b.add ("utf", preset ("utf", ",\"engine\":\"flux\",\"accent\":\"\xe2\x82\""));
    b.add ("grow", R"({"schemaVersion":1,"pad":")"); // an unterminated text that keeps growing

    // Appends to "grow" while the child scans, up to 4 MB, so its size changes under the reader.
    const auto growing = b.presets.getChildFile ("grow/grow.params.json").getFullPathName().toStdString();
    // The path is captured by value for use on another thread. A failed open or write just ends
    // the work quietly, because an expectation failing in the child would not reach the parent's
    // test result. 64 chunks of 65536 bytes make the 4 MB.
    const auto grow = [growing] {
        const int fd = ::open (growing.c_str(), O_WRONLY | O_APPEND);
        const std::string chunk (65536, 'x');
        for (int i = 0; fd >= 0 && i < 64; ++i)
            if (::write (fd, chunk.data(), chunk.size()) < 0)
                break;
        if (fd >= 0)
            ::close (fd);
    };

    const auto out = scanInChild (b.presets, std::chrono::seconds (30), grow);
    juce::StringArray lines;
    lines.addLines (juce::String (out));
    lines.removeEmptyStrings();
    // Printing the output matters here: when the child fails, it holds the failure text instead of
    // a list.
    ASSERT_GE (lines.size(), 1) << out;
    EXPECT_EQ (lines[0], "flux,zeta,exact,lines") << out;
    lines.remove (0);
    lines.sort (false);
    const char* expected[] = {
        "Lumenoid: skipped preset folder \"big\": too large",
        "Lumenoid: skipped preset folder \"deep\": too deep",
        "Lumenoid: skipped preset folder \"fifo\": not a regular file",
        "Lumenoid: skipped preset folder \"utf\": not UTF-8",
        "Lumenoid: skipped preset folder \"zero\": not a regular file",
    };
    // "grow" is refused whichever moment the reader meets it: too large, or cut off mid-text.
    ASSERT_EQ (lines.size(), 6) << out;
    // k moves only on the five fixed messages; the line about "grow" is passed over, so the rest
    // stay aligned with the sorted list.
    int k = 0;
    for (const auto& line : lines)
    {
        if (line.startsWith ("Lumenoid: skipped preset folder \"grow\": "))
        {
            EXPECT_TRUE (line.endsWith ("too large") || line.endsWith ("not JSON")) << line;
            continue;
        }
        // If "grow" were missing and another message took its place, k would otherwise run past
        // the array.
        ASSERT_LT (k, 5);
        EXPECT_EQ (line, expected[k++]);
    }
}
} // namespace
} // namespace lumenoid
