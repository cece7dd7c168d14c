/*
 * Drives handleEvent and updateView with hand-built SDL 1.2 events and checks the global viewState
 * and particles. Button events set leftButtonDown and rightButtonDown. Motion with left down
 * subtracts yrel/6000 from X spin and xrel/6000 from Y spin. Motion with right down adds yrel ×
 * 0.01 to zoom velocity. updateView applies these velocities, then damps them. Return toggles
 * twinkling and Space toggles camera colours. The EventQueue tests push events through SDL's real
 * queue under the dummy driver, and death tests check that Escape, a close request and quitProgram
 * end the process.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "app/input.h"
#include "app/quit.h"
#include "app/view_state.h"
#include "test_files.h"
#include "test_support.h"

// Only the fields handleEvent is tested on are set; the zero-initialisation leaves the rest of the
// event at 0.
static SDL_Event keyDown(SDLKey sym, SDLMod mod = KMOD_NONE)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

static SDL_Event button(Uint8 type, Uint8 which)
{
    SDL_Event e = {};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    return e;
}

// SDL_BUTTON turns a button number into its bit in a motion mask: left is 1 and right is 4.
static const Uint8 leftHeld = SDL_BUTTON(SDL_BUTTON_LEFT);
static const Uint8 rightHeld = SDL_BUTTON(SDL_BUTTON_RIGHT);

// A motion event as SDL makes it: buttonMask holds the buttons held during the motion.
static SDL_Event motion(Sint16 xrel, Sint16 yrel, Uint8 buttonMask)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    e.motion.state = buttonMask;
    // The absolute position is fixed, and the tests vary only the relative motion.
    e.motion.x = 320;
    e.motion.y = 240;
    return e;
}

TEST(ViewState, StartsStillWithTwinklingAndPalette)
{
    EXPECT_EQ(startViewState.angleX, 0.0f);
    EXPECT_EQ(startViewState.angleY, 0.0f);
    EXPECT_EQ(startViewState.angularVelocityX, 0.0f);
    EXPECT_EQ(startViewState.angularVelocityY, 0.0f);
    EXPECT_EQ(startViewState.zoomDepth, -35.0f);
    EXPECT_EQ(startViewState.zoomVelocity, 0.0f);
    EXPECT_FALSE(startViewState.leftButtonDown);
    EXPECT_FALSE(startViewState.rightButtonDown);
    EXPECT_TRUE(startViewState.twinkleEnabled);
    EXPECT_FALSE(startViewState.cameraColors);
}

TEST(ViewControl, MotionWithoutButtonsChangesNothing)
{
    FreshField field;
    // Both mask bits are set, but no button-down event came first, so the mask alone must start
    // nothing.
    handleEvent(motion(50, -70, leftHeld | rightHeld));  // the mask never starts a drag
    EXPECT_EQ(viewState.angularVelocityX, 0.0f);
    EXPECT_EQ(viewState.angularVelocityY, 0.0f);
    EXPECT_EQ(viewState.zoomVelocity, 0.0f);
}

TEST(ViewControl, LeftDragSpinsInDoublePrecision)
{
    FreshField field;
    handleEvent(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    handleEvent(motion(-60, 60, leftHeld));
    // Worked example: yrel 60 gives X = 0 − 60/6000 = −0.01, and xrel −60 gives Y = +0.01. Each
    // expected value is a double result rounded to float once, so float arithmetic at each step
    // could fail EXPECT_EQ.
    EXPECT_EQ(viewState.angularVelocityX, static_cast<float>(0.0 - 60 * (1.0 / 6000)));
    EXPECT_EQ(viewState.angularVelocityY, static_cast<float>(0.0 + 60 * (1.0 / 6000)));
    EXPECT_FLOAT_EQ(viewState.angularVelocityX, -0.01f);
    EXPECT_FLOAT_EQ(viewState.angularVelocityY, 0.01f);
    EXPECT_EQ(viewState.zoomVelocity, 0.0f);

    // A second motion adds to the first; the sum is formed in double precision.
    float before = viewState.angularVelocityX;
    handleEvent(motion(0, 7, leftHeld));
    // before is widened to double, 7/6000 is subtracted, and only the sum is rounded back to
    // float.
    EXPECT_EQ(viewState.angularVelocityX, static_cast<float>(before - 7 * (1.0 / 6000)));
}

TEST(ViewControl, BothButtonsDriveAllThreeVelocities)
{
    FreshField field;
    handleEvent(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    handleEvent(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    handleEvent(motion(6, 10, leftHeld | rightHeld));
    // With both buttons held, one motion spins and zooms together: xrel 6 gives Y = −6/6000, yrel
    // 10 gives X = −10/6000, and zoom = 10 × 0.01 = 0.1.
    EXPECT_EQ(viewState.angularVelocityX, static_cast<float>(-10 * (1.0 / 6000)));
    EXPECT_EQ(viewState.angularVelocityY, static_cast<float>(-6 * (1.0 / 6000)));
    EXPECT_EQ(viewState.zoomVelocity, static_cast<float>(10 * 0.01));
}

TEST(ViewControl, ButtonsFollowDownAndUpOfLeftAndRightOnly)
{
    FreshField field;
    struct Step { Uint8 type; Uint8 which; bool left, right; };
    // Only left and right are tracked. Middle and wheel events change nothing, and a release with
    // no press before it leaves the flag false.
    const Step steps[] = {
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, false, false},    // never pressed: stays false
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, false, false},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, false, false},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, false, false},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, true, false},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, true, false},   // a second down changes nothing
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, true, true},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, true, true},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, false, true},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, false, false},
    };
    for (const Step& s : steps) {
        handleEvent(button(s.type, s.which));
        EXPECT_EQ(viewState.leftButtonDown, s.left) << int(s.type) << " " << int(s.which);
        EXPECT_EQ(viewState.rightButtonDown, s.right) << int(s.type) << " " << int(s.which);
    }
    EXPECT_EQ(viewState.angularVelocityX, 0.0f);
    EXPECT_EQ(viewState.zoomVelocity, 0.0f);
}

TEST(ViewControl, AMotionWithoutAHeldButtonEndsALostDrag)
{
    // A release crowded out of the queue: the next motion no longer lists the
    // button, so that drag ends and the motion moves nothing for it.
    struct Case { bool left, right; Uint8 mask; bool leftAfter, rightAfter; bool spins, zooms; };
    // Each row lists the flags before, the motion mask, the flags after, and whether spin or zoom
    // moved. A flag whose bit is missing from the mask is cleared before the motion acts, and a
    // mask bit never sets a flag.
    const Case cases[] = {
        {true, false, 0, false, false, false, false},
        {false, true, 0, false, false, false, false},
        {true, true, 0, false, false, false, false},
        {true, true, leftHeld, true, false, true, false},
        {true, true, rightHeld, false, true, false, true},
        {true, false, rightHeld, false, false, false, false},  // a mask never starts a drag
        {true, false, leftHeld, true, false, true, false},
    };
    for (const Case& c : cases) {
        FreshField field;
        // Setting the flags directly stands in for a press whose release never arrived.
        viewState.leftButtonDown = c.left;
        viewState.rightButtonDown = c.right;
        handleEvent(motion(30, 40, c.mask));
        SCOPED_TRACE(testing::Message() << c.left << c.right << " mask " << int(c.mask));
        EXPECT_EQ(viewState.leftButtonDown, c.leftAfter);
        EXPECT_EQ(viewState.rightButtonDown, c.rightAfter);
        EXPECT_EQ(viewState.angularVelocityX != 0.0f, c.spins);
        EXPECT_EQ(viewState.angularVelocityY != 0.0f, c.spins);
        EXPECT_EQ(viewState.zoomVelocity != 0.0f, c.zooms);
    }
}

TEST(ViewControl, RightDragDownwardZoomsTowardTheViewer)
{
    FreshField field;
    handleEvent(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    handleEvent(motion(0, 10, rightHeld));
    EXPECT_FLOAT_EQ(viewState.zoomVelocity, 0.1f);
    handleEvent(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));

    // 0.1, then 0.09, 0.081, ... approaching -34 from -35.
    const double steps[] = {0.1, 0.09, 0.081};
    double expected = -35.0;
    for (double step : steps) {
        updateView();
        expected += step;
        EXPECT_NEAR(viewState.zoomDepth, expected, 1e-5);
    }
    for (int i = 0; i < 500; ++i)
        updateView();
    EXPECT_NEAR(viewState.zoomDepth, -34.0f, 1e-4);
    // The allowance covers float rounding; the depth must still stay on the far side of −34.
    EXPECT_LT(viewState.zoomDepth, -34.0f + 1e-4f);
}

TEST(ViewControl, UpdateViewUsesVelocityBeforeDampingAndFloatFactors)
{
    FreshField field;
    viewState.angularVelocityX = 0.3f;
    viewState.angularVelocityY = -0.7f;
    viewState.zoomVelocity = 1.5f;
    updateView();
    // Each angle takes the velocity before it is damped, so after one pass the angle equals the
    // starting velocity.
    EXPECT_EQ(viewState.angleX, 0.3f);
    EXPECT_EQ(viewState.angleY, -0.7f);
    // The damping factors are float constants; the product is formed in double and rounded once.
    EXPECT_EQ(viewState.angularVelocityX, static_cast<float>(double(0.3f) * double(0.98f)));
    EXPECT_EQ(viewState.angularVelocityY, static_cast<float>(double(-0.7f) * double(0.98f)));
    EXPECT_EQ(viewState.zoomDepth, static_cast<float>(-35.0 + 1.5));
    EXPECT_EQ(viewState.zoomVelocity, static_cast<float>(1.5 * double(0.9f)));

    // After release the spin keeps turning the grid and falls by 2 % per pass,
    // never moving the angle by more than 50 times the velocity.
    for (int i = 0; i < 2000; ++i)
        updateView();
    // The angle gains v × (1 + 0.98 + 0.98² + …) = v / 0.02 = 50v, with the first pass counted in
    // that sum.
    EXPECT_NEAR(viewState.angleX, 0.3f * 50, 0.01);
    EXPECT_NEAR(viewState.angleY, -0.7f * 50, 0.01);
}

TEST(ViewControl, ReturnTwiceFreezesThenResumesTwinkling)
{
    FreshField field;
    // Setting every alpha to 0.25 makes the freeze visible: all alphas must become 1.0 while the
    // targets stay as they were.
    for (int k = 0; k < particleCount; ++k)
        particles[k].alpha = 0.25;
    const double target = particles[7].alphaTarget;

    handleEvent(keyDown(SDLK_RETURN));
    EXPECT_FALSE(viewState.twinkleEnabled);
    for (int k = 0; k < particleCount; ++k)
        ASSERT_EQ(particles[k].alpha, 1.0);
    EXPECT_EQ(particles[7].alphaTarget, target);

    particles[3].alpha = 0.5;
    handleEvent(keyDown(SDLK_RETURN, KMOD_LSHIFT));  // modifiers do not matter
    EXPECT_TRUE(viewState.twinkleEnabled);
    // Switching twinkling back on must not rewrite alpha, so the hand-set 0.5 survives.
    EXPECT_EQ(particles[3].alpha, 0.5);  // switching on changes nothing else
}

TEST(ViewControl, SpaceSwitchesColoursOtherKeysDoNothing)
{
    FreshField field;
    handleEvent(keyDown(SDLK_SPACE));
    EXPECT_TRUE(viewState.cameraColors);
    handleEvent(keyDown(SDLK_SPACE, KMOD_LCTRL));
    EXPECT_FALSE(viewState.cameraColors);

    // The keypad Enter key, other keys, a Return release and an empty active event must leave both
    // flags and the alphas as they were.
    const ViewState before = viewState;
    const SDLKey ignored[] = {SDLK_KP_ENTER, SDLK_a, SDLK_TAB, SDLK_F1, SDLK_UP};
    for (SDLKey key : ignored)
        handleEvent(keyDown(key));
    SDL_Event release = keyDown(SDLK_RETURN);
    release.type = release.key.type = SDL_KEYUP;
    handleEvent(release);
    SDL_Event active = {};
    active.type = SDL_ACTIVEEVENT;
    handleEvent(active);
    EXPECT_EQ(viewState.twinkleEnabled, before.twinkleEnabled);
    EXPECT_EQ(viewState.cameraColors, before.cameraColors);
    EXPECT_EQ(particles[0].alpha, 1.0);
}

// The real queue: events pushed into SDL under the dummy video driver.
class EventQueue : public ::testing::Test {
protected:
    // The dummy driver lets SDL_Init and a software video mode succeed without a display. The
    // drain removes any events that set-up queued, so each test sees only its own.
    void SetUp() override
    {
        setEnvironment("SDL_VIDEODRIVER", "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    // Calling SDL_Quit after each test lets the next SetUp start SDL afresh.
    void TearDown() override { SDL_Quit(); }
};

TEST_F(EventQueue, HandleEventsDrainsTheQueueInOrder)
{
    FreshField field;
    // The order matters: the first motion spins while left is down, and the second comes after the
    // release with an empty mask, so it must add nothing.
    SDL_Event events[] = {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), motion(0, 60, leftHeld),
                          button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), motion(0, 60, 0),
                          keyDown(SDLK_SPACE)};
    for (SDL_Event& e : events)
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    handleEvents();
    EXPECT_FLOAT_EQ(viewState.angularVelocityX, -0.01f);  // the second motion came after the release
    EXPECT_FALSE(viewState.leftButtonDown);
    EXPECT_TRUE(viewState.cameraColors);
    SDL_Event leftover;
    // An empty queue afterwards shows that one handleEvents call drained every pushed event.
    EXPECT_EQ(SDL_PollEvent(&leftover), 0);
}

TEST_F(EventQueue, ALeftDragWhoseReleaseOverflowedTheQueueEndsWithTheNextMove)
{
    FreshField field;
    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    ASSERT_EQ(SDL_PushEvent(&down), 0);
    SDL_Event drag = motion(1, 0, leftHeld);
    // Pushes past capacity fail, and their return values are ignored on purpose.
    for (int i = 0; i < 200; ++i)  // more than the queue holds
        SDL_PushEvent(&drag);
    SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    SDL_PushEvent(&up);  // may be dropped, as a real release would be
    handleEvents();
    // The spin is recorded after one updateView, so the comparison below shows that the plain move
    // added nothing to it.
    updateView();
    const float spinAfterDrag = viewState.angularVelocityY;

    SDL_Event plainMove = motion(50, 50, 0);
    ASSERT_EQ(SDL_PushEvent(&plainMove), 0);
    handleEvents();
    EXPECT_FALSE(viewState.leftButtonDown);
    EXPECT_EQ(viewState.angularVelocityY, spinAfterDrag);
    // X spin stays 0 because the drag motions had no vertical part and the plain move's yrel of 50
    // was not applied.
    EXPECT_EQ(viewState.angularVelocityX, 0.0f);
}

// Pushes Space, Escape, Space and handles the queue; only the first Space acts.
static void escapeBetweenTwoSpaces()
{
    FreshField field;
    SDL_Event events[] = {keyDown(SDLK_SPACE), keyDown(SDLK_ESCAPE), keyDown(SDLK_SPACE)};
    for (SDL_Event& e : events)
        SDL_PushEvent(&e);
    // The handler prints the colour flag at exit. "colours 1" shows that the first Space toggled
    // it and the second Space, which would toggle it back, never ran.
    std::atexit([] { std::fprintf(stderr, "colours %d", viewState.cameraColors ? 1 : 0); });
    handleEvents();
    std::exit(3);  // not reached
}

TEST_F(EventQueue, EscapeInTheMiddleOfTheQueueExitsZeroAtOnce)
{
    // EXPECT_EXIT runs the function in a child process, so the exit ends only the child. Status 0
    // rather than 3 shows that handleEvents ended the process on Escape without returning.
    EXPECT_EXIT(escapeBetweenTwoSpaces(), ::testing::ExitedWithCode(0), "colours 1");
}

TEST_F(EventQueue, WindowCloseRequestExitsZero)
{
    // A window-close request alone must end the process with status 0 before the std::exit(3)
    // after handleEvents is reached.
    EXPECT_EXIT(
        {
            SDL_Event quit = {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            handleEvents();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QuitProgram, EndsWithTheGivenStatusAndRunsExitHandlers)
{
    // The status passed in becomes the exit status, and the second check shows that atexit
    // handlers run as they do for std::exit.
    EXPECT_EXIT(quitProgram(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("handler ran", stderr); });
            quitProgram(0);
        },
        ::testing::ExitedWithCode(0), "handler ran");
}
