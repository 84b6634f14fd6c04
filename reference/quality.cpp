/*
 * Decides for each pixel whether a technique's frame is dark where the reference truth says
 * shadow, and turns the outcome into counts, text and pictures. The darkness test compares the
 * pixel's RGB sum with that of the "None" frame, so surface colour and shading largely cancel out.
 * classify_frame produces the figures that the text lines print and the verdicts that error_map
 * colours; reference_picture needs only the truth and the "None" frame. Pixel i is entry i of the
 * truth and verdict arrays and bytes 3i to 3i+2 of the pictures, so all of them must share one
 * size and row order.
 */
#include "reference/quality.h"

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

qualityFigures classify_frame(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                              const std::vector<unsigned char>& none, int techniqueIndex, bool shadowPicture,
                              std::vector<pixelVerdict>* verdicts) {
    const size_t n = size_t(truth.w) * size_t(truth.h);
    // Sized before the runs start, because they write through the raw pointer taken next; each
    // element is then overwritten, so old contents don't matter.
    if (verdicts) verdicts->resize(n);
    pixelVerdict* out = verdicts ? verdicts->data() : nullptr;
    const bool ambientOnly = keepsAmbientOnly(techniqueIndex);

    // The figures of a run of pixels, [shadowed][object] for the wrong ones; runs go to all cores
    // (the error view judges every frame) and add up.
    struct tally {
        long counted = 0, truthShadowed = 0, wrong[2][2] = {{0, 0}, {0, 0}};
        tally operator+(const tally& o) const {
            tally t;
            t.counted = counted + o.counted;
            t.truthShadowed = truthShadowed + o.truthShadowed;
            for (int a = 0; a < 2; a++)
                for (int b = 0; b < 2; b++) t.wrong[a][b] = wrong[a][b] + o.wrong[a][b];
            return t;
        }
    };
    const size_t grain = 1 << 14;
    // One tally per run, rounded up: 40000 pixels need 3. Indexing by begin / grain relies on each
    // run starting at a multiple of grain, which keeps threads from sharing a tally.
    std::vector<tally> runs((n + grain - 1) / grain);
    share_runs(n, grain, [&](size_t begin, size_t end) {
        tally& t = runs[begin / grain];
        for (size_t i = begin; i != end; i++) {
            const truthState s = truth.state[i];
            pixelVerdict v = pixelVerdict::ignored;
            if (s == truthState::shadowed || s == truthState::lit) {
                t.counted++;
                const bool shadowed = s == truthState::shadowed;
                t.truthShadowed += shadowed;
                if (shadowPicture) {
                    // The 0.2 must stay equal to what shadowed_ratio returns for darkening
                    // techniques; dotNL is read only for ambient ones.
                    const double ratio = ambientOnly ? shadowed_ratio(techniqueIndex, truth.dotNL[i]) : 0.2;
                    const bool dark = is_darkened(sumAt(technique, i), sumAt(none, i), ratio);
                    v = pixelVerdict::right;
                    if (dark != shadowed) {
                        // Here dark differs from the truth, so dark alone names the error: index 1
                        // is wrongly shadowed, 0 wrongly lit.
                        t.wrong[dark][truth.onObject[i] ? 1 : 0]++;
                        v = dark ? pixelVerdict::wronglyShadowed : pixelVerdict::wronglyLit;
                    }
                }
            }
            if (out) out[i] = v;
        }
    });
    tally t;
    for (const tally& run : runs) t = t + run;

    qualityFigures f;
    f.pixels = long(n);
    f.shadowPicture = shadowPicture;
    f.counted = t.counted;
    f.truthShadowed = t.truthShadowed;
    f.wronglyShadowedGround = t.wrong[1][0];
    f.wronglyShadowedObjects = t.wrong[1][1];
    f.wronglyLitGround = t.wrong[0][0];
    f.wronglyLitObjects = t.wrong[0][1];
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
             "(ground %.2f%%, objects %.2f%%), truth shadowed %ld px, counted %ld px",
             techniqueName, f.percent(f.wronglyShadowed()), f.percent(f.wronglyShadowedGround),
             f.percent(f.wronglyShadowedObjects), f.percent(f.wronglyLit()), f.percent(f.wronglyLitGround),
             f.percent(f.wronglyLitObjects), f.truthShadowed, f.counted);
    return line;
}

std::string wrong_line(const qualityFigures& f) {
    if (!f.shadowPicture) return "wrong: not a shadow picture";
    char line[96];
    snprintf(line, sizeof line, "wrong: %.2f%% shadowed, %.2f%% lit", f.percent(f.wronglyShadowed()),
             f.percent(f.wronglyLit()));
    return line;
}

std::vector<unsigned char> reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none) {
    std::vector<unsigned char> out;
    reference_picture(truth, none, out);
    return out;
}

void reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none,
                       std::vector<unsigned char>& out) {
    // Copying first means the loop below has to touch only the shadowed pixels.
    out = none;
    const size_t n = size_t(truth.w) * size_t(truth.h);
    share_runs(n, 1 << 14, [&](size_t begin, size_t end) {
        for (size_t i = begin; i != end; i++)
            if (truth.state[i] == truthState::shadowed)
                for (int c = 0; c < 3; c++) out[3 * i + c] = (unsigned char)(none[3 * i + c] * 0.2 + 0.5);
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
            pixelVerdict v = verdicts.empty() ? pixelVerdict::ignored : verdicts[i];
            if (v == pixelVerdict::wronglyShadowed) {
                p[0] = 255, p[1] = 0, p[2] = 0;
            } else if (v == pixelVerdict::wronglyLit) {
                p[0] = 0, p[1] = 0, p[2] = 255;
            } else {
                // Grey keeps the scene readable and can never be taken for either error colour.
                int sum = sumAt(none, i);
                // Shadowed truth is dimmed to 45%: a sum of 600 becomes 270 and shows as grey 90
                // instead of 200.
                if (truth.state[i] == truthState::shadowed) sum = sum * 9 / 20;
                // Adding 1 before dividing rounds to the nearest grey: 301 gives 100, 302 gives
                // 101, and 765 stays at 255.
                p[0] = p[1] = p[2] = (unsigned char)((sum + 1) / 3);
            }
        }
    });
}
