// The rotation ball's arithmetic, on plain numbers: what a drag over a ball does to its matrix.
// The panel's ball widget uses it, and so can anything else that must turn a matrix exactly as
// dragging the ball along the same pointer path would.
#pragma once

// A ball on the screen: its centre and radius in pixels, y growing downwards.
struct ballDisc {
    float cx, cy, r;
};

// The point of the unit sphere seen under pixel (x, y) on the ball, in the ball's frame (x right,
// y up, z toward the viewer); the nearest point of the rim when the pixel lies outside the disc.
void ballSpherePoint(const ballDisc& ball, float x, float y, double p[3]);

// The matrix a drag leaves: pressMatrix (column-major 4x4 rotation, as the ball holds it at the
// press) turned by the rotation carrying the sphere point under the press (pressX, pressY) to the
// one under the pointer now (x, y). Only the two ends of the pointer's path count. While the
// pointer's sphere point is still the press's, the matrix is pressMatrix exactly; otherwise the
// result is made exactly orthonormal, so rounding never accumulates over many drags.
void ballDragMatrix(const ballDisc& ball, const float pressMatrix[16], float pressX, float pressY, float x, float y,
                    float out[16]);

// The same from the sphere points themselves.
void ballTurnMatrix(const double pressPoint[3], const double now[3], const float pressMatrix[16], float out[16]);
