#include "math/viewpoint.h"

#include <cmath>

namespace vorn {

void ViewMatrix3d::setRow(int r, const Vector3dT<double>& v, double last) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = last;
}

void ViewMatrix3d::makeOpenGL(double* dest) const {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) dest[j * 4 + i] = m[i][j];
}

Vector4dT<double> operator*(const ViewMatrix3d& m, const Vector4dT<double>& p) {
    Vector4dT<double> r;
    for (int i = 0; i < 4; i++)
        r[i] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3] * p.w;
    return r;
}

Viewpoint::Viewpoint(const Vector3dT<double>& eye, const Vector3dT<double>& target,
                     Vector3dT<double> up)
    : E(eye), R(target), wid(-1), ht(-1), perspective(true) {
    Z = (eye - target).dir();
    X = cross(up, Z).dir();
    Y = cross(Z, X).dir();
    buildM();
}

Viewpoint::Viewpoint(const Vector3dT<double>& eye, const Vector3dT<double>& origin,
                     const Vector3dT<double>& xStep, const Vector3dT<double>& yStep, int w, int h)
    : E(eye), R(origin), X(xStep), Y(yStep), wid(w), ht(h), perspective(true) {
    Z = cross(xStep, yStep).dir();
    buildM();
}

Viewpoint::Viewpoint(const Vector3dT<double>& origin, const Vector3dT<double>& xStep,
                     const Vector3dT<double>& yStep, const Vector3dT<double>& zStep, int w, int h,
                     bool)
    : E(origin), R(origin), X(xStep), Y(yStep), Z(zStep), wid(w), ht(h), perspective(false) {
    buildM();
}

void Viewpoint::buildM() {
    // Dual vectors of the (possibly oblique) frame: A picks out the X coefficient, B the Y one.
    const Vector3dT<double> yz = cross(Y, Z), xz = cross(X, Z);
    const Vector3dT<double> A = yz / dot(X, yz);
    const Vector3dT<double> B = xz / dot(Y, xz);

    if (perspective) {
        const Vector3dT<double> D = R - E;
        const double a = dot(A, D), b = dot(B, D), g = dot(Z, D);
        const Vector3dT<double> r0 = Z * a - A * g;
        const Vector3dT<double> r1 = Z * b - B * g;
        M.setRow(0, r0, -dot(r0, E));
        M.setRow(1, r1, -dot(r1, E));
        M.setRow(2, Vector3dT<double>(0.0, 0.0, 0.0), -g);
        M.setRow(3, -Z, dot(Z, E));
    } else {
        const Vector3dT<double> xy = cross(X, Y);
        const Vector3dT<double> N = xy / dot(Z, xy);
        M.setRow(0, A, -dot(A, R));
        M.setRow(1, B, -dot(B, R));
        M.setRow(2, N, -dot(N, R));
        M.setRow(3, Vector3dT<double>(0.0, 0.0, 0.0), 1.0);
    }
}

void Viewpoint::discretize(int w, int h, double fovDegrees) {
    wid = w;
    ht = h;
    const double d = length(E - R);
    // Width of one pixel at the target's distance; the constant is pi/360 (half the angle, in radians).
    const double s = 2.0 * d * std::tan(fovDegrees * 0.008726646259971648) / w;
    X *= s;
    Y *= s;
    R = R - X * (0.5 * w) - Y * (0.5 * h);
    buildM();
}

void Viewpoint::discretizeFlip(int w, int h, double fovDegrees) {
    discretize(w, h, fovDegrees);
    flip();
}

void Viewpoint::flip() {
    R = R + Y * double(ht);
    Y = -Y;
    buildM();
}

void Viewpoint::window(int w, int h, int x, int y) {
    R = R + X * double(x) + Y * double(y);
    wid = w;
    ht = h;
    buildM();
}

void Viewpoint::disablePerspective() {
    perspective = false;
    buildM();
}

Vector4dT<double> Viewpoint::getClip(int i) const {
    int q = 0;
    double s = 1.0, t = 0.0;
    switch (i) {
        case 1: q = 0; s = -1.0; t = -wid; break;
        case 2: q = 1; s = 1.0; t = 0.0; break;
        case 3: q = 1; s = -1.0; t = -ht; break;
        default: break;  // left edge
    }
    Vector4dT<double> plane;
    for (int k = 0; k < 4; k++) plane[k] = s * M.m[q][k] - t * M.m[3][k];
    return plane;
}

void Viewpoint::makeOpenGL(double* dest, double znear, double zfar) const {
    const double n = znear, f = zfar;
    ViewMatrix3d L = M;
    // Pixel 0 maps to -1 and pixel wid (or ht) to +1.
    for (int k = 0; k < 4; k++) {
        L.m[0][k] = L.m[0][k] * (2.0 / wid) - L.m[3][k];
        L.m[1][k] = L.m[1][k] * (2.0 / ht) - L.m[3][k];
    }
    if (perspective) {
        // Row 2 holds only the image-plane distance; rebuild it as the standard frustum's depth row.
        L.m[2][2] = 0.0;
        L.m[2][3] = -2.0 * n * f / (f - n);
        const double k = (n + f) / (f - n);
        for (int c = 0; c < 4; c++) L.m[2][c] += k * L.m[3][c];
    } else {
        // Row 2 gives P's coefficient z along Z from R, so P lies at distance -z*|Z| in front of R;
        // map that distance linearly from [n, f] to [-1, +1] (w is 1 here).
        const double scale = -2.0 * length(Z) / (f - n);
        const double offset = -(n + f) / (f - n);
        for (int c = 0; c < 4; c++) L.m[2][c] = scale * M.m[2][c] + offset * M.m[3][c];
    }
    L.makeOpenGL(dest);
}

}  // namespace vorn
