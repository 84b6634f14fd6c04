// What the panel's widgets keep between frames while they are worked.
#pragma once

// A rotation ball: the press's sphere point and the matrix held at it.
struct ballState {
    bool dragging = false;
    bool turnedLast = false;  // the last press on the ball turned it
    double pressPoint[3] = {0, 0, 1};
    float pressMatrix[16] = {};
};

// A spinner's typed entry: whether one is open, and the value from before it.
struct spinnerEntry {
    bool typing = false;
    float before = 0;
};

// An open list's highlighted row, which the keys move and Enter chooses: an index into its items,
// -1 while the list is closed.
struct listEntry {
    int cursor = -1;
};
