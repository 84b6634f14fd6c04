#include "reference/quality.h"

#include <cstdio>

namespace {

// The list's techniques that relight the scene with only the ambient term in shadow.
bool keepsAmbientOnly(int technique) { return technique == 5 || technique == 6; }

int sumAt(const std::vector<unsigned char>& rgb, size_t i) { return rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]; }

}  // namespace

double shadowed_ratio(int technique, double dotNL) {
    if (keepsAmbientOnly(technique)) return 0.1 / (0.1 + 0.8 * dotNL);
    return 0.2;
}

bool is_shadow_picture(int technique, const int details[3]) {
    switch (technique) {
    case 3:  // "Show double-shadow locations" darkens the unshadowed, "Show stencil buffer" nothing
        return !details[0] && !details[1];
    case 4:  // "Show shadow volumes" overlays the prisms instead of darkening
        return !details[0];
    case 5:
    case 6:  // the depth surface, the light's own view, the map's coordinates
        return !details[0] && !details[1] && !details[2];
    default:
        return true;
    }
}

bool is_darkened(int sum, int noneSum, double ratio) {
    // A sum on the threshold itself is not below it, whatever the rounding of the ratio.
    return double(sum) < double(noneSum) * (1.0 + ratio) / 2.0 - 1e-9;
}

qualityFigures classify_frame(const referenceFrame& truth, const std::vector<unsigned char>& technique,
                              const std::vector<unsigned char>& none, int techniqueIndex, bool shadowPicture,
                              std::vector<pixelVerdict>* verdicts) {
    qualityFigures f;
    const size_t n = size_t(truth.w) * size_t(truth.h);
    f.pixels = long(n);
    f.shadowPicture = shadowPicture;
    if (verdicts) verdicts->assign(n, pixelVerdict::ignored);
    for (size_t i = 0; i < n; i++) {
        truthState s = truth.state[i];
        if (s != truthState::shadowed && s != truthState::lit) continue;
        f.counted++;
        bool shadowed = s == truthState::shadowed;
        if (shadowed) f.truthShadowed++;
        if (!shadowPicture) continue;
        bool dark = is_darkened(sumAt(technique, i), sumAt(none, i), shadowed_ratio(techniqueIndex, truth.dotNL[i]));
        pixelVerdict v = pixelVerdict::right;
        bool object = truth.onObject[i];
        if (dark && !shadowed) {
            v = pixelVerdict::wronglyShadowed;
            (object ? f.wronglyShadowedObjects : f.wronglyShadowedGround)++;
        } else if (!dark && shadowed) {
            v = pixelVerdict::wronglyLit;
            (object ? f.wronglyLitObjects : f.wronglyLitGround)++;
        }
        if (verdicts) (*verdicts)[i] = v;
    }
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

std::vector<unsigned char> reference_picture(const referenceFrame& truth, const std::vector<unsigned char>& none) {
    std::vector<unsigned char> out(none);
    const size_t n = size_t(truth.w) * size_t(truth.h);
    for (size_t i = 0; i < n; i++)
        if (truth.state[i] == truthState::shadowed)
            for (int c = 0; c < 3; c++) out[3 * i + c] = (unsigned char)(none[3 * i + c] * 0.2 + 0.5);
    return out;
}

std::vector<unsigned char> error_map(const referenceFrame& truth, const std::vector<unsigned char>& none,
                                     const std::vector<pixelVerdict>& verdicts) {
    const size_t n = size_t(truth.w) * size_t(truth.h);
    std::vector<unsigned char> out(3 * n);
    for (size_t i = 0; i < n; i++) {
        unsigned char* p = &out[3 * i];
        pixelVerdict v = verdicts.empty() ? pixelVerdict::ignored : verdicts[i];
        if (v == pixelVerdict::wronglyShadowed) {
            p[0] = 255, p[1] = 0, p[2] = 0;
        } else if (v == pixelVerdict::wronglyLit) {
            p[0] = 0, p[1] = 0, p[2] = 255;
        } else {
            // Grey keeps the scene readable and can never be taken for either error colour.
            double grey = sumAt(none, i) / 3.0;
            if (truth.state[i] == truthState::shadowed) grey *= 0.45;
            p[0] = p[1] = p[2] = (unsigned char)(grey + 0.5);
        }
    }
    return out;
}
