/*
 * Holds a fixed table of demo cases and turns a row into panel settings by way of the command
 * line's own parser. A row's text fields become a list of option and value strings, which
 * apply_case hands to parse_command_line as if they had been typed at start. Values therefore stay
 * text until that parser reads them, and a row must spell them as the options accept them.
 */
#include "demo/cases.h"

#include <cstdio>

#include "demo/scene_options.h"
#include "demo/settings.h"

namespace {

const char* const kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
const char* const kSlanted = "0.4,-0.3,0.85";  // the README's light: shadows beside the objects

}  // namespace

// Rows are filled by position, so a field added to shadowCase needs its value at the same place in
// each row. The light's height follows from its direction: 1,0,0.25 gives atan(0.25 / 1), about 14
// degrees.
const std::vector<shadowCase>& shadow_cases() {
    // name, title, technique, switches, type, light, size, view, distance, zoom, bias, sentence
    static const std::vector<shadowCase> cases = {
        {"eye-in-shadow", "Eye inside a shadow", "Mesh Shadow Volumes", "010", "Sphere", "0,0,1", "0", kIdentity,
         "0.15", "4", nullptr,
         "The eye sits in the shadow of the ball above it: counting the volumes in front of the surface "
         "(\"Depth-pass counting\") starts one off, so what is lit is shadowed and the shadows lit; counting "
         "those behind it (the box off) stays right."},
        {"grazing-light", "Grazing light", "Fitted Shadow Maps", "100", "Sphere", "1,0,0.25", "0", kIdentity, "3",
         "0.5", nullptr,
         "Under a light 14 degrees above the horizon the fixed box (\"Use the fixed box\") ends before the "
         "shadows do, and every one is lost; the box fitted to the objects (the box off) keeps them."},
        {"tori", "Tori", "Shadow Volumes", "000", "Torus", kSlanted, "0", kIdentity, "3", "0.5", nullptr,
         "Volumes swept from the circle about each torus shadow its hole too, on the ground and on the tori below; "
         "\"Mesh Shadow Volumes\" sweeps the mesh's own silhouette and lets the light through."},
        {"contact", "Contact", "Fitted Shadow Maps", "000", "Sphere", kSlanted, "0", kIdentity, "3", "1.2", "10,3",
         "Too much bias (10,3; the keys -, = and ;, ' change it): depths pushed far back from the light and "
         "lookups moved far out along the normals lift each shadow off where one ball touches another, and light "
         "leaks under it. The start's bias is 1.5,0.3; 0,0 shows acne."},
        {"wide-light", "Wide light", "Fitted Shadow Maps", "000", "Sphere", kSlanted, "6", kIdentity, "3", "0.5",
         nullptr,
         "A light 6 degrees wide softens every shadow with distance from its caster, but the fitted map draws "
         "them all hard; \"Soft Shadow Maps (PCSS)\" widens the edges as the truth does."},
    };
    return cases;
}

std::vector<std::string> case_arguments(const shadowCase& c) {
    char bias[32];
    // Two %g numbers of at most 13 characters, a comma and the terminator take 28 bytes, so 32
    // suffice.
    snprintf(bias, sizeof bias, "%g,%g", double(map_slope_bias_start), double(map_normal_offset_start));
    // The strings copy the characters, so the local bias buffer may end here. Only c.bias may be
    // null: a std::string cannot be built from a null pointer.
    return {"--technique", c.technique, "--details", c.details, "--type", c.type, "--animate", "Off",
            "--resolution", "High", "--model-matrix", kIdentity, "--light", c.light, "--light-size", c.lightSize,
            "--view-matrix", c.view, "--distance", c.distance, "--zoom", c.zoom, "--bias", c.bias ? c.bias : bias};
}

void apply_case(const shadowCase& c) {
    drawingSize size;
    std::vector<std::string> args = case_arguments(c);
    // The case's name takes the program name's place; twelve option pairs follow, making 25
    // entries.
    std::vector<char*> argv = {const_cast<char*>(c.name)};
    // These pointers reach into args, which must stay alive and unchanged until the parser
    // returns.
    for (std::string& a : args) argv.push_back(&a[0]);
    parse_command_line(c.name, "", scene_options(size), int(argv.size()), argv.data());
}
