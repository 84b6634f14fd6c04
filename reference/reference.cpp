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

#include "demo/display.h"
#include "reference/workers.h"
#include "scene/world.h"

namespace {

typedef double dmat[16];  // column-major, as vorn::mat4

bool invert(const vorn::mat4& m, dmat inv) {
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = m(i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; c++) {
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (a[p][c] == 0.0) return false;
        for (int k = 0; k < 8; k++) std::swap(a[c][k], a[p][k]);
        double d = a[c][c];
        for (int k = 0; k < 8; k++) a[c][k] /= d;
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            double f = a[r][c];
            for (int k = 0; k < 8; k++) a[r][k] -= f * a[c][k];
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) inv[4 * j + i] = a[i][j + 4];
    return true;
}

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
        Check("Reading the depth buffer");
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
    Check("Reading the depth buffer");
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
    cast_reference(world.projMat * world.viewMat, world.lightDir, tris, w, h, glDepth, f);
}

void cast_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& L, const capturedTriangles& tris,
                    int w, int h, const std::vector<float>& glDepth, referenceFrame& f) {
    f.w = w;
    f.h = h;
    const size_t n = size_t(w) * size_t(h);
    // Every pixel is written below, so the storage is only sized here.
    f.state.resize(n);
    f.onObject.resize(n);
    f.dotNL.resize(n);
    f.depth.resize(n);

    // The very matrix the GL was given, inverted in double precision.
    dmat fwd, inv;
    for (int i = 0; i < 16; i++) fwd[i] = clipFmWorld[i];
    if (!invert(clipFmWorld, inv)) {
        f.state.assign(n, truthState::uncounted);
        f.onObject.assign(n, 0);
        f.dotNL.assign(n, 0.0f);
        f.depth.assign(n, 1.0f);
        return;
    }
    RTCScene scene = sceneOf(tris);

    // Plain pointers: a byte store may alias anything, and through the vectors every one of them
    // would reload every array's address.
    truthState* const state = f.state.data();
    unsigned char* const onObject = f.onObject.data();
    float* const dotNL = f.dotNL.data();
    float* const depth = f.depth.data();
    const float* const gls = glDepth.empty() ? nullptr : glDepth.data();
    const float* const normals = tris.normals.data();
    const size_t groundTriangles = tris.groundTriangles;
    const float inf = std::numeric_limits<float>::infinity();
    const bool lightInReach = withinReach(L.x, L.y, L.z);

    const double xStep = 2.0 / w;
    auto castRow = [&](int r) {
        RTCIntersectContext eyeContext;
        rtcInitIntersectContext(&eyeContext);
        eyeContext.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        shadowContext shadow;
        rtcInitIntersectContext(&shadow.context);
        shadow.context.filter = skipStart;
        shadow.context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;

        // What every packet of the row shares; the ray tracer leaves it as it is.
        alignas(32) RTCRayHit8 eyeRays;
        alignas(32) RTCRay8 shadowRays;
        for (int k = 0; k < packet; k++) {
            eyeRays.ray.tnear[k] = 0.0f;
            eyeRays.ray.mask[k] = ~0u;
            eyeRays.ray.id[k] = unsigned(k);
            eyeRays.ray.flags[k] = 0;
            eyeRays.ray.time[k] = 0.0f;
            shadowRays.dir_x[k] = L.x;
            shadowRays.dir_y[k] = L.y;
            shadowRays.dir_z[k] = L.z;
            shadowRays.tnear[k] = shadowStart;
            shadowRays.mask[k] = ~0u;
            shadowRays.id[k] = unsigned(k);
            shadowRays.flags[k] = 0;
            shadowRays.time[k] = 0.0f;
        }

        // One eye ray through each pixel centre, from the near plane, where the GL starts drawing:
        // inv * (x, y, z, 1) is linear in z, mid + z * col2 at z = 0 and at the near plane z = -1.
        // Along the ray the normalised depth is (a + b t) / (c + d t). The lanes are worked out
        // side by side, each a lane of the machine's vectors.
        const int glRow = h - 1 - r;
        const double y = 2.0 * (glRow + 0.5) / h - 1.0;
        double yTerm[4];
        for (int k = 0; k < 4; k++) yTerm[k] = inv[4 + k] * y;
        alignas(32) double org[3][packet], dir[3][packet], a[packet], b[packet], c[packet], d[packet];
        alignas(32) double zNdc[packet], q[packet];

        for (int c0 = 0; c0 < w; c0 += packet) {
            const int lanes = std::min(packet, w - c0);
            for (int k = 0; k < packet; k++) {
                const double x = (c0 + std::min(k, lanes - 1) + 0.5) * xStep - 1.0;
                double mid[4], near[4];
                for (int j = 0; j < 4; j++) {
                    mid[j] = inv[j] * x + yTerm[j] + inv[12 + j];
                    near[j] = mid[j] - inv[8 + j];
                }
                // Both lie in front of the eye (w > 0), so the direction may keep the positive
                // factor mid.w * near.w instead of dividing it out.
                const double rn = 1.0 / near[3];
                for (int j = 0; j < 3; j++) {
                    org[j][k] = near[j] * rn;
                    dir[j][k] = mid[j] * near[3] - near[j] * mid[3];
                }
                a[k] = fwd[2] * org[0][k] + fwd[6] * org[1][k] + fwd[10] * org[2][k] + fwd[14];
                b[k] = fwd[2] * dir[0][k] + fwd[6] * dir[1][k] + fwd[10] * dir[2][k];
                c[k] = fwd[3] * org[0][k] + fwd[7] * org[1][k] + fwd[11] * org[2][k] + fwd[15];
                d[k] = fwd[3] * dir[0][k] + fwd[7] * dir[1][k] + fwd[11] * dir[2][k];
            }
            for (int k = 0; k < packet; k++) {
                eyeRays.ray.org_x[k] = float(org[0][k]);
                eyeRays.ray.org_y[k] = float(org[1][k]);
                eyeRays.ray.org_z[k] = float(org[2][k]);
                eyeRays.ray.dir_x[k] = float(dir[0][k]);
                eyeRays.ray.dir_y[k] = float(dir[1][k]);
                eyeRays.ray.dir_z[k] = float(dir[2][k]);
                eyeRays.ray.tfar[k] = inf;
                eyeRays.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                eyeRays.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
            }
            int valid[packet];
            bool anyEye = false;
            for (int k = 0; k < packet; k++) {
                valid[k] = k < lanes && withinReach(eyeRays.ray.org_x[k], eyeRays.ray.org_y[k], eyeRays.ray.org_z[k]) &&
                                   withinReach(eyeRays.ray.dir_x[k], eyeRays.ray.dir_y[k], eyeRays.ray.dir_z[k])
                               ? -1
                               : 0;
                anyEye = anyEye || valid[k];
            }
            if (anyEye) rtcIntersect8(valid, scene, &eyeContext, &eyeRays);

            // The depth where each ray stopped (meaningless, and unused, where it met nothing).
            for (int k = 0; k < packet; k++) {
                const double t = eyeRays.ray.tfar[k];
                q[k] = 1.0 / (c[k] + d[k] * t);
                zNdc[k] = (a[k] + b[k] * t) * q[k];
            }

            // What the truth says at each visible surface before the shadow ray, `lit` where the
            // shadow ray decides.
            int needed[packet];
            bool any = false;
            for (int k = 0; k < packet; k++) {
                needed[k] = 0;
                if (k >= lanes) continue;
                const size_t i = size_t(r) * w + c0 + k;
                const float gl = gls ? gls[i] : -1.0f;
                const unsigned geom = eyeRays.hit.geomID[k];
                if (!valid[k]) {
                    state[i] = truthState::uncounted;
                    onObject[i] = 0;
                    dotNL[i] = 0.0f;
                    depth[i] = 1.0f;
                    continue;
                }
                if (geom == RTC_INVALID_GEOMETRY_ID) {
                    // Nothing on the ray; a GL surface there is a silhouette's edge.
                    state[i] = (gl < 0.0f || gl >= 1.0f) ? truthState::background : truthState::uncounted;
                    onObject[i] = 0;
                    dotNL[i] = 0.0f;
                    depth[i] = 1.0f;
                    continue;
                }
                depth[i] = float(0.5 * (zNdc[k] + 1.0));
                const bool object = geom == objectsID;
                onObject[i] = object;
                const unsigned prim = eyeRays.hit.primID[k];
                const float* nv = &normals[9 * ((object ? groundTriangles : 0) + prim)];
                const float u = eyeRays.hit.u[k], v = eyeRays.hit.v[k];
                const float s = 1.0f - u - v;
                vorn::Vector3dT<float> N(s * nv[0] + u * nv[3] + v * nv[6], s * nv[1] + u * nv[4] + v * nv[7],
                                         s * nv[2] + u * nv[5] + v * nv[8]);
                const float nl = std::min(1.0f, std::max(0.0f, dot(N, L) * reciprocalLength(N.magSqr())));
                dotNL[i] = nl;

                truthState verdict = truthState::lit;
                if (gl >= 1.0f) {
                    verdict = truthState::uncounted;
                } else if (gl >= 0.0f) {
                    // How far along the ray the GL's surface lies from the ray's, through the
                    // depth's slope there, (bc - ad) q^2, against the distance from the eye,
                    // (c + d t) / d.
                    const double z = 2.0 * double(gl) - 1.0;
                    if (!(std::fabs(z - zNdc[k]) * std::fabs(d[k]) <=
                          sameSurface * std::fabs((b[k] * c[k] - a[k] * d[k]) * q[k])))
                        verdict = truthState::uncounted;
                }
                if (verdict == truthState::lit) {
                    // The side the eye sees must face the light.
                    const float ng[3] = {eyeRays.hit.Ng_x[k], eyeRays.hit.Ng_y[k], eyeRays.hit.Ng_z[k]};
                    const double toLight = ng[0] * L.x + ng[1] * L.y + ng[2] * L.z;
                    const double toEye = -(ng[0] * dir[0][k] + ng[1] * dir[1][k] + ng[2] * dir[2][k]);
                    if (toLight * toEye <= 0.0 || nl < minimumDotNL) verdict = truthState::uncounted;
                }
                // From the visible surface toward the light.
                const double t = eyeRays.ray.tfar[k];
                shadowRays.org_x[k] = float(org[0][k] + t * dir[0][k]);
                shadowRays.org_y[k] = float(org[1][k] + t * dir[1][k]);
                shadowRays.org_z[k] = float(org[2][k] + t * dir[2][k]);
                if (verdict == truthState::lit &&
                    !(lightInReach && withinReach(shadowRays.org_x[k], shadowRays.org_y[k], shadowRays.org_z[k])))
                    verdict = truthState::uncounted;
                state[i] = verdict;
                if (verdict != truthState::lit) continue;
                needed[k] = -1;
                any = true;
                shadowRays.tfar[k] = inf;
                shadow.geomID[k] = geom;
                shadow.primID[k] = eyeRays.hit.primID[k];
            }
            if (!any) continue;
            rtcOccluded8(needed, scene, &shadow.context, &shadowRays);
            for (int k = 0; k < lanes; k++)
                if (needed[k] && shadowRays.tfar[k] < 0.0f) state[size_t(r) * w + c0 + k] = truthState::shadowed;
        }
    };

    share_runs(size_t(h), 1, [&](size_t begin, size_t end) {
        for (int r = int(begin); r != int(end); r++) castRow(r);
    });
}
