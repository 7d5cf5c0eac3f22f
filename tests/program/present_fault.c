/* Loaded into the program with LD_PRELOAD: from the Nth copy of the back buffer to the window on
 * (N in LV_FAIL_PRESENTS_FROM), the copy does nothing and GL reports GL_OUT_OF_MEMORY, as a driver
 * that can no longer show the picture would. Everything else goes to the real GL. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef unsigned int GLbitfield;

static int g_calls;
static int g_failed;

static int failFrom(void) {
    static int from = -1;
    if (from < 0) {
        const char* v = getenv("LV_FAIL_PRESENTS_FROM");
        from = v && *v ? atoi(v) : 0x7FFFFFFF;
    }
    return from;
}

void glBlitNamedFramebuffer(GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0, GLint srcY0, GLint srcX1,
                            GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask,
                            GLenum filter) {
    typedef void (*Blit)(GLuint, GLuint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
    static Blit real;
    if (++g_calls >= failFrom()) {
        g_failed = 1;
        return;
    }
    if (!real) real = (Blit)dlsym(RTLD_NEXT, "glBlitNamedFramebuffer");
    real(readFramebuffer, drawFramebuffer, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

GLenum glGetError(void) {
    typedef GLenum (*GetError)(void);
    static GetError real;
    if (g_failed) {
        g_failed = 0;
        return 0x0505; /* GL_OUT_OF_MEMORY */
    }
    if (!real) real = (GetError)dlsym(RTLD_NEXT, "glGetError");
    return real();
}
