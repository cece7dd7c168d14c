// The browser's GL 1.1 on WebGL (see gl11.h). WebGL pays per call, not per
// pixel: a frame of 1,200 sprites goes out as one upload and one draw.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/quit.h"
#include "common/write_text.h"
#include "gl11.h"

// This file speaks WebGL itself: the names are WebGL's again here.
#undef glEnable
#undef glDisable
#undef glBlendFunc
#undef glBindTexture
#undef glTexImage2D
#undef glClear
#undef glViewport
#undef SDL_GL_SwapBuffers

namespace {

// Column-major, as GL keeps them.
struct Matrix {
    float m[16];
};

Matrix identity()
{
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// One vertex as the shader takes it: eye position (the projection is the
// shader's), texture coordinate, colour in bytes. A frame's vertices cross to
// the GPU every frame, and what that costs follows their size: 24 bytes here.
struct Vertex {
    float x, y, z;
    float s, t;
    GLubyte colour[4];
};

struct State {
    Matrix projection = identity();
    Matrix modelview = identity();
    Matrix* current = &modelview;
    bool projectionChanged = true;  // since the shader last had it
    GLubyte colour[4] = {255, 255, 255, 255};
    float texCoord[2] = {0.0f, 0.0f};

    GLenum primitive = 0;
    std::vector<Vertex> primitiveVertices;  // since glBegin
    std::vector<Vertex> batch;              // triangles waiting for the draw

    bool texturing = false;
    GLuint boundTexture = 0;
    std::vector<GLuint> texturesWithImage;

    GLuint program = 0, buffer = 0;
    size_t bufferVertices = 0;
    GLuint white = 0;  // one white texel: the colour alone, through the same shader
    GLint projectionUniform = -1;

    // Depth is kept only while the depth test is on: a clear of it waits
    // until the test is turned on (the programs draw without it, and a clear
    // of a depth buffer nothing reads is a full-screen pass for nothing).
    bool depthTest = false;
    bool depthClearOwed = false;
    GLfloat clearDepth = 1.0f, owedClearDepth = 1.0f;
};

// The browser restores a lost context only for a page that asks, by
// preventing the loss's default; what the page says of it is index.html's.
void watchContext()
{
    EM_ASM({
        Module.canvas.addEventListener('webglcontextlost', function(event) {
            event.preventDefault();
            Module.particlesContextRestored = false;
        });
        Module.canvas.addEventListener('webglcontextrestored', function() { Module.particlesContextRestored = true; });
    });
}

State& gl()
{
    static State state;
    static bool watching = false;
    if (!watching) {
        watching = true;
        watchContext();
    }
    return state;
}

// A browser whose WebGL cannot build the sprites' shader would show a black
// picture and nothing else: the page says why instead, and the program ends
// as on any failure to start.
[[noreturn]] void cannotDraw(const char* what, const std::string& log)
{
    writeText(stderr, std::string("Drawing failed: this browser's WebGL could not ") + what +
                          " the sprites' shader" + (log.empty() ? "" : " (" + log + ")") + ".\n");
    quitProgram(1);
}

// A lost context fails everything; the browser restores it, or says so itself.
bool contextLost()
{
    return emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context());
}

std::string infoLog(GLuint object, bool isProgram)
{
    char text[512] = "";
    if (isProgram)
        glGetProgramInfoLog(object, sizeof text, nullptr, text);
    else
        glGetShaderInfoLog(object, sizeof text, nullptr, text);
    std::string log = text;
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ' || log.back() == '\0'))
        log.pop_back();
    return log;
}

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled && !contextLost())
        cannotDraw("compile", infoLog(shader, false));
    return shader;
}

// GL 1.1's fixed pipeline as far as the programs use it: the texel times the
// colour (GL_MODULATE). With texturing off the texel is a white one, so that
// every fragment takes the one short path: choosing between the two in the
// shader (a mix by a uniform) cost software WebGL (SwiftShader) about a
// twentieth of the frame rate.
void createProgram(State& s)
{
    const char* vertexSource =
        "attribute vec3 position;\n"
        "attribute vec2 texCoord;\n"
        "attribute vec4 colour;\n"
        "varying vec2 vTexCoord;\n"
        "varying vec4 vColour;\n"
        "uniform mat4 projection;\n"
        "void main() { gl_Position = projection * vec4(position, 1.0); vTexCoord = texCoord; vColour = colour; }\n";
    const char* fragmentSource =
        "precision mediump float;\n"
        "uniform sampler2D sprite;\n"
        "varying vec2 vTexCoord;\n"
        "varying vec4 vColour;\n"
        "void main() { gl_FragColor = vColour * texture2D(sprite, vTexCoord); }\n";
    s.program = glCreateProgram();
    glAttachShader(s.program, compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(s.program, compile(GL_FRAGMENT_SHADER, fragmentSource));
    glBindAttribLocation(s.program, 0, "position");
    glBindAttribLocation(s.program, 1, "texCoord");
    glBindAttribLocation(s.program, 2, "colour");
    glLinkProgram(s.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    if (!linked && !contextLost())
        cannotDraw("link", infoLog(s.program, true));
    glUseProgram(s.program);
    glUniform1i(glGetUniformLocation(s.program, "sprite"), 0);
    s.projectionUniform = glGetUniformLocation(s.program, "projection");

    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, s)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, colour)));

    const GLubyte white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s.white);
    glBindTexture(GL_TEXTURE_2D, s.white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, s.boundTexture);
}

bool hasImage(const State& s, GLuint texture)
{
    for (GLuint t : s.texturesWithImage)
        if (t == texture)
            return true;
    return false;
}

// Everything collected so far, in one upload and one draw.
void flush()
{
    State& s = gl();
    if (s.batch.empty())
        return;
    if (!s.program)
        createProgram(s);
    const size_t bytes = s.batch.size() * sizeof(Vertex);
    if (s.batch.size() > s.bufferVertices) {
        s.bufferVertices = s.batch.size();
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), s.batch.data(), GL_DYNAMIC_DRAW);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), s.batch.data());
    }
    if (s.projectionChanged) {
        glUniformMatrix4fv(s.projectionUniform, 1, GL_FALSE, s.projection.m);
        s.projectionChanged = false;
    }
    // GL 1.1: a texture without an image leaves texturing in effect off.
    const bool plain = !s.texturing || !hasImage(s, s.boundTexture);
    if (plain)
        glBindTexture(GL_TEXTURE_2D, s.white);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.batch.size()));
    if (plain)
        glBindTexture(GL_TEXTURE_2D, s.boundTexture);
    s.batch.clear();
}

// The vertices waiting for the draw were made under the projection before a
// change to it: they are drawn first.
void beforeMatrixChange(State& s)
{
    if (s.current == &s.projection) {
        flush();
        s.projectionChanged = true;
    }
}

// GL clamps a colour to 0..1 and keeps it in the framebuffer's 8 bits.
GLubyte colourByte(double value)
{
    const double clamped = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    return static_cast<GLubyte>(clamped * 255.0 + 0.5);
}

}  // namespace

void gl11Begin(GLenum mode)
{
    State& s = gl();
    s.primitive = mode;
    s.primitiveVertices.clear();
}

// Strips become triangles, so that one draw takes every primitive.
void gl11End()
{
    State& s = gl();
    const std::vector<Vertex>& v = s.primitiveVertices;
    const size_t n = v.size();
    switch (s.primitive) {
    case GL_TRIANGLES:
        s.batch.insert(s.batch.end(), v.begin(), v.begin() + static_cast<long>(n - n % 3));
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 2; i < n; ++i) {
            // Every other triangle turned back, so all keep the strip's winding.
            const bool even = i % 2 == 0;
            s.batch.push_back(v[even ? i - 2 : i - 1]);
            s.batch.push_back(v[even ? i - 1 : i - 2]);
            s.batch.push_back(v[i]);
        }
        break;
    default:  // the programs draw nothing else
        break;
    }
    s.primitive = 0;
}

void gl11Color4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha)
{
    GLubyte* c = gl().colour;
    c[0] = colourByte(red);
    c[1] = colourByte(green);
    c[2] = colourByte(blue);
    c[3] = colourByte(alpha);
}

void gl11TexCoord2d(GLdouble s, GLdouble t)
{
    gl11TexCoord2f(static_cast<float>(s), static_cast<float>(t));
}

void gl11TexCoord2f(GLfloat s, GLfloat t)
{
    gl().texCoord[0] = s;
    gl().texCoord[1] = t;
}

void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    State& s = gl();
    // The modelview is affine here (identity and translations).
    const float* m = s.modelview.m;
    Vertex v;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    v.s = s.texCoord[0];
    v.t = s.texCoord[1];
    std::memcpy(v.colour, s.colour, sizeof s.colour);
    s.primitiveVertices.push_back(v);
}

void gl11MatrixMode(GLenum mode)
{
    State& s = gl();
    s.current = mode == GL_PROJECTION ? &s.projection : &s.modelview;
}

void gl11LoadIdentity()
{
    State& s = gl();
    beforeMatrixChange(s);
    *s.current = identity();
}

void gl11Translatef(GLfloat x, GLfloat y, GLfloat z)
{
    State& s = gl();
    Matrix t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    beforeMatrixChange(s);
    *s.current = multiply(*s.current, t);
}

void gl11Perspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    State& s = gl();
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    Matrix p{};
    p.m[0] = static_cast<float>(f / aspect);
    p.m[5] = static_cast<float>(f);
    p.m[10] = static_cast<float>((zFar + zNear) / (zNear - zFar));
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(2.0 * zFar * zNear / (zNear - zFar));
    beforeMatrixChange(s);
    *s.current = multiply(*s.current, p);
}

void gl11Enable(GLenum capability)
{
    State& s = gl();
    if (capability == GL_TEXTURE_2D) {
        if (!s.texturing)
            flush();
        s.texturing = true;
        return;
    }
    flush();
    glEnable(capability);
    if (capability == GL_DEPTH_TEST) {
        s.depthTest = true;
        if (s.depthClearOwed) {
            glClearDepthf(s.owedClearDepth);
            glClear(GL_DEPTH_BUFFER_BIT);
            glClearDepthf(s.clearDepth);
            s.depthClearOwed = false;
        }
    }
}

void gl11Disable(GLenum capability)
{
    State& s = gl();
    if (capability == GL_TEXTURE_2D) {
        if (s.texturing)
            flush();
        s.texturing = false;
        return;
    }
    flush();
    glDisable(capability);
    if (capability == GL_DEPTH_TEST)
        s.depthTest = false;
}

void gl11BlendFunc(GLenum source, GLenum destination)
{
    flush();
    glBlendFunc(source, destination);
}

void gl11BindTexture(GLenum target, GLuint texture)
{
    State& s = gl();
    if (texture == s.boundTexture)
        return;
    flush();
    s.boundTexture = texture;
    glBindTexture(target, texture);
}

void gl11TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                    GLint border, GLenum format, GLenum type, const void* pixels)
{
    State& s = gl();
    flush();
    // GL 1.1 names the format by its component count; WebGL wants the format.
    static const GLenum byCount[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    const GLenum internal = internalFormat >= 1 && internalFormat <= 4 ? byCount[internalFormat]
                                                                       : static_cast<GLenum>(internalFormat);
    glTexImage2D(target, level, static_cast<GLint>(internal), width, height, border, format, type, pixels);
    if (level == 0 && !hasImage(s, s.boundTexture))
        s.texturesWithImage.push_back(s.boundTexture);
}

void gl11Clear(GLbitfield mask)
{
    State& s = gl();
    flush();
    if (mask & GL_DEPTH_BUFFER_BIT) {
        s.depthClearOwed = !s.depthTest;
        s.owedClearDepth = s.clearDepth;
        if (s.depthClearOwed)
            mask &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT);
    }
    if (mask)
        glClear(mask);
}

void gl11ClearDepth(GLdouble depth)
{
    gl().clearDepth = static_cast<GLfloat>(depth);
    glClearDepthf(static_cast<GLfloat>(depth));
}

// WebGL shades smoothly and corrects perspective always; it has no hints of these kinds.
void gl11ShadeModel(GLenum) {}
void gl11Hint(GLenum, GLenum) {}

// On a display with more than one device pixel to a CSS pixel the canvas
// keeps its size on the page and its drawing buffer grows to the device's
// pixels, so that the picture is sharp; the viewport grows with it.
void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    flush();
    const SDL_Surface* surface = SDL_GetVideoSurface();
    const int surfaceWidth = surface ? surface->w : width, surfaceHeight = surface ? surface->h : height;
    const double scale = EM_ASM_DOUBLE({
        var canvas = Module.canvas;
        var ratio = Math.min(Math.max(window.devicePixelRatio || 1, 1), 4);
        var w = Math.round($0 * ratio);
        var h = Math.round($1 * ratio);
        if (canvas.width != w || canvas.height != h) {
            canvas.width = w;
            canvas.height = h;
        }
        return w / $0;
    }, surfaceWidth, surfaceHeight);
    glViewport(static_cast<GLint>(x * scale), static_cast<GLint>(y * scale), static_cast<GLsizei>(width * scale),
               static_cast<GLsizei>(height * scale));
}

void gl11SwapBuffers()
{
    flush();
    SDL_GL_SwapBuffers();
}

bool gl11ContextRestored()
{
    if (!EM_ASM_INT({
            var restored = Module.particlesContextRestored;
            Module.particlesContextRestored = false;
            return restored ? 1 : 0;
        }))
        return false;
    // Every name the lost context gave is gone with it.
    State& s = gl();
    s.program = s.buffer = s.white = 0;
    s.bufferVertices = 0;
    s.boundTexture = 0;
    s.texturesWithImage.clear();
    s.batch.clear();
    s.projectionChanged = true;
    s.depthTest = s.depthClearOwed = false;
    return true;
}
