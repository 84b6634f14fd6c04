#include "reference/quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "reference/workers.h"
#include "shadows/techniques.h"

namespace {

// Whether the list's technique relights the scene with only the ambient term in shadow; an
// index outside the list darkens, as most techniques do.
bool keepsAmbientOnly(int technique) {
    return technique >= 0 && technique < shadow_technique_count && shadow_techniques[technique].ambientInShadow;
}

// The bytes are promoted to int before adding, so the sum runs from 0 to 765 without wrapping.
int sumAt(const std::vector<unsigned char>& rgb, size_t i) { return rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]; }

}  // namespace

// Expected brightness of a shadowed pixel as a fraction of its lit brightness. With only the
// ambient term left it depends on the slope: dotNL 1 gives 0.1 / 0.9, about 0.11, while dotNL 0
// gives 1, where shadow changes nothing.
double shadowed_ratio(int technique, double dotNL) {
    if (keepsAmbientOnly(technique)) return 0.1 / (0.1 + 0.8 * dotNL);
    return 0.2;
}

bool is_shadow_picture(int technique, const int details[3]) {
    if (technique < 0 || technique >= shadow_technique_count) return true;
    // Bit i of views marks detail switch i as one that replaces the shadow picture. With views 5
    // (binary 101), switch 0 or 2 makes the result false and switch 1 has no effect.
    for (int i = 0; i < 3; i++)
        if (details[i] && (shadow_techniques[technique].views >> i & 1u)) return false;
    return true;
}

// The threshold lies midway between the lit sum and the expected shadowed sum. For noneSum 300 and
// ratio 0.2 it is 180, so 179 is dark and 180 is not. A noneSum of 0 never yields dark.
bool is_darkened(int sum, int noneSum, double ratio) {
    // A sum on the threshold itself is not below it, whatever the rounding of the ratio.
    return double(sum) < double(noneSum) * (1.0 + ratio) / 2.0 - 1e-9;
}

void expected_colour(const referenceFrame& truth, const std::vector<unsigned char>& none, int technique, size_t i,
                     double out[3]) {
    const truthState s = truth.seen[i];
    if (s == truthState::penumbra) {
        const double ratio = shadowed_ratio(technique, truth.dotNL[i]);
        const double share = ratio + truth.visibility[i] * (1.0 - ratio);
        for (int c = 0; c < 3; c++) out[c] = none[3 * i + c] * share;
        return;
    }
    if (s != truthState::lit && s != truthState::background && s != truthState::shadowed) {
        out[0] = out[1] = out[2] = -1000.0;
        return;
    }
    const double ratio = s == truthState::shadowed ? shadowed_ratio(technique, truth.dotNL[i]) : 1.0;
    for (int c = 0; c < 3; c++) out[c] = none[3 * i + c] * ratio;
}

void near_true_edges(const referenceFrame& truth, std::vector<unsigned char>& out) {
    const int w = truth.w, h = truth.h;
    const size_t n = size_t(w) * size_t(h);
    // The least and greatest state along each row's window, then down each column's window of
    // those: they differ exactly where some pixel within reach differs from the pixel itself.
    // Kept from call to call (the error view judges every frame), one pair a calling thread; the
    // workers reach this thread's pair through the references.
    static thread_local std::vector<unsigned char> loKept, hiKept;
    std::vector<unsigned char>&lo = loKept, &hi = hiKept;
    lo.resize(n);
    hi.resize(n);
    out.resize(n);
    const unsigned char* seen = reinterpret_cast<const unsigned char*>(truth.seen.data());
    share_runs(size_t(h), 16, [&](size_t begin, size_t end) {
        for (size_t r = begin; r != end; r++)
            for (int c = 0; c < w; c++) {
                unsigned char a = 255, b = 0;
                for (int x = std::max(0, c - edgeReach); x <= std::min(w - 1, c + edgeReach); x++) {
                    a = std::min(a, seen[r * w + x]);
                    b = std::max(b, seen[r * w + x]);
                }
                lo[r * w + c] = a, hi[r * w + c] = b;
            }
    });
    share_runs(size_t(h), 16, [&](size_t begin, size_t end) {
        for (int r = int(begin); r != int(end); r++)
            for (int c = 0; c < w; c++) {
                unsigned char a = 255, b = 0;
                for (int y = std::max(0, r - edgeReach); y <= std::min(h - 1, r + edgeReach); y++) {
                    a = std::min(a, lo[size_t(y) * w + c]);
                    b = std::max(b, hi[size_t(y) * w + c]);
                }
                out[size_t(r) * w + c] = a != b;
            }
    });
}

namespace {

// The figures of a run of pixels, [shadowed][object] for the wrong ones, and the visible error's;
// runs go to all cores (the error view judges every frame) and add up.
struct tally {
    long counted = 0, truthShadowed = 0, wrong[2][2] = {{0, 0}, {0, 0}};
    long visible[2][2] = {{0, 0}, {0, 0}};  // [too bright][away from edges]
    double levels = 0;
    long penumbra = 0;
    double penumbraMiss = 0;
    tally& operator+=(const tally& o) {
        counted += o.counted;
        penumbra += o.penumbra;
        penumbraMiss += o.penumbraMiss;
        truthShadowed += o.truthShadowed;
        levels += o.levels;
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++) wrong[a][b] += o.wrong[a][b], visible[a][b] += o.visible[a][b];
        return *this;
    }
};

// Today's verdict of pixel i: darkened or not against what the ray from the faceted surface says
// (counted, but not judged, where the frame is not a shadow picture).
darkeningVerdict darkeningOf(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                             const std::vector<unsigned char>& none, int techniqueIndex, bool shadowPicture, size_t i,
                             tally& t) {
    const truthState s = truth.state[i];
    if (s != truthState::shadowed && s != truthState::lit) return darkeningVerdict::ignored;
    t.counted++;
    const bool shadowed = s == truthState::shadowed;
    t.truthShadowed += shadowed;
    if (!shadowPicture) return darkeningVerdict::ignored;
    const double ratio = keepsAmbientOnly(techniqueIndex) ? shadowed_ratio(techniqueIndex, truth.dotNL[i]) : 0.2;
    const bool dark = is_darkened(sumAt(technique, i), sumAt(none, i), ratio);
    if (dark == shadowed) return darkeningVerdict::right;
    t.wrong[dark][truth.onObject[i] ? 1 : 0]++;
    return dark ? darkeningVerdict::wronglyShadowed : darkeningVerdict::wronglyLit;
}

// The visible error of pixel i against the colour the truth expects there: the channel farthest
// off, drawn minus expected, rounded away from zero; its mean over the channels goes to the tally.
short visibleError(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                   const std::vector<unsigned char>& none, int techniqueIndex, size_t i, bool nearEdge, tally& t) {
    double want[3];
    expected_colour(truth, none, techniqueIndex, i, want);
    if (want[0] < 0.0) return 0;
    double worst = 0.0, sum = 0.0;
    for (int c = 0; c < 3; c++) {
        const double d = technique[3 * i + c] - want[c];
        sum += std::fabs(d);
        if (std::fabs(d) > std::fabs(worst)) worst = d;
    }
    t.levels += sum / 3.0;
    const short e = short(worst < 0.0 ? std::floor(worst) : std::ceil(worst));
    if (e < -visibleLevels || e > visibleLevels) {
        t.visible[e > 0][0]++;
        t.visible[e > 0][1] += !nearEdge;
    }
    return e;
}

// How far the visibility drawn at pixel i of the true penumbra lies from the truth's: the drawn
// colour's place between the technique's shadowed colour and the lit one, by the channels' sums.
void penumbraError(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                   const std::vector<unsigned char>& none, int techniqueIndex, size_t i, tally& t) {
    const double lit = sumAt(none, i);
    const double shadowed = lit * shadowed_ratio(techniqueIndex, truth.dotNL[i]);
    if (!(lit > shadowed)) return;
    const double drawn = std::min(1.0, std::max(0.0, (sumAt(technique, i) - shadowed) / (lit - shadowed)));
    t.penumbra++;
    t.penumbraMiss += std::fabs(drawn - truth.visibility[i]);
}

}  // namespace

qualityFigures classify_frame(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                              const std::vector<unsigned char>& none, int techniqueIndex, bool shadowPicture,
                              std::vector<pixelVerdict>* verdicts) {
    const size_t n = size_t(truth.w) * size_t(truth.h);
    if (verdicts) verdicts->assign(n, pixelVerdict());
    pixelVerdict* out = verdicts ? verdicts->data() : nullptr;
    static thread_local std::vector<unsigned char> nearEdgeKept;
    std::vector<unsigned char>& nearEdge = nearEdgeKept;
    if (shadowPicture) near_true_edges(truth, nearEdge);

    const size_t grain = 1 << 14;
    std::vector<tally> runs((n + grain - 1) / grain);
    share_runs(n, grain, [&](size_t begin, size_t end) {
        tally& t = runs[begin / grain];
        for (size_t i = begin; i != end; i++) {
            pixelVerdict v;
            v.darkening = darkeningOf(truth, technique, none, techniqueIndex, shadowPicture, i, t);
            if (shadowPicture) v.error = visibleError(truth, technique, none, techniqueIndex, i, nearEdge[i] != 0, t);
            if (shadowPicture && truth.seen[i] == truthState::penumbra)
                penumbraError(truth, technique, none, techniqueIndex, i, t);
            if (out) out[i] = v;
        }
    });
    tally t;
    for (const tally& run : runs) t += run;

    qualityFigures f;
    f.pixels = long(n);
    f.shadowPicture = shadowPicture;
    f.counted = t.counted;
    f.truthShadowed = t.truthShadowed;
    f.wronglyShadowedGround = t.wrong[1][0];
    f.wronglyShadowedObjects = t.wrong[1][1];
    f.wronglyLitGround = t.wrong[0][0];
    f.wronglyLitObjects = t.wrong[0][1];
    if (shadowPicture) {
        f.tooDark = t.visible[0][0];
        f.tooDarkAway = t.visible[0][1];
        f.tooBright = t.visible[1][0];
        f.tooBrightAway = t.visible[1][1];
        f.errorLevels = t.levels;
    }
    f.softLight = !truth.visibility.empty();
    f.penumbraPixels = t.penumbra;
    f.penumbraMiss = t.penumbraMiss;
    return f;
}

std::string quality_line(const char* techniqueName, const qualityFigures& f) {
    char line[512];
    if (!f.shadowPicture) {
        snprintf(line, sizeof line, "quality: %s: not a shadow picture", techniqueName);
        return line;
    }
    snprintf(line, sizeof line,
             "quality: %s: wrongly shadowed %.2f%% (ground %.2f%%, objects %.2f%%), wrongly lit %.2f%% "
             "(ground %.2f%%, objects %.2f%%), truth shadowed %ld px, counted %ld px, visibly too dark %.2f%% "
             "(away from edges %.2f%%), visibly too bright %.2f%% (away from edges %.2f%%), mean error %.2f levels",
             techniqueName, f.percent(f.wronglyShadowed()), f.percent(f.wronglyShadowedGround),
             f.percent(f.wronglyShadowedObjects), f.percent(f.wronglyLit()), f.percent(f.wronglyLitGround),
             f.percent(f.wronglyLitObjects), f.truthShadowed, f.counted, f.percent(f.tooDark), f.percent(f.tooDarkAway),
             f.percent(f.tooBright), f.percent(f.tooBrightAway), f.meanError());
    if (!f.softLight) return line;
    char penumbra[96];
    snprintf(penumbra, sizeof penumbra, ", penumbra error %.2f%% over %ld px", f.penumbraError(), f.penumbraPixels);
    return line + std::string(penumbra);
}

std::string wrong_line(const qualityFigures& f) {
    if (!f.shadowPicture) return "wrong: not a shadow picture";
    char line[96];
    snprintf(line, sizeof line, "wrong: %.2f%% dark, %.2f%% bright", f.percent(f.tooDark),
             f.percent(f.tooBright));
    return line;
}

std::vector<unsigned char> reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none) {
    std::vector<unsigned char> out;
    reference_picture(truth, none, out);
    return out;
}

void reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none,
                       std::vector<unsigned char>& out) {
    out = none;
    const size_t n = size_t(truth.w) * size_t(truth.h);
    share_runs(n, 1 << 14, [&](size_t begin, size_t end) {
        for (size_t i = begin; i != end; i++)
            if (truth.seen[i] == truthState::shadowed)
                for (int c = 0; c < 3; c++) out[3 * i + c] = (unsigned char)(none[3 * i + c] * 0.2 + 0.5);
            else if (truth.seen[i] == truthState::penumbra)
                for (int c = 0; c < 3; c++)
                    out[3 * i + c] = (unsigned char)(none[3 * i + c] * (0.2 + 0.8 * truth.visibility[i]) + 0.5);
    });
}

std::vector<unsigned char> error_map(const referenceFrame& truth, const std::vector<unsigned char>& none,
                                     const std::vector<pixelVerdict>& verdicts) {
    std::vector<unsigned char> out;
    error_map(truth, none, verdicts, out);
    return out;
}

void error_map(const referenceFrame& truth, const std::vector<unsigned char>& none,
               const std::vector<pixelVerdict>& verdicts, std::vector<unsigned char>& out) {
    const size_t n = size_t(truth.w) * size_t(truth.h);
    out.resize(3 * n);
    share_runs(n, 1 << 14, [&](size_t begin, size_t end) {
        for (size_t i = begin; i != end; i++) {
            unsigned char* p = &out[3 * i];
            // Grey keeps the scene readable and can never be taken for either error colour.
            int sum = sumAt(none, i);
            if (truth.seen[i] == truthState::shadowed) sum = sum * 9 / 20;
            if (truth.seen[i] == truthState::penumbra) sum = int(sum * (9.0 + 11.0 * truth.visibility[i]) / 20.0);
            const int grey = (sum + 1) / 3;
            p[0] = p[1] = p[2] = (unsigned char)grey;
            const pixelVerdict v = verdicts.empty() ? pixelVerdict() : verdicts[i];
            if (!v.tooDark() && !v.tooBright()) continue;
            // A visible error tints its pixel at least 0.4 of the way to pure red (too dark) or
            // blue (too bright), all the way at 64 levels off.
            const double a = std::min(1.0, 0.4 + 0.6 * (std::abs(v.error) - visibleLevels) / (64.0 - visibleLevels));
            const int tint = int(std::lround(grey * (1.0 - a)));
            p[0] = p[1] = p[2] = (unsigned char)tint;
            p[v.tooDark() ? 0 : 2] = (unsigned char)std::lround(tint + 255.0 * a);
        }
    });
}
