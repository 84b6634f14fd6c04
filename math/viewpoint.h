// vorn: a camera in pixel terms. One projective matrix takes a world point straight to
// homogeneous pixel coordinates; it can be re-gridded, tiled, clipped and handed to OpenGL.
#pragma once
#include "math/vector.h"

namespace vorn {

// 4x4 double matrix stored row by row: m[i][j] is entry j of row i. No constructor: whoever
// builds one fills all sixteen entries.
class ViewMatrix3d {
public:
    double m[4][4];

    double& operator()(int row, int col) { return m[row][col]; }
    const double& operator()(int row, int col) const { return m[row][col]; }

    // Row r becomes (v.x, v.y, v.z, last).
    void setRow(int r, const Vector3dT<double>& v, double last);
    // Writes the matrix column-major (dest[4j + i] = entry (i, j)), as glLoadMatrixd takes it.
    void makeOpenGL(double* dest) const;
};

// The ordinary product with a column vector: component i = sum over j of m(i, j) * p[j].
Vector4dT<double> operator*(const ViewMatrix3d& m, const Vector4dT<double>& p);

class Viewpoint {
public:
    Vector3dT<double> E;  // eye; equal to R and unused for a parallel view
    Vector3dT<double> R;  // world point at pixel (0, 0) (the target, until discretize)
    Vector3dT<double> X;  // world step of one pixel to the right
    Vector3dT<double> Y;  // world step of one pixel upward
    Vector3dT<double> Z;  // from the scene toward the eye; the view looks along -Z
    ViewMatrix3d M;       // world point -> homogeneous pixel coordinates
    int wid, ht;          // image size in pixels; -1 while unknown
    bool perspective;

    // Placeholder to be assigned; M is not built. The flag is set only so that copying a
    // placeholder never reads an indeterminate bool.
    Viewpoint() : wid(-1), ht(-1), perspective(true) {}
    // Look-at perspective camera; X and Y are unit vectors until discretize.
    Viewpoint(const Vector3dT<double>& eye, const Vector3dT<double>& target, Vector3dT<double> up);
    // Perspective camera given its image origin and pixel steps.
    Viewpoint(const Vector3dT<double>& eye, const Vector3dT<double>& origin,
              const Vector3dT<double>& xStep, const Vector3dT<double>& yStep, int w, int h);
    // Parallel camera; the bool only selects this overload.
    Viewpoint(const Vector3dT<double>& origin, const Vector3dT<double>& xStep,
              const Vector3dT<double>& yStep, const Vector3dT<double>& zStep, int w, int h, bool);

    void buildM();
    // w x h pixels with the given horizontal field of view (degrees); R moves from the image
    // centre to its lower-left corner. Assumes the state left by the look-at constructor.
    void discretize(int w, int h, double fovDegrees);
    // discretize, then flip: the same view with pixel row 0 at the top.
    void discretizeFlip(int w, int h, double fovDegrees);
    // Turns the image upside down in pixel terms.
    void flip();
    // Narrows the image to the w x h sub-rectangle whose corner is pixel (x, y).
    void window(int w, int h, int x, int y);
    void disablePerspective();
    // Plane of image edge i (0 left, 1 right, 2 bottom, 3 top; other values as 0); a point in
    // front of the eye is inside when the plane's value there is >= 0. Not normalised.
    Vector4dT<double> getClip(int i) const;
    // Column-major OpenGL projection with normalised depth -1 at znear and +1 at zfar in front
    // of the eye (in front of R along -Z for a parallel view); model-view stays identity.
    void makeOpenGL(double* dest, double znear, double zfar) const;
};

}  // namespace vorn
