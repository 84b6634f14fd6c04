#include "reference/reference.h"

#include <GL/glew.h>
#include <embree3/rtcore.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "demo/settings.h"
#include "glutil/program.h"
#include "reference/workers.h"
#include "scene/world.h"

namespace {

typedef double dmat[16];  // column-major, as vorn::mat4

RTCDevice device() {
    static RTCDevice d = [] {
        RTCDevice made = rtcNewDevice(nullptr);
        if (!made) {
            fprintf(stderr, "reference: the ray tracer could not start (%d)\n", int(rtcGetDeviceError(nullptr)));
            abort();
        }
        return made;
    }();
    return d;
}

void addGeometry(RTCScene scene, unsigned id, const float* positions, size_t triangles) {
    if (!triangles) return;
    RTCGeometry g = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           3 * sizeof(float), 3 * triangles));
    std::memcpy(v, positions, 9 * triangles * sizeof(float));
    unsigned* index = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
    for (unsigned i = 0; i < 3 * triangles; i++) index[i] = i;
    rtcCommitGeometry(g);
    rtcAttachGeometryByID(scene, g, id);
    rtcReleaseGeometry(g);
}

const unsigned groundID = 0, objectsID = 1;

// The scene of the triangles, kept while they stay where they are.
RTCScene sceneOf(const capturedTriangles& t) {
    static RTCScene scene = nullptr;
    static std::vector<float>& built = *new std::vector<float>;
    static size_t builtGround = 0;
    if (scene && built == t.positions && builtGround == t.groundTriangles) return scene;
    if (scene) rtcReleaseScene(scene);
    scene = rtcNewScene(device());
    // Robust: an eye ray through a shared edge must not slip between the two triangles.
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
    addGeometry(scene, groundID, t.positions.data(), t.groundTriangles);
    addGeometry(scene, objectsID, t.positions.data() + 9 * t.groundTriangles, t.triangles() - t.groundTriangles);
    rtcCommitScene(scene);
    built = t.positions;
    builtGround = t.groundTriangles;
    return scene;
}

// 1 / sqrt(x) for a squared length (0 for 0): the hardware's estimate and one Newton step, as
// good as the lighting program's normalize and without a division.
inline float reciprocalLength(float x) {
    if (!(x > 0.0f)) return 0.0f;
#if defined(__SSE__)
    float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return y * (1.5f - 0.5f * x * y * y);
#else
    return 1.0f / std::sqrt(x);
#endif
}

// Rays go in packets of this many neighbouring pixels of a row: they travel together.
const int packet = 8;

// A packet of shadow rays' context: the triangle each ray starts on, which it must not find.
struct shadowContext {
    RTCIntersectContext context;  // first, so Embree's pointer to it is one to the whole
    unsigned geomID[packet], primID[packet];
};

void skipStart(const RTCFilterFunctionNArguments* args) {
    const shadowContext* c = reinterpret_cast<const shadowContext*>(args->context);
    for (unsigned i = 0; i < args->N; i++) {
        if (args->valid[i] != -1) continue;
        unsigned lane = RTCRayN_id(args->ray, args->N, i);
        if (RTCHitN_geomID(args->hit, args->N, i) == c->geomID[lane] &&
            RTCHitN_primID(args->hit, args->N, i) == c->primID[lane])
            args->valid[i] = 0;
    }
}

// Past the start, a shadow ray ignores this much (world units): a point the eye ray found lies a
// rounding error off its triangle, which lets the neighbouring triangles of the same surface
// catch a ray that merely grazes them.
const float shadowStart = 1e-4f;

// The eye ray and the GL's depth name the same surface when they meet within this share of the
// distance from the eye (a depth step is far finer at every distance the scene reaches).
const double sameSurface = 1e-3;

// The ray tracer takes a ray only where every coordinate of its origin and direction lies within
// this bound (its own limit is about 1.8e18, and it aborts past it); a ray beyond it, or not a
// number at all, is not cast, and its pixel is not counted. Only matrices far from any camera's
// or light's give such rays.
const float castable = 1e18f;
inline bool withinReach(float x, float y, float z) {
    return std::fabs(x) <= castable && std::fabs(y) <= castable && std::fabs(z) <= castable;
}

}  // namespace

void read_depth(int w, int h, std::vector<float>& out) {
    GLint vp[4], pack, bits;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t n = size_t(w) * size_t(h);
    out.resize(n);
    if (bits != 24) {
        static std::vector<float>& bottomUp = *new std::vector<float>;
        bottomUp.resize(n);
        glReadPixels(vp[0], vp[1], w, h, GL_DEPTH_COMPONENT, GL_FLOAT, bottomUp.data());
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
        oglCheck("Reading the depth buffer");
        for (int r = 0; r < h; r++) std::memcpy(&out[size_t(w) * r], &bottomUp[size_t(w) * (h - 1 - r)], sizeof(float) * w);
        return;
    }
    // A 24-bit buffer comes out whole as integers, where floats cost the GL a conversion a pixel
    // (the error view reads one every frame); its value z stands for z / (2^24 - 1), which is
    // worked out here as the GL works it out.
    static std::vector<GLuint>& bottomUp = *new std::vector<GLuint>;
    bottomUp.resize(n);
    glReadPixels(vp[0], vp[1], w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    oglCheck("Reading the depth buffer");
    const double step = 1.0 / 16777215.0;
    share_runs(size_t(h), 32, [&](size_t begin, size_t end) {
        for (int r = int(begin); r != int(end); r++) {
            const GLuint* in = &bottomUp[size_t(w) * (h - 1 - r)];
            float* o = &out[size_t(w) * r];
            for (int c = 0; c < w; c++) o[c] = float((in[c] >> 8) * step);
        }
    });
}

std::vector<float> read_depth(int w, int h) {
    std::vector<float> out;
    read_depth(w, h, out);
    return out;
}

referenceFrame cast_reference(const drawWorld& world, const capturedTriangles& tris, int w, int h,
                              const std::vector<float>& glDepth) {
    referenceFrame f;
    cast_reference(world, tris, w, h, glDepth, f);
    return f;
}

void cast_reference(const drawWorld& world, const capturedTriangles& tris, int w, int h,
                    const std::vector<float>& glDepth, referenceFrame& f) {
    discSampling disc;
    disc.degrees = light_size;
    cast_reference(world.projMat * world.viewMat, world.lightDir, disc, tris, w, h, glDepth, f);
}

void cast_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const capturedTriangles& tris,
                    int w, int h, const std::vector<float>& glDepth, referenceFrame& f) {
    cast_reference(clipFmWorld, L, point_light, tris, w, h, glDepth, f);
}

namespace {

// What every row of a frame shares: the matrices, the light, the triangles' scene and normals, the
// GL's depth, and the truth's arrays as plain pointers (a byte store may alias anything, and
// through the vectors every one of them would reload every array's address).
struct frameRays {
    dmat fwd, inv;  // the very matrix the GL was given, and its inverse in double precision
    vorn::Vector3dT<float> L;
    RTCScene scene;
    int w, h;
    const float* gls;  // null without a GL depth
    const float* positions;
    const float* normals;
    size_t groundTriangles;
    bool lightInReach;
    truthState* state;
    truthState* seen;
    unsigned char* onObject;
    float* dotNL;
    float* depth;
    // A light with a size: the disc's radius at unit distance, two directions across it, the
    // strata's sides (firstSide 0: no first rays), and where the visible share goes.
    bool soft;
    float discRadius, horizonCut;  // horizonCut: sin^2 of the disc's angle, times |L|^2
    vorn::Vector3dT<float> across[2];
    int side, firstSide;
    float* visibility;
    // A refinement's packets by row, kept where the first rays disagree instead of casting them
    // all at once; null: cast them all.
    std::vector<discPacket>* pendingRows;
};

// A packet of eye rays through neighbouring pixels of a row, and what the rays found. Along each
// ray the normalised depth is (a + b t) / (c + d t); zNdc and q = 1 / (c + d t) where it stopped.
struct eyePacket {
    alignas(32) RTCRayHit8 rays;
    alignas(32) double org[3][packet], dir[3][packet], a[packet], b[packet], c[packet], d[packet];
    alignas(32) double zNdc[packet], q[packet];
    int valid[packet];
    int lanes;
};

// The packet's shadow rays, one from each visible surface the truth calls lit so far.
struct shadowPacket {
    shadowContext context;
    alignas(32) RTCRay8 rays;
    int needed[packet];
};

// The shadow rays of a packet: one for today's truth, one from the smooth surface for what a
// viewer should see, and the lanes where the two start at the same point and the first answers
// for both. Under a light with a size, the rays over its disc: the lanes that cast them, from
// where on the smooth surface, its interpolated normal there, and how many reached the light.
struct shadowPackets {
    shadowPacket faceted, smooth, disc;
    bool shared[packet];
    bool soft[packet], straddles[packet];
    vorn::Vector3dT<float> from[packet], normal[packet];
    int reached[packet];
};

// What every packet of a row shares; the ray tracer leaves it as it is.
void startShadowPacket(const vorn::Vector3dT<float>& L, shadowPacket& shadow) {
    rtcInitIntersectContext(&shadow.context.context);
    shadow.context.context.filter = skipStart;
    shadow.context.context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    for (int k = 0; k < packet; k++) {
        shadow.rays.dir_x[k] = L.x;
        shadow.rays.dir_y[k] = L.y;
        shadow.rays.dir_z[k] = L.z;
        shadow.rays.tnear[k] = shadowStart;
        shadow.rays.mask[k] = ~0u;
        shadow.rays.id[k] = unsigned(k);
        shadow.rays.flags[k] = 0;
        shadow.rays.time[k] = 0.0f;
    }
}

void startPackets(const vorn::Vector3dT<float>& L, eyePacket& eye, shadowPackets& shadow) {
    for (int k = 0; k < packet; k++) {
        eye.rays.ray.tnear[k] = 0.0f;
        eye.rays.ray.mask[k] = ~0u;
        eye.rays.ray.id[k] = unsigned(k);
        eye.rays.ray.flags[k] = 0;
        eye.rays.ray.time[k] = 0.0f;
    }
    startShadowPacket(L, shadow.faceted);
    startShadowPacket(L, shadow.smooth);
    startShadowPacket(L, shadow.disc);
}

// One eye ray through each pixel centre from column c0 on, from the near plane, where the GL
// starts drawing: inv * (x, y, z, 1) is linear in z, mid + z * col2 at z = 0 and at the near plane
// z = -1. yTerm is the row's share of it. The lanes are worked out side by side, each a lane of
// the machine's vectors; those past the row's end repeat its last pixel and are not cast.
inline void aimEyeRays(const frameRays& fr, const double yTerm[4], int c0, eyePacket& eye) {
    const dmat& inv = fr.inv;
    const dmat& fwd = fr.fwd;
    const double xStep = 2.0 / fr.w;
    eye.lanes = std::min(packet, fr.w - c0);
    for (int k = 0; k < packet; k++) {
        const double x = (c0 + std::min(k, eye.lanes - 1) + 0.5) * xStep - 1.0;
        double mid[4], near[4];
        for (int j = 0; j < 4; j++) {
            mid[j] = inv[j] * x + yTerm[j] + inv[12 + j];
            near[j] = mid[j] - inv[8 + j];
        }
        // Both lie in front of the eye (w > 0), so the direction may keep the positive factor
        // mid.w * near.w instead of dividing it out.
        const double rn = 1.0 / near[3];
        for (int j = 0; j < 3; j++) {
            eye.org[j][k] = near[j] * rn;
            eye.dir[j][k] = mid[j] * near[3] - near[j] * mid[3];
        }
        eye.a[k] = fwd[2] * eye.org[0][k] + fwd[6] * eye.org[1][k] + fwd[10] * eye.org[2][k] + fwd[14];
        eye.b[k] = fwd[2] * eye.dir[0][k] + fwd[6] * eye.dir[1][k] + fwd[10] * eye.dir[2][k];
        eye.c[k] = fwd[3] * eye.org[0][k] + fwd[7] * eye.org[1][k] + fwd[11] * eye.org[2][k] + fwd[15];
        eye.d[k] = fwd[3] * eye.dir[0][k] + fwd[7] * eye.dir[1][k] + fwd[11] * eye.dir[2][k];
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < packet; k++) {
        eye.rays.ray.org_x[k] = float(eye.org[0][k]);
        eye.rays.ray.org_y[k] = float(eye.org[1][k]);
        eye.rays.ray.org_z[k] = float(eye.org[2][k]);
        eye.rays.ray.dir_x[k] = float(eye.dir[0][k]);
        eye.rays.ray.dir_y[k] = float(eye.dir[1][k]);
        eye.rays.ray.dir_z[k] = float(eye.dir[2][k]);
        eye.rays.ray.tfar[k] = inf;
        eye.rays.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        eye.rays.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
}

// Casts the packet's eye rays that the ray tracer can take, and works out the depth where each
// stopped (meaningless, and unused, where it met nothing).
inline void castEyeRays(const frameRays& fr, RTCIntersectContext& context, eyePacket& eye) {
    bool any = false;
    for (int k = 0; k < packet; k++) {
        const auto& ray = eye.rays.ray;
        eye.valid[k] = k < eye.lanes && withinReach(ray.org_x[k], ray.org_y[k], ray.org_z[k]) &&
                               withinReach(ray.dir_x[k], ray.dir_y[k], ray.dir_z[k])
                           ? -1
                           : 0;
        any = any || eye.valid[k];
    }
    if (any) rtcIntersect8(eye.valid, fr.scene, &context, &eye.rays);
    for (int k = 0; k < packet; k++) {
        const double t = eye.rays.ray.tfar[k];
        eye.q[k] = 1.0 / (eye.c[k] + eye.d[k] * t);
        eye.zNdc[k] = (eye.a[k] + eye.b[k] * t) * eye.q[k];
    }
}

// Lane k's visible surface's normal interpolated from its triangle's vertex normals (not unit).
inline vorn::Vector3dT<float> smoothNormal(const frameRays& fr, const eyePacket& eye, int k) {
    const bool object = eye.rays.hit.geomID[k] == objectsID;
    const float* nv = &fr.normals[9 * ((object ? fr.groundTriangles : 0) + eye.rays.hit.primID[k])];
    const float u = eye.rays.hit.u[k], v = eye.rays.hit.v[k];
    const float s = 1.0f - u - v;
    return vorn::Vector3dT<float>(s * nv[0] + u * nv[3] + v * nv[6], s * nv[1] + u * nv[4] + v * nv[7],
                                  s * nv[2] + u * nv[5] + v * nv[8]);
}

// The truth at lane k's visible surface before its shadow ray: uncounted where the GL and the ray
// see different surfaces, the surface faces away from the light or the eye, or N.L is too small
// to tell lit from shadowed; otherwise lit, for the shadow ray to decide. Records the surface's
// object flag, N.L and depth at pixel i, and what a viewer should see there: uncounted only where
// the GL and the ray see different surfaces; shadowed where the smooth N.L is 0 or less; lit
// otherwise, for the smooth surface's shadow ray to decide.
inline truthState surfaceVerdict(const frameRays& fr, const eyePacket& eye, int k, size_t i) {
    const float gl = fr.gls ? fr.gls[i] : -1.0f;
    const unsigned geom = eye.rays.hit.geomID[k];
    fr.seen[i] = truthState::uncounted;
    if (!eye.valid[k]) {
        fr.onObject[i] = 0;
        fr.dotNL[i] = 0.0f;
        fr.depth[i] = 1.0f;
        return truthState::uncounted;
    }
    if (geom == RTC_INVALID_GEOMETRY_ID) {
        // Nothing on the ray; a GL surface there is a silhouette's edge.
        fr.onObject[i] = 0;
        fr.dotNL[i] = 0.0f;
        fr.depth[i] = 1.0f;
        const truthState s = (gl < 0.0f || gl >= 1.0f) ? truthState::background : truthState::uncounted;
        fr.seen[i] = s;
        return s;
    }
    fr.depth[i] = float(0.5 * (eye.zNdc[k] + 1.0));
    const bool object = geom == objectsID;
    fr.onObject[i] = object;
    const vorn::Vector3dT<float> N = smoothNormal(fr, eye, k);
    const vorn::Vector3dT<float>& L = fr.L;
    const float nl = std::min(1.0f, std::max(0.0f, dot(N, L) * reciprocalLength(N.magSqr())));
    fr.dotNL[i] = nl;

    if (gl >= 1.0f) return truthState::uncounted;
    if (gl >= 0.0f) {
        // How far along the ray the GL's surface lies from the ray's, through the depth's slope
        // there, (bc - ad) q^2, against the distance from the eye, (c + d t) / d.
        const double z = 2.0 * double(gl) - 1.0;
        if (!(std::fabs(z - eye.zNdc[k]) * std::fabs(eye.d[k]) <=
              sameSurface * std::fabs((eye.b[k] * eye.c[k] - eye.a[k] * eye.d[k]) * eye.q[k])))
            return truthState::uncounted;
    }
    fr.seen[i] = dot(N, L) > 0.0f ? truthState::lit : truthState::shadowed;
    // The side the eye sees must face the light.
    const float ng[3] = {eye.rays.hit.Ng_x[k], eye.rays.hit.Ng_y[k], eye.rays.hit.Ng_z[k]};
    const double toLight = ng[0] * L.x + ng[1] * L.y + ng[2] * L.z;
    const double toEye = -(ng[0] * eye.dir[0][k] + ng[1] * eye.dir[1][k] + ng[2] * eye.dir[2][k]);
    // Seen from behind (from within a closed shape the near plane cuts open) a surface is lit as
    // its other side, whatever reaches the side the eye sees: its lighting normal must face the eye.
    const double normalToEye = (N.x * ng[0] + N.y * ng[1] + N.z * ng[2]) * toEye;
    if (toLight * toEye <= 0.0 || normalToEye <= 0.0 || nl < minimumDotNL) return truthState::uncounted;
    return truthState::lit;
}

// How far lane k's visible surface moves out onto the smooth surface that its triangle's vertex
// normals describe: for each vertex, the step from the point onto that vertex's tangent plane
// where the point lies below it (only outward), weighed by the point's barycentric coordinates.
// Zero on a flat surface and wherever the mesh bulges out beyond the smooth one.
inline vorn::Vector3dT<float> smoothStep(const frameRays& fr, const eyePacket& eye, int k,
                                         const vorn::Vector3dT<float>& p) {
    const size_t t = (eye.rays.hit.geomID[k] == objectsID ? fr.groundTriangles : 0) + eye.rays.hit.primID[k];
    const float* P = &fr.positions[9 * t];
    const float* N = &fr.normals[9 * t];
    const float u = eye.rays.hit.u[k], v = eye.rays.hit.v[k];
    const float weight[3] = {1.0f - u - v, u, v};
    vorn::Vector3dT<float> step(0.0f, 0.0f, 0.0f);
    for (int j = 0; j < 3; j++) {
        const vorn::Vector3dT<float> n(N[3 * j], N[3 * j + 1], N[3 * j + 2]);
        const float below = dot(p - vorn::Vector3dT<float>(P[3 * j], P[3 * j + 1], P[3 * j + 2]), n);
        if (below < 0.0f) step += n * (-below * weight[j]);
    }
    return step;
}

// Aims lane k's ray of a shadow packet from `from` toward the light, leaving out the triangle the
// eye ray met. Returns false where the ray tracer cannot take it.
inline bool aimShadowRay(const frameRays& fr, const eyePacket& eye, int k, const vorn::Vector3dT<float>& from,
                         shadowPacket& shadow) {
    if (!(fr.lightInReach && withinReach(from.x, from.y, from.z))) return false;
    shadow.rays.org_x[k] = from.x;
    shadow.rays.org_y[k] = from.y;
    shadow.rays.org_z[k] = from.z;
    shadow.rays.tfar[k] = std::numeric_limits<float>::infinity();
    shadow.context.geomID[k] = eye.rays.hit.geomID[k];
    shadow.context.primID[k] = eye.rays.hit.primID[k];
    shadow.needed[k] = -1;
    return true;
}

// Readies lane k for rays over the light's disc from the smooth surface of pixel i.
inline void aimDisc(const frameRays& fr, const eyePacket& eye, int k, size_t i, shadowPackets& shadow) {
    const double t = eye.rays.ray.tfar[k];
    const vorn::Vector3dT<float> hit(float(eye.org[0][k] + t * eye.dir[0][k]), float(eye.org[1][k] + t * eye.dir[1][k]),
                                     float(eye.org[2][k] + t * eye.dir[2][k]));
    const vorn::Vector3dT<float> from = hit + smoothStep(fr, eye, k, hit);
    if (!(fr.lightInReach && withinReach(from.x, from.y, from.z))) {
        fr.seen[i] = truthState::uncounted;
        return;
    }
    shadow.soft[k] = true;
    shadow.from[k] = from;
    shadow.normal[k] = smoothNormal(fr, eye, k);
    // The horizon cuts the disc where the light's centre lies within the disc's angle of it.
    const float n = dot(shadow.normal[k], fr.L);
    shadow.straddles[k] = n * n < fr.horizonCut * shadow.normal[k].magSqr();
    shadow.disc.context.geomID[k] = eye.rays.hit.geomID[k];
    shadow.disc.context.primID[k] = eye.rays.hit.primID[k];
}

// The truth of every lane's pixel of row r from column c0 on, and a shadow ray from each surface
// it calls lit toward the light: from the visible surface for today's truth, from the smooth
// surface for what a viewer should see. Returns whether any shadow ray is needed.
inline bool judgeSurfaces(const frameRays& fr, const eyePacket& eye, int r, int c0, shadowPackets& shadow) {
    bool any = false;
    for (int k = 0; k < packet; k++) {
        shadow.faceted.needed[k] = shadow.smooth.needed[k] = 0;
        shadow.shared[k] = shadow.soft[k] = false;
        if (k >= eye.lanes) continue;
        const size_t i = size_t(r) * fr.w + c0 + k;
        truthState verdict = surfaceVerdict(fr, eye, k, i);
        if (fr.soft) {
            fr.visibility[i] = fr.seen[i] == truthState::shadowed ? 0.0f : 1.0f;
            // Part of the disc may rise above the horizon of a surface that turns from its centre.
            if (fr.seen[i] == truthState::shadowed) aimDisc(fr, eye, k, i, shadow);
        }
        if (verdict != truthState::lit && fr.seen[i] != truthState::lit) {
            fr.state[i] = verdict;
            continue;
        }
        const double t = eye.rays.ray.tfar[k];
        const vorn::Vector3dT<float> hit(float(eye.org[0][k] + t * eye.dir[0][k]), float(eye.org[1][k] + t * eye.dir[1][k]),
                                         float(eye.org[2][k] + t * eye.dir[2][k]));
        if (verdict == truthState::lit && !aimShadowRay(fr, eye, k, hit, shadow.faceted)) verdict = truthState::uncounted;
        fr.state[i] = verdict;
        if (fr.seen[i] == truthState::lit) {
            const vorn::Vector3dT<float> step = smoothStep(fr, eye, k, hit);
            shadow.shared[k] = verdict == truthState::lit && step.magSqr() == 0.0f;
            if (!shadow.shared[k] && !aimShadowRay(fr, eye, k, hit + step, shadow.smooth))
                fr.seen[i] = truthState::uncounted;
            if (fr.soft && fr.seen[i] == truthState::lit) aimDisc(fr, eye, k, i, shadow);
        }
        any = any || shadow.faceted.needed[k] || shadow.smooth.needed[k] || shadow.soft[k];
    }
    return any;
}

// A number in [0, 1) of its own for each pixel, sample and stratum grid (an integer hash), so that
// a frame's truth is the same on every run.
inline float jitter(uint32_t pixel, uint32_t sample, uint32_t salt) {
    uint32_t x = pixel * 0x9E3779B1u ^ (sample + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) * (1.0f / 16777216.0f);
}

// A point of the unit square onto the unit disc, keeping areas and neighbourhoods: squares
// about the centre become rings (Shirley and Chiu's concentric map).
inline void concentric(float u, float v, float& x, float& y) {
    const float a = 2.0f * u - 1.0f, b = 2.0f * v - 1.0f;
    const float quarter = float(M_PI / 4.0);
    if (a == 0.0f && b == 0.0f) {
        x = y = 0.0f;
    } else if (std::fabs(a) > std::fabs(b)) {
        x = a * std::cos(quarter * (b / a));
        y = a * std::sin(quarter * (b / a));
    } else {
        x = b * std::cos(2.0f * quarter - quarter * (a / b));
        y = b * std::sin(2.0f * quarter - quarter * (a / b));
    }
}

// One ray from each soft lane of the packet through stratum s of a side x side grid of the
// disc, the lanes toward the same stratum so that they travel together; counts those that reach
// the light. A ray below its surface's horizon reaches nothing and is not cast.
inline void castDiscStratum(const frameRays& fr, size_t i0, int side, int s, shadowPackets& shadow) {
    shadowPacket& p = shadow.disc;
    bool any = false;
    for (int k = 0; k < packet; k++) {
        p.needed[k] = 0;
        if (!shadow.soft[k]) continue;
        const uint32_t pixel = uint32_t(i0 + k);
        float x, y;
        concentric((float(s % side) + jitter(pixel, uint32_t(s), uint32_t(side))) / float(side),
                   (float(s / side) + jitter(pixel, uint32_t(s), uint32_t(side) + 977u)) / float(side), x, y);
        const vorn::Vector3dT<float> d =
            fr.L + fr.across[0] * (fr.discRadius * x) + fr.across[1] * (fr.discRadius * y);
        if (!(dot(shadow.normal[k], d) > 0.0f)) continue;
        p.rays.org_x[k] = shadow.from[k].x;
        p.rays.org_y[k] = shadow.from[k].y;
        p.rays.org_z[k] = shadow.from[k].z;
        p.rays.dir_x[k] = d.x;
        p.rays.dir_y[k] = d.y;
        p.rays.dir_z[k] = d.z;
        p.rays.tfar[k] = std::numeric_limits<float>::infinity();
        p.needed[k] = -1;
        any = true;
    }
    if (!any) return;
    rtcOccluded8(p.needed, fr.scene, &p.context.context, &p.rays);
    for (int k = 0; k < packet; k++) shadow.reached[k] += p.needed[k] && p.rays.tfar[k] >= 0.0f;
}

// Every ray of a side x side grid from each soft lane; whether any lane saw the disc partly hidden
// or has its horizon across the disc.
inline bool castDisc(const frameRays& fr, size_t i0, int side, shadowPackets& shadow) {
    for (int k = 0; k < packet; k++) shadow.reached[k] = 0;
    for (int s = 0; s < side * side; s++) castDiscStratum(fr, i0, side, s, shadow);
    for (int k = 0; k < packet; k++)
        if (shadow.soft[k] && (shadow.straddles[k] || (shadow.reached[k] != 0 && shadow.reached[k] != side * side)))
            return true;
    return false;
}

// The share of the light's disc that reaches each soft lane's smooth surface, of the `all` rays
// cast from it, its seen truth by that share, and today's truth there by whether half the disc or
// more reaches it.
inline void settleDisc(const frameRays& fr, size_t i0, int lanes, int all, const shadowPackets& shadow) {
    for (int k = 0; k < lanes; k++) {
        if (!shadow.soft[k]) continue;
        const size_t i = i0 + k;
        fr.visibility[i] = float(shadow.reached[k]) / float(all);
        fr.seen[i] = shadow.reached[k] == all ? truthState::lit
                     : shadow.reached[k] == 0 ? truthState::shadowed
                                              : truthState::penumbra;
        if (fr.state[i] == truthState::lit || fr.state[i] == truthState::shadowed)
            fr.state[i] = 2 * shadow.reached[k] >= all ? truthState::lit : truthState::shadowed;
    }
}

// A packet kept for a refinement to cast more rays from, none of them cast yet.
void keepPacket(std::vector<discPacket>& row, size_t i0, int lanes, const shadowPackets& shadow) {
    row.emplace_back();
    discPacket& p = row.back();
    p.first = i0;
    p.lanes = lanes;
    for (int k = 0; k < packet; k++) {
        p.soft[k] = shadow.soft[k];
        p.from[k] = shadow.from[k];
        p.normal[k] = shadow.normal[k];
        p.geomID[k] = shadow.disc.context.geomID[k];
        p.primID[k] = shadow.disc.context.primID[k];
    }
}

// Each soft lane's truth from the first rays; where they disagree, from all the rays afresh (or,
// in a refinement, from the first rays until it casts more).
inline void castDiscRays(const frameRays& fr, int r, int c0, int lanes, shadowPackets& shadow) {
    const size_t i0 = size_t(r) * fr.w + c0;
    int side = fr.firstSide ? fr.firstSide : fr.side;
    if (castDisc(fr, i0, side, shadow) && side != fr.side) {
        if (fr.pendingRows) {
            keepPacket(fr.pendingRows[r], i0, lanes, shadow);
        } else {
            side = fr.side;
            castDisc(fr, i0, side, shadow);
        }
    }
    settleDisc(fr, i0, lanes, side * side, shadow);
}

// Casts the shadow rays; a blocked one makes its pixel shadowed.
inline void castShadowRays(const frameRays& fr, int r, int c0, int lanes, shadowPackets& shadow) {
    for (shadowPacket* p : {&shadow.faceted, &shadow.smooth}) {
        bool any = false;
        for (int k = 0; k < lanes; k++) any = any || p->needed[k];
        if (any) rtcOccluded8(p->needed, fr.scene, &p->context.context, &p->rays);
    }
    for (int k = 0; k < lanes; k++) {
        const size_t i = size_t(r) * fr.w + c0 + k;
        if (shadow.faceted.needed[k] && shadow.faceted.rays.tfar[k] < 0.0f) fr.state[i] = truthState::shadowed;
        if (shadow.shared[k]) fr.seen[i] = fr.state[i];
        if (shadow.smooth.needed[k] && shadow.smooth.rays.tfar[k] < 0.0f) fr.seen[i] = truthState::shadowed;
    }
    if (fr.soft) castDiscRays(fr, r, c0, lanes, shadow);
}

// Row r of the drawing area (rows top first), a packet of pixels at a time: the eye rays, the
// verdict at each visible surface, the shadow rays.
void castRow(const frameRays& shared, int r) {
    // A copy of its own: nothing the row stores can alias it, so nothing of it is reloaded.
    const frameRays fr = shared;
    RTCIntersectContext eyeContext;
    rtcInitIntersectContext(&eyeContext);
    eyeContext.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    eyePacket eye;
    shadowPackets shadow;
    startPackets(fr.L, eye, shadow);
    if (fr.pendingRows) fr.pendingRows[r].clear();

    const double y = 2.0 * (fr.h - 1 - r + 0.5) / fr.h - 1.0;
    double yTerm[4];
    for (int k = 0; k < 4; k++) yTerm[k] = fr.inv[4 + k] * y;
    for (int c0 = 0; c0 < fr.w; c0 += packet) {
        aimEyeRays(fr, yTerm, c0, eye);
        castEyeRays(fr, eyeContext, eye);
        if (judgeSurfaces(fr, eye, r, c0, shadow)) castShadowRays(fr, r, c0, eye.lanes, shadow);
    }
}

// The disc of a light with a size as the rows sample it (see discSampling).
void sampleDisc(const vorn::Vector3dT<float>& L, const discSampling& disc, std::vector<float>& visibility,
                frameRays& fr) {
    const float length = std::sqrt(L.magSqr());
    fr.soft = disc.degrees > 0.0 && length > 0.0f;
    fr.visibility = nullptr;
    if (!fr.soft) {
        visibility.clear();
        return;
    }
    visibility.resize(size_t(fr.w) * size_t(fr.h));
    fr.visibility = visibility.data();
    fr.discRadius = float(std::tan(disc.degrees * M_PI / 180.0)) * length;
    const double sine = std::sin(disc.degrees * M_PI / 180.0);
    fr.horizonCut = float(sine * sine) * length * length;
    // Across the light: any direction off its line, then the one square to both.
    const vorn::Vector3dT<float> off = std::fabs(L.x) < 0.6f * length ? vorn::Vector3dT<float>(1, 0, 0)
                                                                      : vorn::Vector3dT<float>(0, 1, 0);
    vorn::Vector3dT<float> a = cross(L, off);
    a = a * (1.0f / std::sqrt(a.magSqr()));
    vorn::Vector3dT<float> b = cross(L, a);
    b = b * (1.0f / std::sqrt(b.magSqr()));
    fr.across[0] = a;
    fr.across[1] = b;
    fr.side = std::max(1, int(std::lround(std::sqrt(double(disc.rays)))));
    fr.firstSide = disc.firstRays > 0 ? std::max(1, int(std::lround(std::sqrt(double(disc.firstRays))))) : 0;
}

// Casts the frame; with pendingRows, a refinement's first step.
void castFrame(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const discSampling& disc,
               const capturedTriangles& tris, int w, int h, const std::vector<float>& glDepth, referenceFrame& f,
               std::vector<discPacket>* pendingRows) {
    f.w = w;
    f.h = h;
    const size_t n = size_t(w) * size_t(h);
    // Every pixel is written below, so the storage is only sized here.
    f.state.resize(n);
    f.seen.resize(n);
    f.onObject.resize(n);
    f.dotNL.resize(n);
    f.depth.resize(n);

    frameRays fr;
    for (int i = 0; i < 16; i++) fr.fwd[i] = clipFmWorld[i];
    if (!vorn::inverse(clipFmWorld, fr.inv)) {
        f.state.assign(n, truthState::uncounted);
        f.seen.assign(n, truthState::uncounted);
        f.onObject.assign(n, 0);
        f.dotNL.assign(n, 0.0f);
        f.depth.assign(n, 1.0f);
        f.visibility.clear();
        if (pendingRows)
            for (int r = 0; r < h; r++) pendingRows[r].clear();
        return;
    }
    fr.L = L;
    fr.scene = sceneOf(tris);
    fr.w = w;
    fr.h = h;
    fr.gls = glDepth.empty() ? nullptr : glDepth.data();
    fr.positions = tris.positions.data();
    fr.normals = tris.normals.data();
    fr.groundTriangles = tris.groundTriangles;
    fr.lightInReach = withinReach(L.x, L.y, L.z);
    fr.state = f.state.data();
    fr.seen = f.seen.data();
    fr.onObject = f.onObject.data();
    fr.dotNL = f.dotNL.data();
    fr.depth = f.depth.data();
    fr.pendingRows = pendingRows;
    sampleDisc(L, disc, f.visibility, fr);

    share_runs(size_t(h), 1, [&fr](size_t begin, size_t end) {
        for (int r = int(begin); r != int(end); r++) castRow(fr, r);
    });
}

// The j-th stratum of n that a refinement casts: a step of about n / golden ratio, which shares
// no factor with n, so that every run of them lies spread over the disc and all n together are
// each stratum once.
int spreadStratum(int j, int n) {
    int step = std::max(1, int(0.618034 * n));
    while (std::gcd(step, n) != 1) step++;
    return int((long(j) * step) % n);
}

// Strata [from, to) of the side x side grid from every packet row r keeps, and their truth by
// all the rays cast from them so far.
void refineRow(const frameRays& shared, int r, int from, int to) {
    const frameRays fr = shared;
    shadowPackets shadow;
    startShadowPacket(fr.L, shadow.disc);
    const int all = fr.side * fr.side;
    for (discPacket& p : fr.pendingRows[r]) {
        for (int k = 0; k < packet; k++) {
            shadow.soft[k] = p.soft[k];
            shadow.from[k] = p.from[k];
            shadow.normal[k] = p.normal[k];
            shadow.disc.context.geomID[k] = p.geomID[k];
            shadow.disc.context.primID[k] = p.primID[k];
            shadow.reached[k] = p.reached[k];
        }
        for (int j = from; j < to; j++) castDiscStratum(fr, p.first, fr.side, spreadStratum(j, all), shadow);
        for (int k = 0; k < packet; k++) p.reached[k] = shadow.reached[k];
        settleDisc(fr, p.first, p.lanes, to, shadow);
    }
}

// Everything the truth of a frame is cast from, end to end.
void castingKey(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const discSampling& disc,
                const capturedTriangles& tris, int w, int h, const std::vector<float>& glDepth,
                std::vector<float>& key) {
    key.clear();
    for (int i = 0; i < 16; i++) key.push_back(clipFmWorld[i]);
    for (float x : {L.x, L.y, L.z, float(disc.degrees), float(disc.rays), float(disc.firstRays), float(w), float(h),
                    float(tris.groundTriangles), float(tris.positions.size()), float(glDepth.size())})
        key.push_back(x);
    key.insert(key.end(), tris.positions.begin(), tris.positions.end());
    key.insert(key.end(), tris.normals.begin(), tris.normals.end());
    key.insert(key.end(), glDepth.begin(), glDepth.end());
}

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A refinement's first step: the frame with its first rays, its packets kept where they disagree.
void startRefinement(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const discSampling& disc,
                     const capturedTriangles& tris, int w, int h, const std::vector<float>& glDepth,
                     int firstRays, referenceFrame& f, discRefinement& refinement) {
    refinement.packets.resize(size_t(h));
    castFrame(clipFmWorld, L, disc, tris, w, h, glDepth, f, refinement.packets.data());
    bool any = false;
    for (const std::vector<discPacket>& row : refinement.packets) any = any || !row.empty();
    refinement.fine = 0;
    refinement.cast = any ? firstRays : refinement.target;
}

// A refinement's next step: up to `more` rays more from each kept packet.
void furtherRefinement(const vorn::Vector3dT<float>& L, const discSampling& disc, const capturedTriangles& tris,
                       int w, int h, int more, referenceFrame& f, discRefinement& refinement) {
    const int from = refinement.fine, to = std::min(refinement.target, from + std::max(1, more));
    frameRays fr;
    fr.L = L;
    fr.scene = sceneOf(tris);
    fr.w = w;
    fr.h = h;
    fr.state = f.state.data();
    fr.seen = f.seen.data();
    fr.pendingRows = refinement.packets.data();
    sampleDisc(L, disc, f.visibility, fr);
    share_runs(size_t(h), 1, [&fr, from, to](size_t begin, size_t end) {
        for (int r = int(begin); r != int(end); r++) refineRow(fr, r, from, to);
    });
    refinement.fine = refinement.cast = to;
}

}  // namespace

void cast_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const discSampling& disc,
                    const capturedTriangles& tris, int w, int h, const std::vector<float>& glDepth,
                    referenceFrame& f) {
    castFrame(clipFmWorld, L, disc, tris, w, h, glDepth, f, nullptr);
}

void refine_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const discSampling& disc,
                      const capturedTriangles& tris, int w, int h, const std::vector<float>& glDepth, int moving,
                      int more, referenceFrame& f, discRefinement& refinement) {
    const int side = std::max(1, int(std::lround(std::sqrt(double(disc.rays)))));
    const int firstSide = disc.firstRays > 0 ? std::max(1, int(std::lround(std::sqrt(double(disc.firstRays))))) : 0;
    // One refinement runs at a time: the scratch of its key is shared.
    static std::vector<float>& key = *new std::vector<float>;
    castingKey(clipFmWorld, L, disc, tris, w, h, glDepth, key);
    const bool same = sameBytes(key, refinement.castFrom);
    refinement.moved = !same && !refinement.castFrom.empty();
    if (!same) refinement.castFrom.swap(key);
    refinement.target = side * side;
    if (!(disc.degrees > 0.0) || firstSide == 0 || firstSide >= side) {
        // Nothing to refine: every call casts it all.
        castFrame(clipFmWorld, L, disc, tris, w, h, glDepth, f, nullptr);
        refinement.cast = refinement.fine = refinement.target;
        return;
    }
    if (refinement.moved) {
        // Moving, it may never stand still for a refinement: a few rays everywhere, to start one
        // from when it does.
        discSampling few = disc;
        few.rays = moving;
        few.firstRays = 0;
        castFrame(clipFmWorld, L, few, tris, w, h, glDepth, f, nullptr);
        refinement.packets.clear();
        refinement.fine = 0;
        refinement.cast = std::min(moving, refinement.target - 1);
    } else if (!same || refinement.packets.empty()) {
        startRefinement(clipFmWorld, L, disc, tris, w, h, glDepth, firstSide * firstSide, f, refinement);
    } else if (!refinement.done()) {
        furtherRefinement(L, disc, tris, w, h, more, f, refinement);
    }
}
