#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumenoid::integration
{
/** Runs a program with a changed environment, its standard output and error going to files. */
struct ChildProcess
{
    ChildProcess (const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const juce::File& output)
    {
        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (env.count (entry.substr (0, entry.find ('='))) == 0)
                envText.push_back (entry);
        }
        for (const auto& [name, value] : env)
            envText.push_back (name + "=" + value);

        std::vector<char*> argv, envp;
        for (auto& a : const_cast<std::vector<std::string>&> (args))
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : envText)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        output.deleteFile();
        pid = fork();
        if (pid == 0)
        {
            const int fd = open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (fd, 1);
            dup2 (fd, 2);
            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }
    }

    /** Ends the program (SIGKILL) when it still runs. */
    ~ChildProcess()
    {
        if (pid > 0 && status < 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    /** Asks the program to end (SIGTERM) and waits up to timeoutMs; the status, or -1. */
    int terminate (int timeoutMs)
    {
        if (pid > 0 && poll() < 0)
            kill (pid, SIGTERM);
        return wait (timeoutMs);
    }

    /** The exit status, -1 while running; a signal gives 128 + its number. */
    int poll()
    {
        if (pid > 0 && status < 0)
        {
            int s = 0;
            if (waitpid (pid, &s, WNOHANG) == pid)
                status = WIFEXITED (s) ? WEXITSTATUS (s) : 128 + WTERMSIG (s);
        }
        return status;
    }

    /** Waits up to timeoutMs for the exit; the status, or -1. */
    int wait (int timeoutMs)
    {
        for (int waited = 0; poll() < 0 && waited < timeoutMs; waited += 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return poll();
    }

    pid_t pid = -1;
    int status = -1;
};

} // namespace lumenoid::integration
