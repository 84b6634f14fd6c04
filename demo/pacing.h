// When the drawing window draws. Input, a control change or a window change draws a frame at
// once; frames then follow, paced to the display's refresh, while the objects are animated and
// for half a second after the last input. After that the picture cannot change, and the window
// draws nothing until the next input: at rest, the demo costs no processor time.
//
// Frames are paced by the buffer swap where the driver honours a swap interval of 1, and
// otherwise (a virtual X server, say) by a 60 Hz timer, which also holds back redisplays asked
// for sooner than a refresh after the last frame. Which of the two holds is measured on the
// first run of frames.
#pragma once

// Call once, with the drawing window current, before the main loop: registers display (which
// draws a frame and swaps the buffers) as the window's display callback, paced, asks the driver
// for a swap interval of 1 and starts the first half second of frames.
void pacing_start(int window, void (*display)());

// Input or a window change that may alter the picture: redisplays now and keeps frames coming
// for half a second.
void pacing_wake();

// The world's request for its next frame (drawWorld::nextFrame); moving: the objects are
// animated.
void pacing_next_frame(bool moving);

// A picture that the next frame of the same world takes further (a judged frame's truth being
// refined) asks for that frame: frames keep coming until the picture is whole.
void pacing_more_frames();

// Call after the frame's last drawing command, before the swap: waits for the drawing to finish
// and returns the frame's own drawing time in milliseconds (the swap and the wait for the next
// frame left out).
double pacing_frame_drawn();

// Whether the frame being drawn is the last one until the next input: nothing moved in it and
// the half second after the last input is over. Known once the world has drawn.
bool pacing_frame_is_last();

// Whether frames are paced by the buffer swap (true) or by the timer. Known once the first run
// of frames has been measured; the timer until then.
bool pacing_by_swap();

// The rate paced frames come at, per second: the display's refresh where the swap paces them, the
// timer's 60 otherwise. Frames drawn slower than that are not paced, merely as fast as they can.
double pacing_rate();
