#pragma once

// The browser's GL 1.1: the few GL 1.1 and GLU calls the drawing code makes,
// on WebGL. Immediate-mode vertices are transformed as they come and collect
// in one buffer, which goes to WebGL in one upload and one draw when the
// texture or the blending changes, before a clear, or at the buffer swap.
// Included by render/gl_platform.h only, after <GL/gl.h>, <GL/glu.h> and
// <SDL.h>: the names below then reach this layer, not WebGL.
//
// What it does: glBegin/glEnd with triangles and triangle strips (the
// programs draw strips), glColor4d, glTexCoord2d/2f, glVertex3f; the
// projection and modelview matrices (glMatrixMode, glLoadIdentity,
// glTranslatef, gluPerspective); GL_TEXTURE_2D on and off with GL_MODULATE;
// internal format 3 as GL_RGB; a texture without an image draws untextured,
// as GL 1.1 says. What it does not: lighting, display lists, matrix stacks,
// any call the programs do not make (they stay WebGL's own or do not link).

#include <GL/gl.h>

void gl11Begin(GLenum mode);
void gl11End();
void gl11Color4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha);
void gl11TexCoord2d(GLdouble s, GLdouble t);
void gl11TexCoord2f(GLfloat s, GLfloat t);
void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl11MatrixMode(GLenum mode);
void gl11LoadIdentity();
void gl11Translatef(GLfloat x, GLfloat y, GLfloat z);
void gl11Perspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void gl11Enable(GLenum capability);
void gl11Disable(GLenum capability);
void gl11BlendFunc(GLenum source, GLenum destination);
void gl11BindTexture(GLenum target, GLuint texture);
void gl11TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                    GLint border, GLenum format, GLenum type, const void* pixels);
void gl11Clear(GLbitfield mask);
void gl11ClearDepth(GLdouble depth);
void gl11ShadeModel(GLenum mode);
void gl11Hint(GLenum target, GLenum mode);
void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void gl11SwapBuffers();

// True once after the browser gave back the WebGL context it took away (a
// phone's GPU reset, memory pressure): the layer's own program, buffer and
// textures are then made again as they are next needed; what the programs
// made (the sprite, the state, the projection) is theirs to make again.
bool gl11ContextRestored();

#define glBegin gl11Begin
#define glEnd gl11End
#define glColor4d gl11Color4d
#define glTexCoord2d gl11TexCoord2d
#define glTexCoord2f gl11TexCoord2f
#define glVertex3f gl11Vertex3f
#define glMatrixMode gl11MatrixMode
#define glLoadIdentity gl11LoadIdentity
#define glTranslatef gl11Translatef
#define gluPerspective gl11Perspective
#define glEnable gl11Enable
#define glDisable gl11Disable
#define glBlendFunc gl11BlendFunc
#define glBindTexture gl11BindTexture
#define glTexImage2D gl11TexImage2D
#define glClear gl11Clear
#define glClearDepth gl11ClearDepth
#define glShadeModel gl11ShadeModel
#define glHint gl11Hint
#define glViewport gl11Viewport
#define SDL_GL_SwapBuffers gl11SwapBuffers
