#pragma once

// Core GL entry points straight from libGL (glvnd exports every GL 4.x function and dispatches to
// the context current on the calling thread), so each frame thread can use its own context
// without a process-wide function table.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
