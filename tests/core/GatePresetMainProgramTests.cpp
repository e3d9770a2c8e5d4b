// The Gate finds its presets beside the binary that holds its code. For the main program (the
// Standalone) the loader names argv[0] as typed, a bare name when the program was started through
// PATH; the lookup must still name the real file. This program plays the Standalone: it starts a
// copy of itself by bare name through PATH from another folder, and the copy reports the file it
// finds for its own code.
#include "layers/gate/logic/GatePresetManager.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumenoid
{
namespace
{
constexpr const char* kReportVariable = "LUMENOID_BINARY_REPORT";

/** Only its address is used: code of this program, as the Gate's lookup is in the Standalone. */
void mainProgramMarker() {}

juce::File runningExecutable()
{
    char path[4096] = {};
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? juce::File (juce::String::fromUTF8 (path, (int) n)) : juce::File();
}

TEST (GatePresetMainProgram, CodeOfTheMainProgramAndOfALibrary)
{
    EXPECT_TRUE (GatePresetManager::isInMainProgram (reinterpret_cast<const void*> (&mainProgramMarker)));
    // A shared library's code (not libc's: a sanitizer build puts its own strtol in the program).
    EXPECT_FALSE (GatePresetManager::isInMainProgram (reinterpret_cast<const void*> (&::fftwf_execute))) << "FFTW's code";
    EXPECT_EQ (GatePresetManager::binaryContaining (reinterpret_cast<const void*> (&mainProgramMarker)), runningExecutable());
}

/** Does its work only in the copy the next test starts (kReportVariable names the report file):
    writes the file found for this program's code. */
TEST (GatePresetMainProgram, CopyStartedByNameReportsItsBinary)
{
    const char* report = std::getenv (kReportVariable);
    if (report == nullptr)
        return;
    const auto found = GatePresetManager::binaryContaining (reinterpret_cast<const void*> (&mainProgramMarker));
    ASSERT_TRUE (juce::File (report).replaceWithText (found.getFullPathName()));
}

TEST (GatePresetMainProgram, StartedByNameThroughPathItFindsItsOwnFile)
{
    if (std::getenv (kReportVariable) != nullptr)
        return; // the copy itself
    const auto self = runningExecutable();
    ASSERT_TRUE (self.existsAsFile());

    const juce::TemporaryFile tempFolder;
    const auto elsewhere = tempFolder.getFile();
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto report = elsewhere.getChildFile ("report.txt");

    // The copy starts in a folder that is not its own, by bare name, found through PATH.
    const std::string name = self.getFileName().toStdString();
    const std::string filter = "--gtest_filter=GatePresetMainProgram.CopyStartedByNameReportsItsBinary";
    const std::string reportSetting = std::string (kReportVariable) + "=" + report.getFullPathName().toStdString();
    const std::string pathSetting = "PATH=" + self.getParentDirectory().getFullPathName().toStdString() + ":/usr/bin:/bin";
    std::vector<std::string> env { reportSetting, pathSetting };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "PATH=", 5) != 0 && std::strncmp (*e, kReportVariable, std::strlen (kReportVariable)) != 0)
            env.emplace_back (*e);
    std::vector<char*> envp, argv { const_cast<char*> (name.c_str()), const_cast<char*> (filter.c_str()), nullptr };
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, elsewhere.getFullPathName().toRawUTF8());
    // posix_spawnp looks the name up in this process's PATH: set it for the call.
    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", pathSetting.substr (5).c_str(), 1);
    pid_t pid = 0;
    const int spawned = posix_spawnp (&pid, name.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::setenv ("PATH", oldPath.c_str(), 1);
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawned, 0) << "starting " << name << " through PATH";
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the copy's own test failed";

    EXPECT_EQ (report.loadFileAsString(), self.getFullPathName()) << "started by name from " << elsewhere.getFullPathName();
    elsewhere.deleteRecursively();
}
} // namespace
} // namespace lumenoid
