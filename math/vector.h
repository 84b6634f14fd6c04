// vorn: small geometry value types laid out for OpenGL.
#pragma once
#include <cmath>
#include <type_traits>
#include <utility>

namespace vorn {

template <class T>
class Vector3dT {
public:
    T x, y, z;

    Vector3dT() {}
    Vector3dT(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3dT(double v) : x(T(v)), y(T(v)), z(T(v)) {}
    // Without it Vector3dT(0) would be ambiguous between the double and the pointer forms.
    explicit Vector3dT(int v) : x(T(v)), y(T(v)), z(T(v)) {}
    explicit Vector3dT(const T* p) : x(p[0]), y(p[1]), z(p[2]) {}
    template <class U>
    Vector3dT(const Vector3dT<U>& v) : x(T(v.x)), y(T(v.y)), z(T(v.z)) {}

    Vector3dT operator+(const Vector3dT& b) const { return Vector3dT(x + b.x, y + b.y, z + b.z); }
    Vector3dT operator-(const Vector3dT& b) const { return Vector3dT(x - b.x, y - b.y, z - b.z); }
    Vector3dT operator-() const { return Vector3dT(-x, -y, -z); }
    Vector3dT operator*(T s) const { return Vector3dT(x * s, y * s, z * s); }
    Vector3dT& operator*=(T s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3dT& operator+=(const Vector3dT& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3dT& operator-=(const Vector3dT& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    // One reciprocal, three multiplications.
    Vector3dT operator/(const T& d) const {
        T r = T(1) / d;
        return Vector3dT(x * r, y * r, z * r);
    }

    operator T*() { return &x; }
    operator const T*() const { return &x; }

    T magSqr() const { return x * x + y * y + z * z; }
    T mag() const { return std::sqrt(magSqr()); }
    Vector3dT dir() const { return *this / mag(); }
};

// Scalar on the left: converted to the vector's type first, then as v * s.
template <class S, class T, class = std::enable_if_t<std::is_arithmetic<S>::value>>
inline Vector3dT<T> operator*(S s, const Vector3dT<T>& v) {
    return v * T(s);
}

template <class T>
inline T dot(const Vector3dT<T>& a, const Vector3dT<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class T>
inline T length(const Vector3dT<T>& a) {
    return a.mag();
}

// Right-handed cross product.
template <class T>
inline Vector3dT<T> cross(const Vector3dT<T>& a, const Vector3dT<T>& b) {
    return Vector3dT<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

template <class T>
class Vector4dT {
public:
    T x, y, z, w;

    Vector4dT() {}
    Vector4dT(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    template <class U>
    Vector4dT(const Vector3dT<U>& v, T w_) : x(T(v.x)), y(T(v.y)), z(T(v.z)), w(w_) {}

    Vector4dT operator+(const Vector4dT& b) const { return Vector4dT(x + b.x, y + b.y, z + b.z, w + b.w); }
    Vector4dT operator-(const Vector4dT& b) const { return Vector4dT(x - b.x, y - b.y, z - b.z, w - b.w); }
    Vector4dT operator*(T s) const { return Vector4dT(x * s, y * s, z * s, w * s); }

    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }
    operator T*() { return &x; }
    operator const T*() const { return &x; }
};

typedef Vector3dT<double> vec3;
typedef Vector3dT<float> vec3f;
typedef Vector4dT<float> vec4;

// 4x4 float matrix, column-major as OpenGL takes it: element (i, j) at flat index 4j + i.
class mat4 {
public:
    Vector4dT<float> c[4];

    mat4() {
        for (int j = 0; j < 4; j++) c[j] = Vector4dT<float>(0, 0, 0, 0);
    }
    explicit mat4(const float* p) {
        for (int i = 0; i < 16; i++) (*this)[i] = p[i];
    }
    static mat4 identity() {
        mat4 m;
        for (int i = 0; i < 4; i++) m(i, i) = 1.0f;
        return m;
    }

    float& operator[](int flat) { return (&c[0].x)[flat]; }
    const float& operator[](int flat) const { return (&c[0].x)[flat]; }
    float& operator()(int row, int col) { return c[col][row]; }
    const float& operator()(int row, int col) const { return c[col][row]; }

    operator float*() { return &c[0].x; }
    operator const float*() const { return &c[0].x; }
};

inline Vector4dT<float> operator*(const mat4& m, const Vector4dT<float>& v) {
    return m.c[0] * v.x + m.c[1] * v.y + m.c[2] * v.z + m.c[3] * v.w;
}

// Column j of A*B is A times column j of B.
inline mat4 operator*(const mat4& a, const mat4& b) {
    mat4 r;
    for (int j = 0; j < 4; j++) r.c[j] = a * b.c[j];
    return r;
}

// The inverse of m, worked in double precision by Gauss-Jordan elimination with partial
// pivoting, into inv, laid out as mat4 (element (i, j) at flat index 4j + i). False, and inv
// untouched, when m is singular: when a column's largest pivot left is no more than 1e-10 of
// m's largest entry, as only the rounding left of a row that depends on the others is.
inline bool inverse(const mat4& m, double inv[16]) {
    double a[4][8], largest = 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = m(i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
            largest = std::fmax(largest, std::fabs(a[i][j]));
        }
    for (int c = 0; c < 4; c++) {
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (!(std::fabs(a[p][c]) > 1e-10 * largest)) return false;
        for (int k = 0; k < 8; k++) std::swap(a[c][k], a[p][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; k++) a[c][k] /= d;
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; k++) a[r][k] -= f * a[c][k];
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) inv[4 * j + i] = a[i][j + 4];
    return true;
}

class Axes3d {
public:
    Vector3dT<double> x, y, z;

    Axes3d() : x(1, 0, 0), y(0, 1, 0), z(0, 0, 1) {}
    Axes3d(const Vector3dT<double>& x_, const Vector3dT<double>& y_, const Vector3dT<double>& z_)
        : x(x_), y(y_), z(z_) {}

    // Makes the axes perpendicular without normalising: z from x and y, then y from z and x.
    void ortho() {
        z = cross(x, y);
        y = cross(z, x);
    }
};

// Small rotations are applied to a frame as additions (an axis plus a small multiple of another);
// this takes it back to a rotation: perpendicular axes, then each of unit length.
inline void renormalise(Axes3d& a) {
    a.ortho();
    a.x = a.x.dir();
    a.y = a.y.dir();
    a.z = a.z.dir();
}

}  // namespace vorn
