// Silhouette loops: the outline every object presents to the light, and the accumulator that
// collects such loops for the shadow volumes.
#include "scene/silhouette.h"

#include <cmath>

#include "scene/object.h"
#include "scene/world.h"

void silhoutteAccum::silhoutte_first(const vorn::Vector3dT<float>& p) {
    starts.push_back(int(points.size()));
    points.push_back(p);
}

void silhoutteAccum::silhoutte_next(const vorn::Vector3dT<float>& p) { points.push_back(p); }

// Below this length the cross product with the y axis carries no usable direction: the light
// is (almost) parallel to y, and the frame is taken from the z axis instead.
static const float degenerateFrame = 1.0e-6f;

void drawObject::getSilhouette(const drawWorld& world, const vorn::Vector3dT<float>& lightDir,
                               silhoutteConsumer& out) const {
    typedef vorn::Vector3dT<float> vec3f;
    vorn::Vector4dT<float> centre = world.modelMat * vorn::Vector4dT<float>(pos, 1.0f);
    vec3f O(centre.x, centre.y, centre.z);

    // H = L x Y, V = L x H: H x V then points along the light, so turning from V toward H runs
    // clockwise as seen from the light, whichever reference axis gave H.
    vec3f H = cross(lightDir, vec3f(0.0f, 1.0f, 0.0f));
    if (!(length(H) >= degenerateFrame)) H = cross(lightDir, vec3f(0.0f, 0.0f, 1.0f));
    H = H / length(H);
    vec3f V = cross(lightDir, H);
    V = V / length(V);

    vec3f first;
    for (double theta = 0.0; theta < 6.283185307179586; theta += 0.39269908169872414) {
        vec3f dir = H * float(std::sin(theta)) + V * float(std::cos(theta));
        vec3f P = O + vec3f(float(size * dir.x), float(size * dir.y), float(size * dir.z));
        if (theta == 0.0) {
            first = P;
            out.silhoutte_first(P);
        } else {
            out.silhoutte_next(P);
        }
    }
    out.silhoutte_next(first);
}
