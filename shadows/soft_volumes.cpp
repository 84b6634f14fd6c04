// "Soft Shadow Volumes": penumbra wedges (Assarsson and Akenine-Moeller, 2003) over the hard
// count of the light's centre. Seen from a surface point, the silhouette loops of the objects
// project onto the light's disc; the share of the disc they cover is the winding number at the
// disc's centre (the hard count) plus, for every projected edge that crosses the disc, the part
// of the disc between the edge and the centre's sight lines through its clipped ends. Only
// pixels inside an edge's wedge can have such a part, so each wedge is drawn over the pixels it
// may hold and adds that part, worked out in closed form, into a float buffer. Where loops
// overlap on the disc (a teapot's handle over its body, two casters over one another) that sum
// counts the overlap twice: each wedge also counts, for a few fixed points of the disc, how many
// loops its edge adds or takes away between the centre and the point, so that the final pass
// knows how many loops hold each point and takes away what the sum counted twice. An object's
// pixels see the disc from the smooth surface its vertex normals describe, not from the drawn
// facets: from one step out onto it, and without the part of the disc below its tangent plane.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/texture.h"
#include "scene/object.h"
#include "scene/world.h"
#include "shadows/passes.h"
#include "shadows/shadows.h"

typedef vorn::Vector3dT<double> vec3d;

namespace {

// The detail switches, read once a frame.
struct softVolumeSwitches {
    bool showWedges;    // blend every wedge's outline on the screen over the picture, in faint cyan
    bool hardOnly;      // the centre's hard count alone: the picture of "Mesh Shadow Volumes"
    bool addOverlaps;   // the shares' plain sum, counting twice what overlapping loops both hide
};

// The points of the disc whose loops are counted: the buffer's last three channels hold their
// counts, each channel as the digits of one number in base 16, each digit from -8 to 7; a float
// adds whole numbers exactly below 2^24, which six such digits stay within. The first channel
// holds the shares' sum. Eighteen points, turned apart from pixel to pixel (below), leave no grain
// a viewer sees where many loops overlap; six, at a sixth less of a frame's cost, did.
const int digits = 6, counted = 3 * digits;

// How many sides the polygon about the light's disc has that bounds a wedge's ends.
const int discSides = 8;
// How many threads build the wedges at most, and the fewest wedges worth one: about a
// millisecond's work, beside the tens of microseconds a thread takes to start.
const size_t wedgeThreads = 4, fewestAThread = 1000;
// How much nearer the eye a wedge's depth is taken than its nearest point, world units: more
// than the depth buffer's rounding at the scene, far less than any object.
const double depthMargin = 1e-2;
// How far a wedge reaches from its edge at most, world units: past every receiver of the scene
// when the light is so low that the ground under the scene lies farther.
const double farthestReach = 40.0;

// Each wedge fragment: the pixel's surface point from the scene's depth, in the light's frame
// (across the light in the disc's radii at unit distance, along it in world units) as the wedge's
// edge is given, stepped out onto the smooth surface, the edge seen from there on the light's disc
// (unit radius), clipped to the disc, and the signed part of the disc between the clipped edge and
// the centre's sight lines through its ends, as a share of the disc; for each counted point of
// the disc, one loop more or less where the clipped edge crosses the line from the centre to the
// point, the way it turns; and where the step crosses the edge's wall, the count there differs
// from the one made at the drawn point, and the share and every point's loops take up the
// difference.
// In a version of the language that has flat varyings: what is the same at every corner of a
// wedge reaches its fragments as it is, not interpolated. The fragments' depth test is made
// before they run, though they may discard: the wedge's nearest depth then spares the pixels of
// nearer surfaces all their work, about a tenth of a teapot frame's.
const char* wedgeVertex =
    "#version 150 compatibility\n"
    "/* xyz: the edge's ends, w: the lowest and past the highest height of the surface points this\n"
    "   part of the wedge answers for */\n"
    "flat out vec4 edgeA, edgeB;\n"
    "void main(void) {\n"
    "\tgl_Position=vec4(gl_Vertex.xyz,1.0);\n"
    "\tedgeA=gl_MultiTexCoord0; edgeB=gl_MultiTexCoord1;\n"
    "}\n";
const char* wedgeFragment =
    "#version 150 compatibility\n"
    "#extension GL_ARB_shader_image_load_store : enable\n"
    "layout(early_fragment_tests) in;\n"
    "flat in vec4 edgeA, edgeB;\n"
    "uniform sampler2D depth, surface;\n"
    "uniform mat4 lightFmWindow;\n"
    "uniform mat3 lightFmWorld;\n"
    "uniform vec4 heightFmWindow;\n"
    "uniform vec2 size; /* the depth texture's */\n"
    "uniform vec2 points[COUNTED]; /* the disc's counted points */\n"
    "uniform vec2 turns[9]; /* how they are turned, by the pixel's place in a square of three */\n"
    "/* The edge a..b seen from the point on the disc, clipped to it: false where none of it lies there */\n"
    "bool onDisc(vec3 a, vec3 b, out vec2 s0, out vec2 s1) {\n"
    "\tconst float near=1e-4;\n"
    "\tif (a.z<near && b.z<near) return false;\n"
    "\t/* the part of the edge toward the light only: what lies behind the point hides nothing */\n"
    "\tif (a.z<near) a=mix(a,b,(near-a.z)/(b.z-a.z));\n"
    "\tif (b.z<near) b=mix(b,a,(near-b.z)/(a.z-b.z));\n"
    "\tvec2 p=a.xy/a.z, d=b.xy/b.z-p;\n"
    "\tfloat dd=dot(d,d), pd=dot(p,d), roots=pd*pd-dd*(dot(p,p)-1.0);\n"
    "\tif (!(dd>0.0) || roots<=0.0) return false;\n"
    "\tfloat root=sqrt(roots), per=1.0/dd;\n"
    "\tfloat t0=max((-pd-root)*per,0.0), t1=min((-pd+root)*per,1.0);\n"
    "\ts0=p+t0*d, s1=p+t1*d;\n"
    "\treturn t0<t1;\n"
    "}\n"
    "/* The counted points' loops the clipped edge s0..s1 adds, as digits. The line from the centre\n"
    "   to a point crosses it where the point lies between the centre's sight lines through its\n"
    "   ends and beyond it; there one loop more runs round the point than round the centre, or one\n"
    "   less, as the edge turns about the centre. The points are turned by the pixel's place. */\n"
    "vec3 pointLoops(vec2 s0, vec2 s1, float turn) {\n"
    "\tivec2 cell=ivec2(gl_FragCoord.xy)%3;\n"
    "\tvec2 r=turns[3*cell.y+cell.x];\n"
    "\ts0=vec2(r.x*s0.x+r.y*s0.y,r.x*s0.y-r.y*s0.x); s1=vec2(r.x*s1.x+r.y*s1.y,r.x*s1.y-r.y*s1.x);\n"
    "\tvec2 e=s1-s0, pastS0=turn*vec2(-s0.y,s0.x), beforeS1=turn*vec2(s1.y,-s1.x), across=turn*vec2(-e.y,e.x);\n"
    "\tfloat line=dot(across,s0);\n"
    "\tvec3 loops=vec3(0.0);\n"
    "\tfor (int c=0; c<3; c++) {\n"
    "\t\tfloat digit=1.0;\n"
    "\t\tfor (int k=0; k<DIGITS; k++, digit*=16.0) {\n"
    "\t\t\tvec2 q=points[DIGITS*c+k];\n"
    "\t\t\tif (dot(pastS0,q)>=0.0 && dot(beforeS1,q)>=0.0 && dot(across,q)<line) loops[c]+=digit;\n"
    "\t\t}\n"
    "\t}\n"
    "\treturn -turn*loops;\n"
    "}\n"
    "/* The count at the point, less the count at the point stepped by q: -1, 0 or 1 as the step\n"
    "   crosses the wall the edge a..b sweeps away from the light, and which way */\n"
    "float wallCrossed(vec3 a, vec3 b, vec3 q) {\n"
    "\tfloat before=a.x*b.y-a.y*b.x, after=(a.x-q.x)*(b.y-q.y)-(a.y-q.y)*(b.x-q.x);\n"
    "\tfloat qa=q.x*a.y-q.y*a.x, qb=q.x*b.y-q.y*b.x;\n"
    "\tif (before*after>=0.0 || qa*qb>=0.0) return 0.0;\n"
    "\t/* where the step meets the edge's line, seen along the light: under the edge, or past it */\n"
    "\tif (mix(a.z,b.z,qa/(qa-qb))<=q.z*before/(before-after)) return 0.0;\n"
    "\treturn sign(before);\n"
    "}\n"
    "void main(void) {\n"
    "\tfloat z=texture2D(depth,gl_FragCoord.xy/size).r;\n"
    "\tif (z>=1.0) discard;\n"
    "\tvec4 c=vec4(gl_FragCoord.xy,z,1.0), w=lightFmWindow*c;\n"
    "\tfloat height=dot(heightFmWindow,c)/w.w;\n"
    "\tif (height<edgeA.w || height>=edgeB.w) discard;\n"
    "\t/* seen from the smooth surface, one step out from the drawn one; the count was made at the drawn one */\n"
    "\tvec3 q=lightFmWorld*texture2D(surface,gl_FragCoord.xy/size).rgb;\n"
    "\tvec3 a=edgeA.xyz-w.xyz/w.w, b=edgeB.xyz-w.xyz/w.w;\n"
    "\tfloat share=0.0;\n"
    "\tvec3 loops=vec3(0.0);\n"
    "\tvec2 s0, s1;\n"
    "\tif (onDisc(a-q,b-q,s0,s1)) {\n"
    "\t\tfloat cr=s0.x*s1.y-s0.y*s1.x;\n"
    "\t\tshare=(atan(cr,dot(s0,s1))-cr)/6.2831853;\n"
    "\t\tloops=pointLoops(s0,s1,sign(cr));\n"
    "\t}\n"
    "\t/* a loop more or less round the centre is one more or less round every point: a one in each digit */\n"
    "\tfloat crossed=wallCrossed(a,b,q);\n"
    "\tshare+=crossed;\n"
    "\tloops-=crossed*EVERY_DIGIT;\n"
    "\tif (abs(share)<1e-5 && loops==vec3(0.0)) discard;\n"
    "\tgl_FragColor=vec4(share,loops);\n"
    "}\n";

// The final pass: each pixel darkened by the share of the disc its loops leave uncovered. The
// shares' sum is the winding at the centre (the hard count) less what the loops cover, each
// overlap counted as often as loops lie over it. Of the loops the counted points find, the part
// that lies over another is the part of that cover counted twice: taken away as a proportion,
// the points' own miscount of the cover falls out, and found over the pixel's neighbours with the
// same hard count as well, most of what is left of it. What is left of the disc is cut by the
// smooth surface's horizon.
const char* shadeVertex = "void main(void) { gl_Position=vec4(gl_Vertex.xy,0.0,1.0); }\n";
const char* shadeFragment =
    "#version 130\n"
    "uniform sampler2D sums, surface;\n"
    "uniform usampler2D counts;\n"
    "uniform ivec4 summed; /* the pixels the wedges were summed over: the lowest, the highest */\n"
    "uniform float addOverlaps;\n"
    "/* the loops over the counted points at a pixel: how many in all, and how many over another */\n"
    "vec2 loopsAt(ivec2 at, float count) {\n"
    "\tvec4 s=texelFetch(sums,at,0);\n"
    "\tvec2 loops=vec2(0.0);\n"
    "\tfor (int c=1; c<4; c++) {\n"
    "\t\tfloat n=s[c];\n"
    "\t\tfor (int k=0; k<DIGITS; k++) {\n"
    "\t\t\t/* each digit from -8 to 7 */\n"
    "\t\t\tfloat digit=n-16.0*floor((n+8.0)/16.0);\n"
    "\t\t\tn=(n-digit)/16.0;\n"
    "\t\t\tloops+=max(vec2(count+digit,count+digit-1.0),0.0);\n"
    "\t\t}\n"
    "\t}\n"
    "\treturn loops;\n"
    "}\n"
    "void main(void) {\n"
    "\tivec2 at=ivec2(gl_FragCoord.xy);\n"
    "\tfloat count=float(texelFetch(counts,at,0).r);\n"
    "\tfloat covered=count-texelFetch(sums,at,0).r;\n"
    "\t/* where the loops cover nothing there is nothing to take away */\n"
    "\tif (addOverlaps<0.5 && covered>0.0) {\n"
    "\t\tvec2 loops=vec2(0.0);\n"
    "\t\tfor (int dy=-1; dy<=1; dy++)\n"
    "\t\t\tfor (int dx=-1; dx<=1; dx++) {\n"
    "\t\t\t\tivec2 next=clamp(at+ivec2(dx,dy),summed.xy,summed.zw);\n"
    "\t\t\t\tif (float(texelFetch(counts,next,0).r)==count) loops+=loopsAt(next,count);\n"
    "\t\t\t}\n"
    "\t\tif (loops.x>0.0) covered*=1.0-loops.y/loops.x;\n"
    "\t}\n"
    "\tfloat v=(1.0-clamp(covered,0.0,1.0))*texelFetch(surface,at,0).a; /* the disc's share above the horizon */\n"
    "\tgl_FragColor=vec4(0.0,0.0,0.0,0.8*(1.0-v));\n"
    "}\n";

// A program whose texts use COUNTED, DIGITS and EVERY_DIGIT, made with them defined after the
// language's version.
oglProgramObject* withCounted(const char* vertex, const char* fragment) {
    const std::string define = "#define COUNTED " + std::to_string(counted) + "\n#define DIGITS " +
                               std::to_string(digits) + "\n#define EVERY_DIGIT " +
                               std::to_string((std::pow(16.0, digits) - 1) / 15) + "\n";
    auto defined = [&](std::string text) {
        const size_t at = text.rfind("#version", 0) == 0 ? text.find('\n') + 1 : 0;
        return text.insert(at, define);
    };
    return oglProgramFromStrings(defined(vertex).c_str(), defined(fragment).c_str());
}

// The objects' visible surface, drawn again over the scene's depth, with what the smooth surface
// that the vertex normals describe changes there: the step out to it (for each corner, the way
// back up onto that corner's tangent plane where the point lies below it, weighed by how near
// the corner it lies), and the share of the light's disc above its tangent plane, where it shows
// its outward side to the eye. The plane cuts the unit disc at h from its centre. How far a point
// lies above each corner's plane is linear over the triangle: its corners hand it on, with their
// normals, through a stage that sees the whole triangle.
const char* surfaceVertex =
    "#version 150 compatibility\n"
    "/* as the lit scene's */\n"
    "uniform mat4 clipFmWorld;\n"
    "out vec3 corner, cornerNormal;\n"
    "void main(void) {\n"
    "\tvec4 world=gl_ModelViewMatrix*gl_Vertex;\n"
    "\tgl_Position=clipFmWorld*world;\n"
    "\tcorner=world.xyz/world.w;\n"
    "\tcornerNormal=normalize(gl_NormalMatrix*gl_Normal);\n"
    "}\n";
const char* surfaceGeometry =
    "#version 150 compatibility\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices=3) out;\n"
    "in vec3 corner[], cornerNormal[];\n"
    "uniform vec3 eye;\n"
    "out vec3 above, weight; /* above each corner's plane, and how near each corner */\n"
    "flat out vec3 n0, n1, n2, facet; /* the corners' normals, the face's toward the eye */\n"
    "void main(void) {\n"
    "\tvec3 f=cross(corner[1]-corner[0],corner[2]-corner[0]);\n"
    "\tif (dot(f,eye-corner[0])<0.0) f=-f;\n"
    "\tfor (int j=0; j<3; j++) {\n"
    "\t\tgl_Position=gl_in[j].gl_Position;\n"
    "\t\tfor (int i=0; i<3; i++) above[i]=dot(corner[j]-corner[i],cornerNormal[i]);\n"
    "\t\tweight=vec3(j==0,j==1,j==2);\n"
    "\t\tn0=cornerNormal[0]; n1=cornerNormal[1]; n2=cornerNormal[2]; facet=f;\n"
    "\t\tEmitVertex();\n"
    "\t}\n"
    "\tEndPrimitive();\n"
    "}\n";
const char* surfaceFragment =
    "#version 150 compatibility\n"
    "in vec3 above, weight;\n"
    "flat in vec3 n0, n1, n2, facet;\n"
    "uniform vec3 lightDir;\n"
    "uniform float tanSize;\n"
    "void main(void) {\n"
    "\tvec3 below=weight*min(above,0.0);\n"
    "\tvec3 step=-(below.x*n0+below.y*n1+below.z*n2);\n"
    "\tvec3 normal=weight.x*n0+weight.y*n1+weight.z*n2;\n"
    "\tfloat share=1.0;\n"
    "\tif (dot(normal,facet)>0.0) {\n"
    "\t\tfloat c=dot(normalize(normal),lightDir);\n"
    "\t\tfloat h=clamp(c/(tanSize*sqrt(max(1.0-c*c,1e-12))),-1.0,1.0);\n"
    "\t\tshare=1.0-(acos(h)-h*sqrt(1.0-h*h))/3.14159265;\n"
    "\t}\n"
    "\tgl_FragColor=vec4(step,share);\n"
    "}\n";

// A point of the screen's clip square and the edge whose wedge covers it: one corner of a
// wedge's quadrilateral. The edge runs from a to b the way one wall on it turns; an edge with
// more walls has as many wedges. The fragments only need a fragment input each for its ends,
// the heights being taken along with them: each input costs every triangle's set-up its share.
struct wedgeVertexData {
    float x, y, z;  // z: the depth of the wedge's nearest point, so that nearer surfaces are never shaded
    float a[3];     // one end, in the light's frame the fragments work in
    float lo;       // the lowest height of the surface points it answers for
    float b[3];     // the other end, alike
    float hi;       // past the highest height
};
// Each end and its height are handed to the GL as one four-component input.
static_assert(offsetof(wedgeVertexData, lo) == offsetof(wedgeVertexData, a) + 3 * sizeof(float) &&
                  offsetof(wedgeVertexData, hi) == offsetof(wedgeVertexData, b) + 3 * sizeof(float),
              "an end and its height lie side by side");

// A range of heights in the world that holds receivers: lo <= z < hi.
struct slab {
    double lo, hi;
};

// A silhouette edge in the world, and how many walls stand on it, signed as the mesh volumes
// sign them: positive where the loops seen from the light run from a to b counter-clockwise.
// With it, what each of its wedges takes from its ends: where the clip square sees them, and the
// ends in the light's frame, run the way its walls turn.
struct edge {
    vec3d a, b;
    int walls;
    vorn::Vector4dT<double> clipA, clipB;
    float from[3], to[3];
};

// The light's frame: its direction and two axes across it, so that u x v = lightDir.
struct lightFrame {
    vec3d l, u, v;
    explicit lightFrame(const vorn::Vector3dT<float>& d) : l(d.x, d.y, d.z) {
        l = l.dir();
        const vec3d ref = std::fabs(l.x) < 0.9 ? vec3d(1, 0, 0) : vec3d(0, 1, 0);
        u = cross(l, ref).dir();
        v = cross(l, u);
    }
};

// A point of the screen's clip square.
struct screenPoint {
    double x, y;
};

// What cutting away one side of a polygon adds: the area, doubled, and where its neighbours
// meet; no cut (an infinite area) where they do not meet beyond it.
struct cutAway {
    double added = HUGE_VAL;
    screenPoint meet = {0, 0};
};

// The most points that bound one wedge on the screen: each end's polygon about the disc, at two
// heights.
const int mostPoints = 2 * discSides * 2;

// One wedge's outline on the screen, in room for the most it may hold, so that no wedge
// allocates: its bounding points, then their convex hull (which needs twice their room while it
// is found), cut down to four corners, and what cutting each side of it would add.
struct wedgeOutline {
    screenPoint points[mostPoints];
    size_t count = 0;
    screenPoint hull[2 * mostPoints];
    size_t corners = 0;
    cutAway cuts[2 * mostPoints];
};

// The outline's points' convex hull, counter-clockwise from the lowest of the leftmost (Andrew's
// monotone chain).
void convexHull(wedgeOutline& o) {
    screenPoint *p = o.points, *hull = o.hull;
    const size_t n = o.count;
    std::sort(p, p + n, [](const screenPoint& a, const screenPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    size_t k = 0;
    auto turnsLeft = [&](const screenPoint& o, const screenPoint& a, const screenPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x) > 0;
    };
    for (size_t i = 0; i < n; i++) {
        while (k >= 2 && !turnsLeft(hull[k - 2], hull[k - 1], p[i])) k--;
        hull[k++] = p[i];
    }
    for (size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && !turnsLeft(hull[k - 2], hull[k - 1], p[i])) k--;
        hull[k++] = p[i];
    }
    o.corners = k > 1 ? k - 1 : k;
}

// Index i of a polygon of n corners, gone once round it at most.
size_t around(size_t i, size_t n) { return i >= n ? i - n : i; }

// What cutting away side i of the polygon (from corner i to the next) adds.
cutAway cutting(const screenPoint* poly, size_t n, size_t i) {
    auto cross2 = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    const size_t next = around(i + 1, n);
    const screenPoint &p0 = poly[around(i + n - 1, n)], &p1 = poly[i], &p2 = poly[next], &p3 = poly[around(next + 1, n)];
    const double d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p3.x, d2y = p2.y - p3.y;
    const double gapx = p2.x - p1.x, gapy = p2.y - p1.y;
    const double den = cross2(d1x, d1y, d2x, d2y);
    cutAway c;
    if (!(std::fabs(den) > 0.0)) return c;
    const double t = cross2(gapx, gapy, d2x, d2y) / den, u = cross2(gapx, gapy, d1x, d1y) / den;
    if (!(t >= 0.0) || !(u >= 0.0)) return c;
    c.meet = {p1.x + d1x * t, p1.y + d1y * t};
    c.added = std::fabs(cross2(gapx, gapy, c.meet.x - p1.x, c.meet.y - p1.y));
    return c;
}

// A quadrilateral holding the outline's hull, counter-clockwise: time after time the side whose
// two neighbours, extended until they meet, add the least area is cut away, which a convex
// polygon of five or more sides always has. A wedge is drawn as it rather than as the hull's fan
// of triangles: here every triangle and vertex handed to the GL costs more than the few pixels it
// adds, which the wedge's fragments discard. Should rounding leave no side to cut, the polygon's
// bounding box.
void fourCorners(wedgeOutline& o) {
    screenPoint* poly = o.hull;
    cutAway* cuts = o.cuts;
    size_t n = o.corners;
    for (size_t i = 0; i < n; i++) cuts[i] = cutting(poly, n, i);
    while (n > 4) {
        size_t cut = 0;
        for (size_t i = 1; i < n; i++)
            if (cuts[i].added < cuts[cut].added) cut = i;
        if (!(cuts[cut].added < HUGE_VAL)) {
            screenPoint lo = poly[0], hi = poly[0];
            for (size_t i = 0; i < n; i++) {
                lo = {std::min(lo.x, poly[i].x), std::min(lo.y, poly[i].y)};
                hi = {std::max(hi.x, poly[i].x), std::max(hi.y, poly[i].y)};
            }
            poly[0] = lo, poly[1] = {hi.x, lo.y}, poly[2] = hi, poly[3] = {lo.x, hi.y};
            o.corners = 4;
            return;
        }
        // The side's ends become the one point where its neighbours meet; only the cuts of the
        // sides about it change.
        const size_t gone = around(cut + 1, n);
        poly[cut] = cuts[cut].meet;
        std::copy(poly + gone + 1, poly + n, poly + gone);
        std::copy(cuts + gone + 1, cuts + n, cuts + gone);
        n--;
        const size_t at = gone < cut ? cut - 1 : cut;
        for (size_t k : {at + n - 2, at + n - 1, at, at + 1}) cuts[around(k, n)] = cutting(poly, n, around(k, n));
    }
    for (; n < 4; n++) poly[n] = poly[n - 1];
    o.corners = n;
}

// The frame's view, for the wedges: the world to the clip square, and the directions to the
// corners of the polygon about the light's disc, in the world and as the clip square sees them.
struct wedgeView {
    vorn::mat4 clip;
    vec3d sides[discSides];
    vorn::Vector4dT<double> clipSides[discSides];
    vec3d eye;  // where the eye is, in the world
    vorn::Vector4dT<double> toClip(const vec3d& p, double w) const {
        const auto column = [&](int j) {
            return vorn::Vector4dT<double>(clip.c[j].x, clip.c[j].y, clip.c[j].z, clip.c[j].w);
        };
        return column(0) * p.x + column(1) * p.y + column(2) * p.z + column(3) * w;
    }
};

// One caster's wedges: one on each of its silhouette edges for each range of its receivers'
// heights.
struct casterWedges {
    std::vector<slab> slabs;  // the heights of its receivers, disjoint
    std::vector<edge> edges;  // its silhouette edges
    size_t count() const { return slabs.size() * edges.size(); }
};

// Builds wedges in room of its own, so that several can build at once.
struct wedgeBuilder {
    wedgeOutline outline;                 // one wedge's outline on the screen
    std::vector<wedgeVertexData> wedges;  // the quadrilaterals built, four corners each
    void build(const wedgeView& view, const std::vector<casterWedges>& casters, size_t from, size_t to);
    void add(const wedgeView& view, const edge& e, const slab& heights);
};

// The wedges from..to of all the casters' own, counted caster by caster, range of heights by
// range, edge by edge.
void wedgeBuilder::build(const wedgeView& view, const std::vector<casterWedges>& casters, size_t from, size_t to) {
    wedges.clear();
    size_t first = 0;
    for (const casterWedges& c : casters) {
        for (size_t k = std::max(from, first); k < std::min(to, first + c.count()); k++)
            add(view, c.edges[(k - first) % c.edges.size()], c.slabs[(k - first) / c.edges.size()]);
        first += c.count();
    }
}

// The wedge of an edge holds every point from which the edge crosses the disc: the points behind
// the edge along the light's directions. Between two heights it lies in the convex hull of the
// polygons about the disc's directions from each end, at those heights (or at the end, where it
// lies lower); a quadrilateral about that hull's outline on the screen is drawn, or the whole
// screen when part of it lies behind the eye.
void wedgeBuilder::add(const wedgeView& view, const edge& e, const slab& heights) {
    wedgeOutline& o = outline;
    o.count = 0;
    bool behindEye = false, reaches = false;
    double nearest = HUGE_VAL;
    vec3d nearestPoint(0.0);
    for (int k = 0; k < 2; k++) {
        const vec3d& end = k ? e.b : e.a;
        const vorn::Vector4dT<double>& at = k ? e.clipB : e.clipA;
        bool endSeen = false;
        for (int i = 0; i < discSides; i++) {
            const vec3d& d = view.sides[i];
            // How far along -d the wedge's side meets each height: all of its length where it
            // never falls.
            auto to = [&](double z, double otherwise) {
                return d.z > 0 ? std::min(farthestReach, std::max(0.0, (end.z - z) / d.z)) : otherwise;
            };
            const double nearer = to(heights.hi, 0.0), farther = to(heights.lo, farthestReach);
            if (!(farther > 0.0)) continue;
            reaches = true;
            for (double along : {nearer, farther}) {
                // The end itself once, however many sides start there.
                if (along == 0.0 && std::exchange(endSeen, true)) continue;
                const vorn::Vector4dT<double> c = at - view.clipSides[i] * along;
                if (!(c.w > 1e-4)) behindEye = true;
                o.points[o.count++] = {c.x / c.w, c.y / c.w};
                if (c.z / c.w < nearest) nearest = c.z / c.w, nearestPoint = end - d * along;
            }
        }
    }
    if (!reaches) return;
    if (behindEye) {
        nearest = -1.0;
        o.hull[0] = {-1, -1}, o.hull[1] = {1, -1}, o.hull[2] = {1, 1}, o.hull[3] = {-1, 1};
        o.corners = 4;
    } else {
        convexHull(o);
    }
    if (o.corners < 3) return;
    if (!behindEye) {
        // Its depth a hair nearer the eye, so the scene's own rounding never hides it.
        const vorn::Vector4dT<double> n = view.toClip(nearestPoint + (view.eye - nearestPoint).dir() * depthMargin, 1.0);
        nearest = std::min(1.0, n.z / n.w);
    }
    fourCorners(o);
    for (int wall = 0; wall < std::abs(e.walls); wall++)
        for (size_t i = 0; i < o.corners; i++)
            wedges.push_back({float(o.hull[i].x), float(o.hull[i].y), float(nearest),
                              {e.from[0], e.from[1], e.from[2]}, float(heights.lo),
                              {e.to[0], e.to[1], e.to[2]}, float(heights.hi)});
}

// Where the object's centre lies in the world.
vec3d centreOf(const drawWorld& world, const drawObject& obj) {
    const vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(obj.pos, 1.0f);
    return vec3d(c.x, c.y, c.z);
}

// Whether the shape bounds a convex solid: every vertex lies on the inner side of every
// triangle's plane, to a hair of the shape's size.
bool isConvex(const shapeMesh& mesh) {
    if (!mesh.closed) return false;
    for (size_t t = 0; t < mesh.normals.size(); t++) {
        const vec3d n = mesh.normals[t].dir();
        const float* o = &mesh.xyzw[4 * mesh.triangles[3 * t]];
        for (unsigned v = 0; v < mesh.vertices(); v++) {
            const float* p = &mesh.xyzw[4 * v];
            if (dot(n, vec3d(p[0] - o[0], p[1] - o[1], p[2] - o[2])) > 1e-3 * mesh.radius) return false;
        }
    }
    return true;
}

// The window's viewport, and the least texture that holds it from the window's corner.
struct viewportBox {
    GLint vp[4];
    int w, h;
    viewportBox() {
        glGetIntegerv(GL_VIEWPORT, vp);
        w = vp[0] + vp[2], h = vp[1] + vp[3];
    }
};

// A rectangle of the window, in pixels.
struct windowRect {
    GLint x = 0, y = 0, w = 0, h = 0;
};

// One pass into a buffer of the window's size, for the life of the scope: the framebuffer bound
// with `colour` and `depth` attached, the colour cleared to `clear` within the rectangle the
// wedges cover; no depth or stencil test, scissored to that rectangle alone, since the compare
// view scissors the window but the buffers are drawn for the whole of it. All of it put back after.
class targetPass {
public:
    targetPass(GLuint fbo, GLuint colour, GLuint depth, const windowRect& covered, const float clear[4]) {
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            oglExit("soft shadow volumes", "the visibility buffer cannot be drawn into");
        glEnable(GL_SCISSOR_TEST);
        glScissor(covered.x, covered.y, covered.w, covered.h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_FALSE);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~targetPass() {
        glBlendEquation(GL_FUNC_ADD);
        glPopAttrib();
    }
    targetPass(const targetPass&) = delete;
    targetPass& operator=(const targetPass&) = delete;

private:
    framebufferScope framebuffers;
};

// Identity projection and modelview for the life of the scope, so that fixed-function vertices
// are given in clip coordinates; the matrices put back after.
struct clipCoordinates {
    clipCoordinates() {
        for (GLenum m : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(m);
            glPushMatrix();
            glLoadIdentity();
        }
    }
    ~clipCoordinates() {
        for (GLenum m : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(m);
            glPopMatrix();
        }
    }
};

// Textures bound to the first units in turn, each named to the program in use as its sampler, for
// the life of the scope; the units left empty after.
class boundTextures {
public:
    boundTextures(GLhandleARB program, std::initializer_list<std::pair<const char*, GLuint>> textures)
        : units(int(textures.size())) {
        int unit = 0;
        for (const auto& t : textures) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, t.second);
            glUniform1iARB(glGetUniformLocationARB(program, t.first), unit++);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    ~boundTextures() {
        for (int unit = units; unit-- > 0;) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    boundTextures(const boundTextures&) = delete;
    boundTextures& operator=(const boundTextures&) = delete;

private:
    int units;
};

}  // namespace

// What the technique keeps from frame to frame.
struct softShadowVolumes::workings {
    meshShadowVolumes hard;              // counts the centre's volumes
    GLuint depth = 0, fbo = 0;           // the scene's depth, the sums' framebuffer
    GLuint testDepth = 0;                // the scene's depth again, tested against as the sums are drawn, and the hard count
    GLuint sums = 0;                     // the wedges' sums: the shares, the counted points' loops
    GLuint surface = 0;                  // the step out to the smooth surface (rgb), the disc's share above its horizon (a)
    int w = 0, h = 0;                    // the size both textures were made for
    vec3d lightAxes[3];  // across the light in the disc's radii at unit distance, along it: the light's frame
    wedgeView view;                      // the frame's view, for the wedges
    std::vector<casterWedges> casters;   // per object: its wedges to build
    wedgeBuilder builders[wedgeThreads]; // one a thread that builds them
    std::vector<wedgeVertexData> wedges; // every wedge's quadrilateral, four corners each
    const shapeMesh* convexTested = nullptr;  // the shape `convex` was found for
    bool convex = false;                      // whether it bounds a convex solid

    ~workings();
    void makeBuffers(int width, int height);
    void findWedges(const drawWorld& world, double radius);
    void viewFor(const drawWorld& world, const lightFrame& light, double radius);
    void findReceivers(const drawWorld& world, size_t caster, const lightFrame& light, double spread,
                       const shapeMesh& mesh);
    void silhouette(const drawWorld& world, size_t caster);
    void buildWedges(size_t count);
    void objectBounds(const drawWorld& world, float lo[2], float hi[2]) const;
    windowRect covered;                  // the window's pixels some wedge or object covers, and so every counted one
    windowRect coveredIn(const viewportBox& box) const;
    void copyDepth(const viewportBox& box);
    void findSurface(const drawWorld& world, double radius);
    void sumShares(const drawWorld& world, const viewportBox& box);
    void drawWedges();
    void shade(const viewportBox& box, const softVolumeSwitches& on);
    void showWedges();
};

softShadowVolumes::softShadowVolumes() : own(new workings) {}
softShadowVolumes::~softShadowVolumes() {}

softShadowVolumes::workings::~workings() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depth) glDeleteTextures(1, &depth);
    if (testDepth) glDeleteTextures(1, &testDepth);
    if (sums) glDeleteTextures(1, &sums);
    if (surface) glDeleteTextures(1, &surface);
}

void softShadowVolumes::draw(const drawWorld& world) {
    set_shadow_detail_names("Show wedges", "Hard shadow only", "Add overlapping penumbrae");
    const softVolumeSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    const double radius = std::tan(double(light_size) * M_PI / 180.0);
    // The lit scene; its depth holds the surface points the light is seen from.
    world.drawScene();
    end_pass("the lit scene");
    // Count in the stencil buffer the centre's volumes that hold each visible point.
    own->hard.countInStencil(world);
    end_stencil_pass("the light's centre's volumes counted in the stencil buffer (counts as colours)");
    if (on.hardOnly || !(radius > 0.0)) {
        // A light with no size, or the hard shadow asked for: the mesh volumes' own picture.
        own->hard.shadeCounted(world);
        return;
    }
    // Bound every silhouette edge's wedge on the screen, while the rasteriser draws what is
    // handed to it so far.
    glFlush();
    own->findWedges(world, radius);
    // The visible surface's depth, from which each wedge pixel finds its point.
    const viewportBox box;
    own->copyDepth(box);
    // Per pixel of the objects, the step out onto their smooth surface and the share of the disc
    // above its horizon.
    own->findSurface(world, radius);
    // Sum, per pixel, the disc's shares that the edges cover or uncover.
    own->sumShares(world, box);
    // Darken each pixel by the share of the disc its loops and the horizon leave uncovered.
    own->shade(box, on);
    end_pass("darkened by the share of the light's disc the wedges and the horizon leave each pixel");
    // The diagnostic view: the wedges' outlines over the picture.
    if (on.showWedges) {
        own->showWedges();
        end_pass("the wedges' outlines");
    }
}

bool softShadowVolumes::silhouettes(const drawWorld& world, silhoutteConsumer& out) {
    own->hard.meshSilhouettes(world, out);
    return true;
}

void softShadowVolumes::workings::makeBuffers(int width, int height) {
    if (fbo && width == w && height == h) return;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &depth);
        glGenTextures(1, &testDepth);
        glGenTextures(1, &sums);
        glGenTextures(1, &surface);
    }
    w = width, h = height;
    auto make = [&](GLuint texture, GLint inside, GLenum format, GLenum type) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, inside, w, h, 0, format, type, nullptr);
        oglTextureType(oglTexture_nearest, GL_TEXTURE_2D);
    };
    make(depth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    // The depth tested against, with the hard count the final pass reads beside it.
    make(testDepth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    make(sums, GL_RGBA32F, GL_RGBA, GL_FLOAT);
    make(surface, GL_RGBA16F, GL_RGBA, GL_FLOAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void softShadowVolumes::workings::findWedges(const drawWorld& world, double radius) {
    const lightFrame light(world.lightDir);
    const shapeMesh& mesh = shapeOf(model_mode).mesh();
    viewFor(world, light, radius);
    casters.resize(world.objects.size());
    size_t count = 0;
    for (size_t o = 0; o < world.objects.size(); o++) {
        casters[o].slabs.clear();
        casters[o].edges.clear();
        if (mesh.triangles.empty()) continue;
        // Each wedge is drawn once per range of heights holding something it may shade, so
        // that the long stretch of it through empty air covers no pixel.
        findReceivers(world, o, light, radius / std::cos(M_PI / discSides), mesh);
        silhouette(world, o);
        count += casters[o].count();
    }
    buildWedges(count);
    // The wedges' bounds in the window: they hold every wall, and so every pixel counted. With
    // them the objects', whose horizon may cut the disc wherever they show.
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    float lo[2] = {1, 1}, hi[2] = {-1, -1};
    for (const wedgeVertexData& v : wedges)
        for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], (&v.x)[k]), hi[k] = std::max(hi[k], (&v.x)[k]);
    objectBounds(world, lo, hi);
    auto toWindow = [&](float ndc, int k) { return vp[k] + (std::max(-1.0f, std::min(1.0f, ndc)) + 1) * 0.5f * vp[k + 2]; };
    covered.x = GLint(std::floor(toWindow(lo[0], 0))) - 1, covered.y = GLint(std::floor(toWindow(lo[1], 1))) - 1;
    covered.w = std::max(0, GLint(std::ceil(toWindow(hi[0], 0))) + 1 - covered.x);
    covered.h = std::max(0, GLint(std::ceil(toWindow(hi[1], 1))) + 1 - covered.y);
}

// The frame's view, and the light's frame the fragments work in.
void softShadowVolumes::workings::viewFor(const drawWorld& world, const lightFrame& light, double radius) {
    double inv[16];
    // The centre of projection, which the clip square sends to (0, 0, 1, 0).
    view.eye = vorn::inverse(world.projMat * world.viewMat, inv) ? vec3d(inv[8], inv[9], inv[10]) / inv[11] : vec3d(0.0);
    view.clip = world.projMat * world.viewMat;
    lightAxes[0] = light.u / radius, lightAxes[1] = light.v / radius, lightAxes[2] = light.l;
    for (int i = 0; i < discSides; i++) {
        const double phi = 2 * M_PI * i / discSides, spread = radius / std::cos(M_PI / discSides);
        view.sides[i] = light.l + (light.u * std::cos(phi) + light.v * std::sin(phi)) * spread;
        view.clipSides[i] = view.toClip(view.sides[i], 0.0);
    }
}

// The wedges built in equal shares on a few threads, while the GL's own go on counting the
// volumes, and put together in the order they were found; on this thread alone when there are
// too few to be worth waking another.
void softShadowVolumes::workings::buildWedges(size_t count) {
    const size_t threads = std::max(size_t(1), std::min(wedgeThreads, count / fewestAThread));
    auto share = [&](size_t j) { return count * j / threads; };
    std::thread helpers[wedgeThreads - 1];
    for (size_t j = 1; j < threads; j++)
        helpers[j - 1] = std::thread([&, j] { builders[j].build(view, casters, share(j), share(j + 1)); });
    builders[0].build(view, casters, 0, share(1));
    for (std::thread& t : helpers)
        if (t.joinable()) t.join();
    wedges.swap(builders[0].wedges);
    for (size_t j = 1; j < threads; j++)
        wedges.insert(wedges.end(), builders[j].wedges.begin(), builders[j].wedges.end());
}

// The heights of what the caster's penumbra may fall on, merged into disjoint ranges: the ground,
// the caster itself, and every object whose bounding ball meets the cone about the caster's
// ball widened away from the light as the penumbra widens.
void softShadowVolumes::workings::findReceivers(const drawWorld& world, size_t c, const lightFrame& light,
                                                double spread, const shapeMesh& mesh) {
    const drawObject& caster = world.objects[c];
    std::vector<slab>& slabs = casters[c].slabs;
    // A hair beyond the shape's reach: its pushed-out edges and the depth's rounding.
    const double margin = 1e-2;
    const vec3d from = centreOf(world, caster);
    const double reach = mesh.radius, r = caster.size * reach * (1 + margin);
    slabs.assign(1, slab{world.ground - margin, world.ground + margin});
    // A convex caster's wedges hold none of its own surface but where it turns from the light,
    // which is darkened whole.
    if (&mesh != convexTested) convex = isConvex(mesh), convexTested = &mesh;
    for (const drawObject& obj : world.objects) {
        if (&obj == &caster && convex) continue;
        const vec3d rel = centreOf(world, obj) - from;
        const double r2 = obj.size * reach * (1 + margin), along = -dot(rel, light.l);
        if (along < -(r + r2) || (rel + light.l * along).mag() > r + r2 + std::max(along, 0.0) * spread) continue;
        slabs.push_back(slab{from.z + rel.z - r2, from.z + rel.z + r2});
    }
    std::sort(slabs.begin(), slabs.end(), [](const slab& x, const slab& y) { return x.lo < y.lo; });
    size_t k = 0;
    for (size_t i = 1; i < slabs.size(); i++) {
        if (slabs[i].lo <= slabs[k].hi)
            slabs[k].hi = std::max(slabs[k].hi, slabs[i].hi);
        else
            slabs[++k] = slabs[i];
    }
    slabs.resize(k + 1);
}

// The object's silhouette edges from the light's centre, as the counting pass swept its volume
// from them, so that the hard edge the stencil draws and the one each wedge works from are the
// same line.
void softShadowVolumes::workings::silhouette(const drawWorld& world, size_t caster) {
    const drawObject& obj = world.objects[caster];
    const meshShadowVolumes::sweep swept = hard.counted(world, caster);
    auto inLight = [&](const vec3d& p, float* out) {
        for (int k = 0; k < 3; k++) out[k] = float(dot(lightAxes[k], p));
    };
    const std::vector<int>& net = *swept.walls;
    std::vector<edge>& edges = casters[caster].edges;
    for (size_t i = 0; i < net.size(); i++) {
        if (!net[i]) continue;
        edge e;
        e.a = swept.inWorld(world, obj, (*swept.edges)[2 * i]), e.b = swept.inWorld(world, obj, (*swept.edges)[2 * i + 1]);
        e.walls = net[i];
        e.clipA = view.toClip(e.a, 1.0), e.clipB = view.toClip(e.b, 1.0);
        inLight(e.walls > 0 ? e.a : e.b, e.from);
        inLight(e.walls > 0 ? e.b : e.a, e.to);
        edges.push_back(e);
    }
}

// Widens the clip square's lo..hi to the boxes about the objects, or to all of it where one
// reaches behind the eye.
void softShadowVolumes::workings::objectBounds(const drawWorld& world, float lo[2], float hi[2]) const {
    const double reach = shapeOf(model_mode).reach * 1.01;
    for (const drawObject& obj : world.objects) {
        const vec3d c = centreOf(world, obj);
        const double r = obj.size * reach;
        for (int corner = 0; corner < 8; corner++) {
            const vec3d p(c.x + (corner & 1 ? r : -r), c.y + (corner & 2 ? r : -r), c.z + (corner & 4 ? r : -r));
            const vorn::Vector4dT<double> q = view.toClip(p, 1.0);
            const bool seen = q.w > 1e-4;
            for (int k = 0; k < 2; k++) {
                const double at = k ? q.y : q.x;
                lo[k] = seen ? std::min(lo[k], float(at / q.w)) : -1.0f;
                hi[k] = seen ? std::max(hi[k], float(at / q.w)) : 1.0f;
            }
        }
    }
}

// The objects drawn again into the surface target, over the scene's depth: what the smooth surface
// changes at each of their visible pixels (see surfaceFragment); elsewhere no step and all the disc.
void softShadowVolumes::workings::findSurface(const drawWorld& world, double radius) {
    static oglProgramObject* program = nullptr;
    if (!program) program = oglProgramFromStrings(surfaceVertex, surfaceGeometry, surfaceFragment);
    const GLhandleARB p = program->handle;
    const float flat[4] = {0, 0, 0, 1};
    const targetPass pass(fbo, surface, testDepth, covered, flat);
    glUseProgramObjectARB(p);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p, "clipFmWorld"), 1, GL_FALSE, world.projMat * world.viewMat);
    const vec3d l = lightAxes[2];
    glUniform3fARB(glGetUniformLocationARB(p, "lightDir"), float(l.x), float(l.y), float(l.z));
    glUniform3fARB(glGetUniformLocationARB(p, "eye"), float(view.eye.x), float(view.eye.y), float(view.eye.z));
    glUniform1fARB(glGetUniformLocationARB(p, "tanSize"), float(radius));
    // Only the visible surface, and of it the faces the eye sees; drawn a hair nearer, as its
    // depths round apart from the scene's own.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(shapeOf(model_mode).clockwise ? GL_CW : GL_CCW);
    world.drawObjects();
    glUseProgramObjectARB(0);
}

// The covered pixels that lie within the buffers, from the window's corner to the viewport's far one.
windowRect softShadowVolumes::workings::coveredIn(const viewportBox& box) const {
    windowRect r;
    r.x = std::max(0, covered.x), r.y = std::max(0, covered.y);
    r.w = std::max(0, std::min(box.w, covered.x + covered.w) - r.x);
    r.h = std::max(0, std::min(box.h, covered.y + covered.h) - r.y);
    return r;
}

void softShadowVolumes::workings::copyDepth(const viewportBox& box) {
    makeBuffers(box.w, box.h);
    // Only the pixels the wedges cover are ever read.
    const windowRect r = coveredIn(box);
    if (r.w == 0 || r.h == 0) return;
    for (GLuint t : {depth, testDepth}) {
        glBindTexture(GL_TEXTURE_2D, t);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.x, r.y, r.w, r.h);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void softShadowVolumes::workings::sumShares(const drawWorld& world, const viewportBox& box) {
    static oglProgramObject* program = nullptr;
    if (!program) {
        program = withCounted(wedgeVertex, wedgeFragment);
        // Points spread evenly over the disc, each standing for an equal share of it.
        float points[2 * counted];
        for (int i = 0; i < counted; i++) {
            const double r = std::sqrt((i + 0.5) / counted), phi = i * M_PI * (3.0 - std::sqrt(5.0));
            points[2 * i] = float(r * std::cos(phi)), points[2 * i + 1] = float(r * std::sin(phi));
        }
        // Neighbours see them turned apart, so that what the final pass finds over a pixel and
        // its neighbours comes from nine times as many points of the disc.
        float turns[2 * 9];
        for (int k = 0; k < 9; k++) turns[2 * k] = float(std::cos(2 * M_PI * k / 9)), turns[2 * k + 1] = float(std::sin(2 * M_PI * k / 9));
        glUseProgramObjectARB(program->handle);
        glUniform2fvARB(glGetUniformLocationARB(program->handle, "points"), counted, points);
        glUniform2fvARB(glGetUniformLocationARB(program->handle, "turns"), 9, turns);
    }
    double inv[16];
    if (!vorn::inverse(world.projMat * world.viewMat, inv)) return;
    // From the window's pixels and depths to the clip square, to the world, into the light's frame.
    const double clipFmWindow[4][4] = {{2.0 / box.vp[2], 0, 0, -1.0 - 2.0 * box.vp[0] / box.vp[2]},
                                       {0, 2.0 / box.vp[3], 0, -1.0 - 2.0 * box.vp[1] / box.vp[3]},
                                       {0, 0, 2, -1},
                                       {0, 0, 0, 1}};
    double worldFmWindow[4][4] = {};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) worldFmWindow[i][j] += inv[4 * k + i] * clipFmWindow[k][j];
    float lightFmWindow[16], heightFmWindow[4];
    for (int j = 0; j < 4; j++) {
        const vec3d column(worldFmWindow[0][j], worldFmWindow[1][j], worldFmWindow[2][j]);
        for (int i = 0; i < 3; i++) lightFmWindow[4 * j + i] = float(dot(lightAxes[i], column));
        lightFmWindow[4 * j + 3] = float(worldFmWindow[3][j]);
        heightFmWindow[j] = float(worldFmWindow[2][j]);
    }

    const float nothing[4] = {0, 0, 0, 0};
    const targetPass pass(fbo, sums, testDepth, covered, nothing);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    const GLhandleARB p = program->handle;
    glUseProgramObjectARB(p);
    const boundTextures inputs(p, {{"depth", depth}, {"surface", surface}});
    float lightFmWorld[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) lightFmWorld[3 * j + i] = float(lightAxes[i][j]);
    glUniformMatrix3fvARB(glGetUniformLocationARB(p, "lightFmWorld"), 1, GL_FALSE, lightFmWorld);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p, "lightFmWindow"), 1, GL_FALSE, lightFmWindow);
    glUniform4fvARB(glGetUniformLocationARB(p, "heightFmWindow"), 1, heightFmWindow);
    glUniform2fARB(glGetUniformLocationARB(p, "size"), float(box.w), float(box.h));
    drawWedges();
    glUseProgramObjectARB(0);
}

void softShadowVolumes::workings::drawWedges() {
    if (wedges.empty()) return;
    // Only where the visible surface lies beyond the wedge's nearest point.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const wedgeVertexData* v = wedges.data();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof *v, &v->x);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, sizeof *v, v->b);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, sizeof *v, v->a);
    glDrawArrays(GL_QUADS, 0, GLsizei(wedges.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_DEPTH_TEST);
}

// The pixels the wedges were summed over, in one pass: the hard count is read beside the depth.
void softShadowVolumes::workings::shade(const viewportBox& box, const softVolumeSwitches& on) {
    static oglProgramObject* program = nullptr;
    if (!program) program = withCounted(shadeVertex, shadeFragment);
    const GLhandleARB p = program->handle;
    glUseProgramObjectARB(p);
    const boundTextures inputs(p, {{"sums", sums}, {"counts", testDepth}, {"surface", surface}});
    const windowRect summed = coveredIn(box);
    glUniform4iARB(glGetUniformLocationARB(p, "summed"), summed.x, summed.y, summed.x + summed.w - 1, summed.y + summed.h - 1);
    glUniform1fARB(glGetUniformLocationARB(p, "addOverlaps"), on.addOverlaps ? 1.0f : 0.0f);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_SCISSOR_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // Only where the wedges were summed, within whatever part of the window is being drawn.
    windowRect r = covered;
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint s[4];
        glGetIntegerv(GL_SCISSOR_BOX, s);
        const GLint sx1 = std::min(r.x + r.w, s[0] + s[2]), sy1 = std::min(r.y + r.h, s[1] + s[3]);
        r.x = std::max(r.x, s[0]), r.y = std::max(r.y, s[1]);
        r.w = std::max(0, sx1 - r.x), r.h = std::max(0, sy1 - r.y);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.w, r.h);
    drawClipSquare();
    glPopAttrib();
    glUseProgramObjectARB(0);
}

void softShadowVolumes::workings::showWedges() {
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.0f, 1.0f, 1.0f, 0.06f);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(wedgeVertexData), &wedges.data()->x);
    {
        const clipCoordinates identity;
        glDrawArrays(GL_QUADS, 0, GLsizei(wedges.size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}
