/*
 * Draws each particle as a textured unit square at its rotated view position, then swaps the
 * buffers. A particle is coloured by its palette hue, or by its camera cell while camera colours
 * are on and a grid is set.
 */
#include "draw_frame.h"

#include <GL/gl.h>
#include <SDL.h>

#include "app/view_state.h"
#include "capture/cell_color.h"
#include "gl_platform.h"
#include "gl_setup.h"
#include "particles/particle_field.h"

// Indexed by particle index k, so when set it must hold a cell for each of the particleCount
// particles. While it is null, drawing falls back to palette colours.
CellColor** cellColorGrid = nullptr;

void drawParticles()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, spriteTexture);
    // Resetting the matrix each frame keeps the zoom from adding up across frames.
    glLoadIdentity();
    // The rotation is already in the view positions; only the zoom is left.
    glTranslatef(0.0f, 0.0f, viewState.zoomDepth);

    // Tested once per frame rather than once per particle. A missing grid quietly means palette
    // colours.
    const bool cameraColors = viewState.cameraColors && cellColorGrid;
    for (int k = 0; k < particleCount; ++k) {
        const Particle& p = particles[k];
        if (cameraColors) {
            const CellColor* cell = cellColorGrid[k];
            glColor4d(cell->red * perLevel, cell->green * perLevel, cell->blue * perLevel,
                      p.alpha);
        } else {
            glColor4d(p.red, p.green, p.blue, p.alpha);
        }

        const float left = static_cast<float>(p.viewX - 0.5);
        const float right = static_cast<float>(p.viewX + 0.5);
        const float bottom = static_cast<float>(p.viewY - 0.5);
        const float top = static_cast<float>(p.viewY + 0.5);
        const float z = static_cast<float>(p.viewZ);

        // The four corners in this order make two triangles covering the square. Each texture
        // corner matches its vertex corner, so the sprite is neither flipped nor mirrored.
        glBegin(GL_TRIANGLE_STRIP);
        spriteTexCoord(1, 1); glVertex3f(right, top, z);
        spriteTexCoord(0, 1); glVertex3f(left, top, z);
        spriteTexCoord(1, 0); glVertex3f(right, bottom, z);
        spriteTexCoord(0, 0); glVertex3f(left, bottom, z);
        glEnd();
    }
}

void drawFrame()
{
    drawParticles();
    // Swapping only after every particle is drawn shows the finished frame whole.
    SDL_GL_SwapBuffers();
}
