/*
 * Builds a GL program from a vertex and a fragment source, which compileEmbedded() finds by file
 * name among the sources built into the binary. compile() wraps build() and prints the collected
 * log when it fails. The handle is stored only after a successful link and build() releases the
 * old one first, so after a failure it is zero and the earlier program is gone. These calls need a
 * current GL context.
 */
#include "platform/GlProgram.h"

#include "platform/linux/GlHeaders.h"

#include <LumenoidShaders.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace lumenoid
{
namespace
{
/** Inserts the defines on the line after `#version`, or at the top when there is none. */
std::string withDefines (const std::string& source, const std::string& defines)
{
    if (defines.empty())
        return source;
    // GLSL allows only comments and white space before `#version`, so the defines cannot simply go
    // in front.
    const auto versionAt = source.find ("#version");
    if (versionAt == std::string::npos)
        return defines + "\n" + source;
    const auto lineEnd = source.find ('\n', versionAt);
    // The version line ends the text without a line break, so one has to be added before the
    // defines.
    if (lineEnd == std::string::npos)
        return source + "\n" + defines + "\n";
    return source.substr (0, lineEnd + 1) + defines + "\n" + source.substr (lineEnd + 1);
}

/** Checks a compile or link status; on failure appends the info log, deletes the object and
    returns false. */
template <typename GetStatus, typename GetLog, typename Delete>
bool succeeded (GLuint object, GLenum statusName, GetStatus getStatus, GetLog getLog, Delete deleteObject, std::string& log)
{
    GLint ok = GL_FALSE;
    getStatus (object, statusName, &ok);
    if (ok == GL_TRUE)
        return true;
    // Zeroed, with one byte held back, so the text is terminated even if the driver writes
    // nothing; longer logs are cut.
    char message[2048] = {};
    getLog (object, (GLsizei) sizeof (message) - 1, nullptr, message);
    log += message;
    deleteObject (object);
    return false;
}

GLuint compileStage (GLenum stage, const std::string& text, std::string& log)
{
    const GLuint shader = glCreateShader (stage);
    const char* src = text.c_str();
    glShaderSource (shader, 1, &src, nullptr);
    glCompileShader (shader);
    // On failure succeeded() has already deleted the shader, so 0 leaves the caller nothing to
    // free.
    return succeeded (shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, log) ? shader : 0;
}
} // namespace

bool GlProgram::compile (const std::string& vertexSource, const std::string& fragmentSource, const std::string& defines)
{
    const bool ok = build (vertexSource, fragmentSource, defines);
    if (! ok)
        std::fprintf (stderr, "Lumenoid: a shader program did not compile; the window shows its background only.\n%s\n", log.c_str());
    return ok;
}

bool GlProgram::build (const std::string& vertexSource, const std::string& fragmentSource, const std::string& defines)
{
    release();
    log.clear();
    if (vertexSource.empty() || fragmentSource.empty())
    {
        log = "missing shader source";
        return false;
    }

    const GLuint vs = compileStage (GL_VERTEX_SHADER, withDefines (vertexSource, defines), log);
    // Compiled even when the vertex stage failed, so that the log holds the errors of both.
    const GLuint fs = compileStage (GL_FRAGMENT_SHADER, withDefines (fragmentSource, defines), log);
    if (vs == 0 || fs == 0)
    {
        if (vs != 0)
            glDeleteShader (vs);
        if (fs != 0)
            glDeleteShader (fs);
        return false;
    }

    const GLuint p = glCreateProgram();
    glAttachShader (p, vs);
    glAttachShader (p, fs);
    // Bindings take effect at the link, so they must come before it. Names that a program does not
    // use are ignored, which lets one list serve shaders with different inputs; names sharing a
    // location must not be active in the same program.
    glBindAttribLocation (p, 0, "inPos");
    glBindAttribLocation (p, 1, "inUv");
    glBindAttribLocation (p, 1, "inBands");
    glBindAttribLocation (p, 2, "inColour");
    glBindAttribLocation (p, 3, "inSecondTop");
    glBindAttribLocation (p, 1, "inEdge");   // the line strips' second attribute
    glBindAttribLocation (p, 2, "inStroke"); // and their third
    glLinkProgram (p);
    // Attached shaders are only flagged here and go away with the program, so this holds whether
    // or not the link succeeds.
    glDeleteShader (vs);
    glDeleteShader (fs);

    if (! succeeded (p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, log))
        return false;
    program = p;
    return true;
}

namespace
{
// Read at each compileEmbedded() call, so programs already built are unaffected. Relaxed order is
// enough because the flag guards no other data.
std::atomic<bool> embeddedCompilesFail { false };
}

void GlProgram::setEmbeddedCompilesFail (bool fail) noexcept { embeddedCompilesFail.store (fail, std::memory_order_relaxed); }

bool GlProgram::compileEmbedded (const char* vertexFile, const char* fragmentFile, const std::string& defines)
{
    // The `#error` goes in with the defines and fails the compile, so the failure takes the same
    // path through build() and the log as a real one.
    if (embeddedCompilesFail.load (std::memory_order_relaxed))
        return compile (embeddedSource (vertexFile), embeddedSource (fragmentFile), defines + "\n#error compiles made to fail\n");
    return compile (embeddedSource (vertexFile), embeddedSource (fragmentFile), defines);
}

void GlProgram::use() const { glUseProgram (program); }

int GlProgram::getUniformLocation (const char* name) const
{
    // GL silently ignores uniform writes to location -1, so callers may pass the result on
    // unchecked.
    return program != 0 ? glGetUniformLocation (program, name) : -1;
}

void GlProgram::release()
{
    if (program != 0)
        glDeleteProgram (program);
    program = 0;
}

std::string GlProgram::embeddedSource (const char* fileName)
{
    for (int i = 0; i < LumenoidShaders::namedResourceListSize; ++i)
    {
        // The two name lists run in parallel: the index of the file name also gives the resource
        // name. With no match the result is empty, which build() reports as a missing source.
        if (std::strcmp (LumenoidShaders::originalFilenames[i], fileName) == 0)
        {
            int size = 0;
            if (const char* data = LumenoidShaders::getNamedResource (LumenoidShaders::namedResourceList[i], size))
                return std::string (data, (size_t) size);
        }
    }
    return {};
}
} // namespace lumenoid
