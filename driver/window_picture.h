// window_picture.h -- the live window's size (a mode, any size, or the desktop's) and the
// show's 4:3 picture in it: drawn at its own size off screen and shown between black bars
// wherever the window has another shape.
#pragma once

#include <string>

#include "driver/picture.h"
#include "driver/timeline.h"
#include "driver/window.h"

// Window sizes a person may ask for; the largest is the desktop's.
constexpr int kMinWindowWidth = 320, kMinWindowHeight = 240;

// The desktop's size in pixels (first display); false when the video system has none.
bool DesktopSize(int &width, int &height);
// The window for the options: full screen and the desktop choice take the desktop's size
// (full screen never changes the display mode), a size of its own (width, height > 0)
// replaces the option word's. False, with one line in error, for a size outside 320x240 to
// the desktop's (the four sizes the show was made for are always taken).
bool ChooseWindowSize(const DecodedOptions &opt, int width, int height, DisplaySettings &d,
                      std::string &error);
// The picture in a window of that size. A window of one of the four sizes the show was made
// for is drawn whole, as it always was (1280x1024 included); any other window, and full
// screen at any desktop size, holds the 4:3 picture at the full height or width between
// black bars.
PictureLayout WindowPicture(const DisplaySettings &d);
// After the window has opened, before the render targets are made: when the picture is not
// the whole window, makes a frame buffer object of the picture's size and binds it, so
// that the show draws there. width and height come back as the size the show draws at.
// False, with one line in error, when the GL cannot draw off screen at that size.
// offscreen: always draw off screen, whatever the window's size (the editor, which places
// the picture itself).
bool WindowPictureStart(const DisplaySettings &d, int &width, int &height, std::string &error,
                        bool offscreen = false);
// The editor takes the picture over: it copies the frame buffer object (returned; 0 when
// the show draws in the window) where its panels leave room, and WindowPicturePresent
// leaves the window alone from then on.
uint32_t WindowPictureHandOver();
// Before each swap (PumpMessages calls it, through the hooks WindowPictureStart gives the
// window): the window black, the picture copied into its
// place, the picture's frame buffer bound again. Nothing when the show draws in the window.
void WindowPicturePresent();
// The window black, then the picture in frame buffer object fbo (srcW x srcH) copied into
// the rectangle from (x, y) (window pixels from the bottom left) of w x h: pixel for pixel
// when it is the picture's size, else filtered. The show's clear colour, masks and scissor
// stay as they were; the window's frame buffer is left bound.
void BlitPictureToWindow(uint32_t fbo, int srcW, int srcH, int x, int y, int w, int h);
// Frees the frame buffer object (the window closing). Safe to call twice.
void WindowPictureStop();
