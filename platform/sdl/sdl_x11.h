// The X11 window behind the SDL window, closed from outside.
//
// When another client destroys our window (xdotool windowclose, a window
// manager's "destroy", a script), SDL goes on using it, and Xlib's answer
// to the first "bad window" error is to print it and end the process with
// status 1: nothing the game keeps at exit would be saved. So, while SDL
// runs on X11, errors about windows and drawables that no longer exist do
// not end the process: the last such window is noted, and the window
// driver turns "my window is gone" into a close, so the program leaves
// through its normal exit path. Every other X error goes on to the
// handler that was there before (SDL's, then Xlib's).
//
// Kept apart from the rest of the SDL driver because the X headers define
// names (Display, Window, None, ...) that clash with ours. Everything here
// is called on the window thread; nothing when SDL does not run on X11.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/system/desktop.h"

namespace plat {

// The main monitor of the X display SDL runs on (RandR's monitors: the
// primary one, else the first, as MainMonitor says), in screen pixels;
// false when SDL does not run on X11 or the server lists no monitors
// (RandR before 1.5). Asked on a short connection of its own: SDL shows
// its own only through a window, and this is wanted before one is made.
bool X11MainMonitor(ScreenRect& out);

// The text of SDL's own box on X11 (SDL_ShowSimpleMessageBox without a
// window, which sets each line as it stands, however wide) with its lines
// broken so that the box fits on the main monitor of the display DISPLAY
// names: measured in the font the box draws with. False, and the text as
// it was, when there is no X display to ask or that font is not there.
bool FitTextToX11MessageBox(std::string& text);

// Puts our X error handler in front of SDL's; call after SDL's video has
// started (SDL installs its own handler then). The X server going away
// (the whole connection lost) is handed to DisplayLost (kit/input.h), which
// leaves through the program's exit path instead of Xlib's exit(1).
void HandleX11WindowErrors();
// The window whose errors count as "gone": the program's own window.
void WatchX11Window(SDL_Window* window);
// SDL may make the X window anew (creating an OpenGL renderer does): call
// this before such a call and WatchX11Window after it. Meanwhile a window
// that goes, other than the one being replaced, counts as ours: the new
// window was destroyed from outside before we knew it.
void BeginX11WindowChange(SDL_Window* window);
// True when X said that the window's X window no longer exists (or that
// it went while being made).
bool X11WindowGone(SDL_Window* window);
// Before a full-screen window goes out of sight (it leaves the full
// screen to be minimised, or is destroyed): SDL is told that the pointer
// has left it, so that it does not put the pointer back over the window
// as it leaves the full screen. That warp would count as the user's input
// for the X server, whose idle time the desktop's screen savers and the
// display's power saving read: a screen saver ended by a pop-up, or a
// full-screen game it minimised, would start the user's idle time again
// without any input.
void LeaveWithoutMovingThePointer(SDL_Window* window);
// SDL_DestroyWindow (after LeaveWithoutMovingThePointer), then a round
// trip to the X server, so that an error about a window destroyed from
// outside arrives now, while our handler is in place, and not when SDL
// closes the display after putting Xlib's exiting handler back.
void DestroyX11Window(SDL_Window* window);

}  // namespace plat
