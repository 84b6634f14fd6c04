// The event consumers' defaults and the trackball camera.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cmath>

#include "harness/harness.h"
#include "harness/internal.h"

using vorn::Vector3dT;
using vorn::Viewpoint;

void oglEventConsumer::reshape(int, int) {}
void oglEventConsumer::mouseHover(int, int) {}
void oglEventConsumer::mouseDown(int, int, int) {}
void oglEventConsumer::mouseDrag(int, int, int) {}
void oglEventConsumer::mouseUp(int, int, int) {}

void oglEventConsumer::handleEvent(int key) {
    if (key == 'P')
        oglScreenshot(4096, 4096, 2, "snapshot.ppm");
    else if (key == 'Q' || key == 'q' || key == 27)
        oglExit();
    glutPostRedisplay();
}

void oglController::getZRange(double& znear, double& zfar) {
    double r = myCfg.depthRatio;
    znear = 1.0 / r;
    zfar = r;
}

oglTrackballController::oglTrackballController(double dist_, double fovDegrees,
                                               Vector3dT<double> center_)
    : center(center_), axes(), dist(dist_), fov(fovDegrees), dragMode(0), lastX(0), lastY(0),
      view(), minDist(dist_ / 100), maxDist(dist_ * 100) {}

double oglTrackballController::boundedDist(double d) const {
    // Not written as min/max: a NaN or a factor at or below zero also ends at the near bound.
    if (!(d > minDist)) return minDist;
    return d < maxDist ? d : maxDist;
}

void oglTrackballController::mouseDown(int button, int x, int y) {
    lastX = x;
    lastY = y;
    if (button != 0) {
        dragMode = 2;
        return;
    }
    double cx = 0.5 * view.wid, cy = 0.5 * view.ht;
    double r = 0.7 * 0.5 * std::sqrt(double(view.wid) * view.wid + double(view.ht) * view.ht);
    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    dragMode = d > r ? 3 : 1;
}

void oglTrackballController::mouseDrag(int, int x, int y) {
    double s = oglKey('`', "10x slower mouse rotation.") ? 0.0002 : 0.002;
    int dx = x - lastX, dy = y - lastY;
    double rx = s * dx, ry = s * dy;
    if (dragMode == 1) {
        axes.x = axes.x + rx * axes.z;
        axes.y = axes.y + ry * axes.z;
        vorn::renormalise(axes);
    } else if (dragMode == 2) {
        // One long motion event makes the factor zero or less; the bounds keep the eye out of
        // the centre and on its side of it, so that a drag back always finds the scene again.
        dist = boundedDist(dist * (1 + ry));
    } else if (dragMode == 3) {
        double px = x - 0.5 * view.wid, py = y - 0.5 * view.ht;
        double tx = -py, ty = px;
        double tt = tx * tx + ty * ty;
        // At the exact centre the swept angle is undefined; such a step turns nothing.
        double t = tt > 0 ? -(dx * tx + dy * ty) / tt : 0.0;
        axes.x = axes.x + t * axes.y;
        axes.y = axes.y - t * axes.x;
        vorn::renormalise(axes);
    }
    glutPostRedisplay();
    lastX = x;
    lastY = y;
}

void oglTrackballController::handleEvent(int key) { oglEventConsumer::handleEvent(key); }

Viewpoint& oglTrackballController::getViewpoint(int w, int h) {
    double k = 0;
    if (oglKey('+', "Zoom in") || oglKey('=', "Zoom in") || oglButton(5, "Zoom in")) k = -2;
    if (oglKey('-', "Zoom out") || oglKey('_', "Zoom out") || oglButton(7, "Zoom out")) k = 2;
    double q = 2, f = 0.5;
    if (oglButton(6, "Slow down rotation and zoom by 10x")) f = 0.05;
    q *= f;
    k *= f;
    q *= oglLastFrameTime;

    double a1 = oglAxis(1, "X camera rotation") * q;
    double a2 = oglAxis(2, "Y camera rotation") * -q;
    axes.x = axes.x + a1 * axes.z;
    axes.y = axes.y + a2 * axes.z;
    vorn::renormalise(axes);
    dist = boundedDist(dist * std::pow(2.0, k * oglLastFrameTime));
    // A toggled zoom goes on by itself, a frame at a time, until it is toggled off or reaches
    // its bound: frames are otherwise drawn only when input asks for one.
    if ((k < 0 && dist > minDist) || (k > 0 && dist < maxDist)) glutPostRedisplay();

    view = Viewpoint(center + dist * axes.z, center, axes.y);
    view.discretize(w, h, fov);
    return view;
}

void oglTrackballController::getZRange(double& znear, double& zfar) {
    double r = myCfg.depthRatio;
    znear = dist / r;
    zfar = dist * r;
}
