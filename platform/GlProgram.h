#pragma once

#include <string>

namespace lumenoid
{
/** A GL program compiled at run time from shader source text (the files in `shaders/`, embedded
    into the binary). One source file may hold several programs selected by a preprocessor define,
    which compile() inserts after the `#version` line. Every call needs the owning frame thread's
    context current. [frame thread] */
class GlProgram
{
public:
    GlProgram() = default;

    /** Leaks nothing only if release() ran on the frame thread before; the destructor itself makes
        no GL call (the context may be gone). */
    ~GlProgram() = default;

    /** Compiles and links; on failure the program stays invalid, getLog() tells why and the log
        is written to standard error (once per failed call). */
    bool compile (const std::string& vertexSource, const std::string& fragmentSource, const std::string& defines = {});

    /** Compiles the embedded `shaders/<vertexFile>` and `shaders/<fragmentFile>`; false when missing. */
    bool compileEmbedded (const char* vertexFile, const char* fragmentFile, const std::string& defines = {});

    /** True after a successful compile(). */
    bool isValid() const noexcept { return program != 0; }

    /** Makes the program current. */
    void use() const;

    /** The uniform's location, -1 when the program has none by that name. */
    int getUniformLocation (const char* name) const;

    /** Compiler and linker messages of the last compile(). */
    const std::string& getLog() const noexcept { return log; }

    /** Deletes the GL program. */
    void release();

    /** From now on every compileEmbedded() fails as a shader with an error in it would (true),
        or compiles again (false). Only the test build's controls reach it: it shows what a
        window does when its shaders do not compile on a user's GL. [any thread] */
    static void setEmbeddedCompilesFail (bool fail) noexcept;

    /** The embedded text of `shaders/<fileName>` (e.g. "aggregator.frag"), empty when there is none. */
    static std::string embeddedSource (const char* fileName);

private:
    bool build (const std::string& vertexSource, const std::string& fragmentSource, const std::string& defines);

    unsigned int program = 0;
    std::string log;

    GlProgram (const GlProgram&) = delete;
    GlProgram& operator= (const GlProgram&) = delete;
};
} // namespace lumenoid
