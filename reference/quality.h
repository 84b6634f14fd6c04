// How right a technique's frame is, judged pixel by pixel against the ray-cast reference. Plain
// functions on pixel arrays: every array holds one entry per pixel of the drawing area, rows top
// first, and pictures are tightly packed RGB bytes in that order.
#pragma once
#include <string>
#include <vector>

// What the reference says of one pixel.
enum class truthState : unsigned char {
    background,  // no surface: the eye ray leaves the scene
    shadowed,    // the light is hidden from the visible surface
    lit,         // the light reaches the visible surface
    uncounted,   // lit and shadowed look alike there, or the GL and the ray see different surfaces
    penumbra,    // a light with a size: part of its disc is hidden, part reaches the surface
};

// The reference of one frame.
struct referenceFrame {
    int w = 0, h = 0;
    std::vector<truthState> state;
    // What a viewer should see: every visible surface judged, the background too, with the truth
    // of the smooth surface that the mesh's vertex normals describe; uncounted only where the GL
    // and the ray see different surfaces.
    std::vector<truthState> seen;
    std::vector<unsigned char> onObject;  // 1 where the visible surface is an object's, 0 the ground's
    std::vector<float> dotNL;             // N.L there as the lighting program computes it, clamped to [0, 1]
    std::vector<float> depth;             // the ray's depth-buffer value there, 1 where it hits nothing
    // Under a light with a size, the share of its disc that reaches what a viewer sees (seen):
    // 1 lit, 0 shadowed, between them the penumbra. Empty under a light of size 0, a direction.
    std::vector<float> visibility;

    // The share of the light a viewer should see reaching pixel i: 1 or 0 by seen without a size.
    float visible(size_t i) const {
        return visibility.empty() ? (seen[i] == truthState::shadowed ? 0.0f : 1.0f) : visibility[i];
    }
};

// A surface is judged only where N.L reaches this: below it lit and shadowed look alike.
const float minimumDotNL = 0.1f;

// What a technique's shadowed pixel keeps of its lit colour: 0.2 where a shadow darkens the lit
// picture, the bare ambient term for the two techniques that relight the scene themselves.
double shadowed_ratio(int technique, double dotNL);

// Whether the technique, with these detail switches, draws a shadow picture at all: its
// diagnostic views show something else.
bool is_shadow_picture(int technique, const int details[3]);

// A pixel counts as darkened when its R+G+B lies below the midpoint between the "None" frame's
// S0 and the shadowed e * S0.
bool is_darkened(int sum, int noneSum, double ratio);

// What the darkening says of a pixel, by today's rules.
enum class darkeningVerdict : unsigned char { ignored, right, wronglyShadowed, wronglyLit };

// A pixel is visibly wrong when a channel of its colour lies more than this many levels (of 255)
// from the colour the truth expects there.
const int visibleLevels = 8;
// Pixels this near (in pixels, across or diagonally) to a place where what a viewer should see
// changes are near a true edge: an edge drawn a pixel off, or softened, is no fault inside a surface.
const int edgeReach = 3;

// The colour the truth expects of a pixel: the "None" frame's where it is lit or the
// background, and the technique's own shadowed colour (shadowed_ratio) where it is shadowed;
// in the penumbra, the shadowed colour and the visible share of the lit one's excess over it.
// Out of range where the pixel is not counted.
void expected_colour(const referenceFrame& truth, const std::vector<unsigned char>& none, int technique, size_t i,
                     double out[3]);

// The judge's word on one pixel: today's darkening verdict, and the drawn colour's visible error:
// its channel farthest from the expected colour, drawn minus expected, in levels (0 where the
// pixel is not counted or not a shadow picture's).
struct pixelVerdict {
    darkeningVerdict darkening = darkeningVerdict::ignored;
    short error = 0;

    bool tooDark() const { return error < -visibleLevels; }
    bool tooBright() const { return error > visibleLevels; }
};

struct qualityFigures {
    bool shadowPicture = true;
    long pixels = 0;  // all pixels of the drawing area
    long counted = 0, truthShadowed = 0;
    long wronglyShadowedGround = 0, wronglyShadowedObjects = 0;
    long wronglyLitGround = 0, wronglyLitObjects = 0;
    // What a viewer sees: visibly too dark and too bright pixels, anywhere and away from the
    // true edges, and the sum over the drawing area of each pixel's mean error over its channels.
    long tooDark = 0, tooBright = 0, tooDarkAway = 0, tooBrightAway = 0;
    double errorLevels = 0;
    // Under a light with a size: the pixels of the true penumbra, and the sum over them of how far
    // the visibility the technique drew, (drawn - shadowed) / (lit - shadowed) clamped to [0, 1]
    // by the channels' sums, lies from the truth's.
    bool softLight = false;
    long penumbraPixels = 0;
    double penumbraMiss = 0;

    long wronglyShadowed() const { return wronglyShadowedGround + wronglyShadowedObjects; }
    long wronglyLit() const { return wronglyLitGround + wronglyLitObjects; }
    // A count as a share of all the drawing area's pixels, in percent.
    double percent(long n) const { return pixels ? 100.0 * double(n) / double(pixels) : 0.0; }
    // The mean absolute error over the drawing area, in levels.
    double meanError() const { return pixels ? errorLevels / double(pixels) : 0.0; }
    // The mean error of the drawn visibility in the true penumbra, in percent.
    double penumbraError() const { return penumbraPixels ? 100.0 * penumbraMiss / double(penumbraPixels) : 0.0; }
};

// 1 where a pixel lies within edgeReach of a pixel whose truth.seen differs from its own.
void near_true_edges(const referenceFrame& truth, std::vector<unsigned char>& out);

// Judges the technique's frame against the "None" frame of the same world state: the verdict of
// every pixel (may be null) and the figures. Not a shadow picture: no pixel is judged.
qualityFigures classify_frame(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                              const std::vector<unsigned char>& none, int techniqueIndex, bool shadowPicture,
                              std::vector<pixelVerdict>* verdicts = nullptr);

// "quality: <name>: wrongly shadowed X.XX% (ground X.XX%, objects X.XX%), wrongly lit X.XX%
// (ground X.XX%, objects X.XX%), truth shadowed N px, counted N px, visibly too dark X.XX% (away
// from edges X.XX%), visibly too bright X.XX% (away from edges X.XX%), mean error X.XX levels"
// and, under a light with a size, ", penumbra error X.XX% over N px"; or
// "quality: <name>: not a shadow picture".
std::string quality_line(const char* techniqueName, const qualityFigures& figures);

// The visible figures in a few words, for a readout or a label: "wrong: X.XX% dark, Y.YY%
// bright", or "wrong: not a shadow picture".
std::string wrong_line(const qualityFigures& figures);

// The "None" picture with the pixels a viewer should see shadowed (truth.seen) darkened to 0.2,
// and those of the penumbra by the share of the light hidden from them.
std::vector<unsigned char> reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none);
void reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none,
                       std::vector<unsigned char>& out);

// The "None" picture in grey with the shadows a viewer should see a darker grey (the penumbra
// graded between the two); visibly too dark
// pixels tinted red and visibly too bright ones blue, the more the larger their error, and no
// other pixel either.
std::vector<unsigned char> error_map(const referenceFrame& truth, const std::vector<unsigned char>& none,
                                     const std::vector<pixelVerdict>& verdicts);
void error_map(const referenceFrame& truth, const std::vector<unsigned char>& none,
               const std::vector<pixelVerdict>& verdicts, std::vector<unsigned char>& out);
