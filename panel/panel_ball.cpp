#include "panel/panel_ball.h"

#include <cmath>
#include <cstring>

namespace {

// The rotation R (row-major, b = R a) carrying unit vector a to unit vector b along the great
// circle, through the unit quaternion of half the angle, which stays exact for tiny drags.
void rotationBetween(const double a[3], const double b[3], double R[3][3]) {
    double w = 1.0 + a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    double v[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    if (w < 1e-12) {
        // Opposite points: a half turn about any axis perpendicular to a.
        w = 0.0;
        if (std::fabs(a[2]) < 0.9) v[0] = -a[1], v[1] = a[0], v[2] = 0.0;
        else v[0] = 0.0, v[1] = -a[2], v[2] = a[1];
    }
    double n = std::sqrt(w * w + v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    w /= n, v[0] /= n, v[1] /= n, v[2] /= n;
    double x = v[0], y = v[1], z = v[2];
    R[0][0] = 1 - 2 * (y * y + z * z), R[0][1] = 2 * (x * y - w * z), R[0][2] = 2 * (x * z + w * y);
    R[1][0] = 2 * (x * y + w * z), R[1][1] = 1 - 2 * (x * x + z * z), R[1][2] = 2 * (y * z - w * x);
    R[2][0] = 2 * (x * z - w * y), R[2][1] = 2 * (y * z + w * x), R[2][2] = 1 - 2 * (x * x + y * y);
}

// out = R * m0 on the upper 3x3 of a column-major matrix, made exactly orthonormal again
// (Gram-Schmidt on the columns, the third their cross product); the rest is the identity's.
void turn(const double R[3][3], const float m0[16], float out[16]) {
    double c[3][3];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            c[j][i] = R[i][0] * m0[4 * j] + R[i][1] * m0[4 * j + 1] + R[i][2] * m0[4 * j + 2];
    auto normalise = [](double* v) {
        double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        v[0] /= n, v[1] /= n, v[2] /= n;
    };
    normalise(c[0]);
    double d = c[0][0] * c[1][0] + c[0][1] * c[1][1] + c[0][2] * c[1][2];
    for (int i = 0; i < 3; i++) c[1][i] -= d * c[0][i];
    normalise(c[1]);
    c[2][0] = c[0][1] * c[1][2] - c[0][2] * c[1][1];
    c[2][1] = c[0][2] * c[1][0] - c[0][0] * c[1][2];
    c[2][2] = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) out[4 * j + i] = (i < 3 && j < 3) ? float(c[j][i]) : (i == j ? 1.0f : 0.0f);
}

}  // namespace

void ballSpherePoint(const ballDisc& ball, float mx, float my, double p[3]) {
    double x = (mx - ball.cx) / ball.r, y = (ball.cy - my) / ball.r, d2 = x * x + y * y;
    if (d2 > 1.0) {
        double s = 1.0 / std::sqrt(d2);
        p[0] = x * s, p[1] = y * s, p[2] = 0.0;
    } else {
        p[0] = x, p[1] = y, p[2] = std::sqrt(1.0 - d2);
    }
}

void ballTurnMatrix(const double pressPoint[3], const double now[3], const float pressMatrix[16], float out[16]) {
    if (std::memcmp(now, pressPoint, 3 * sizeof(double)) == 0) {
        // Not moved (yet): the matrix stays exactly as pressed, not even renormalised.
        std::memcpy(out, pressMatrix, 16 * sizeof(float));
        return;
    }
    double R[3][3];
    rotationBetween(pressPoint, now, R);
    turn(R, pressMatrix, out);
}

void ballDragMatrix(const ballDisc& ball, const float pressMatrix[16], float pressX, float pressY, float x, float y,
                    float out[16]) {
    double a[3], b[3];
    ballSpherePoint(ball, pressX, pressY, a);
    ballSpherePoint(ball, x, y, b);
    ballTurnMatrix(a, b, pressMatrix, out);
}
