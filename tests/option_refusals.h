// The options the demo and the renderer refuse, each with the words of its one line: both read
// them through the same table and parser, so both say the same after their own name
// ("lighting-demo: ", "lighting-render: "). The renderer's own options are refused by the demo
// as unknown. A new refusal is one row here; both programs' tests take it.
#pragma once
#include <string>
#include <vector>

namespace demotest {

struct Refusal {
    std::vector<std::string> args;
    std::string words;          // the line after "<program>: ", without its newline
    bool rendererOnly = false;  // an option only the renderer reads
};

// "OPTION takes WHAT, not 'VALUE' (see --help)", VALUE as the user sees it (escaped, cut).
inline std::string takes(const std::string& option, const std::string& what, const std::string& shown) {
    return option + " takes " + what + ", not '" + shown + "' (see --help)";
}

// A technique option's refusal names every technique, by index and by name, as the user reads it.
inline std::string techniqueRefusal(const std::string& option, const std::string& shown) {
    return takes(option, "0-11 or one of None|Decal|Projected (no stencil)|Projected (stencil)|Shadow Volumes|"
                         "Shadow Maps|Penumbra Limit Maps|Fitted Shadow Maps|Mesh Shadow Volumes|"
                         "Soft Shadow Maps (PCSS)|Variance Shadow Maps|"
                         "Soft Shadow Volumes",
                 shown);
}

// A matrix option's refusal of a matrix whose rotation part is no rotation; cut: the value is
// longer than a message shows.
inline std::string notRotation(const std::string& option, const std::string& shown, bool cut = false) {
    return option + " needs a rotation (its upper-left 3x3 orthonormal, determinant 1, to within 0.001), not '" + shown +
           (cut ? "'\xe2\x80\xa6" : "'") + " (see --help)";
}

// A matrix option's refusal of a rotation whose bottom row is not 0,0,0,1.
inline std::string notAffine(const std::string& option, const std::string& shown) {
    return option + " needs the bottom row 0,0,0,1 (entries 4, 8, 12, 16), not '" + shown + "' (see --help)";
}

// A matrix option's refusal of a translation entry beyond 100 either way.
inline std::string farTranslation(const std::string& option, const std::string& shown) {
    return option + " needs a translation (entries 13, 14, 15) within -100 to 100, not '" + shown + "' (see --help)";
}

inline std::vector<Refusal> optionRefusals() {
    const std::string longValue(100000, 'z'), escapes(1000, '\x1b');
    std::string fifteenEscapes;
    for (int i = 0; i < 15; i++) fifteenEscapes += "\\x1b";
    const std::string matrix = "sixteen comma-separated numbers", xyz = "three comma-separated numbers X,Y,Z";
    const std::string size = "WxH with each side 1-8192 pixels", seconds = "seconds from 0 to 3600",
                      count = "a count from 1 to 1000000", fraction = "a fraction from 0.05 to 0.95";
    const std::string types = "Sphere|Teapot|Torus|Plane";
    const std::string camera = "a number from 0.1 to 10";
    const std::string overlays = "box|silhouettes|counts";
    const std::string pass = "a pass number from 1 to 99";
    const std::string stepAlone =
        "--step shows one technique's passes: not with --compare, --reference, --error-map or --quality (see --help)";
    const std::string cases = "eye-in-shadow|grazing-light|tori|contact|wide-light";
    const std::string bias = "FACTOR,OFFSET: a slope-bias factor from 0 to 10 and a normal offset from 0 to 3 texels";
    std::string huge = "3e38";  // sixteen of them
    for (int i = 1; i < 16; i++) huge += ",3e38";
    return {
        {{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
        {{"stray"}, "unknown option 'stray' (see --help)"},
        {{"--help=1"}, "unknown option '--help=1' (see --help)"},
        {{"--size"}, "option --size needs a value (see --help)"},
        {{"--zoom"}, "option --zoom needs a value (see --help)"},
        // A technique past the table, a name cut short, numbers written otherwise.
        {{"--technique", "12"}, techniqueRefusal("--technique", "12")},
        {{"--technique", "-1"}, techniqueRefusal("--technique", "-1")},
        {{"--technique", "Shadow"}, techniqueRefusal("--technique", "Shadow")},
        {{"--technique", "04"}, techniqueRefusal("--technique", "04")},
        {{"--technique", "+4"}, techniqueRefusal("--technique", "+4")},
        {{"--technique="}, techniqueRefusal("--technique", "")},
        {{"--details", "012"}, takes("--details", "three 0/1 digits such as 010", "012")},
        {{"--details", "01"}, takes("--details", "three 0/1 digits such as 010", "01")},
        {{"--resolution", "Ultra"}, takes("--resolution", "High|Med|Low", "Ultra")},
        {{"--type", "Cube"}, takes("--type", types, "Cube")},
        {{"--animate", "Sometimes"}, takes("--animate", "Off|Fast|Slow", "Sometimes")},
        {{"--light", "0x1,0,1"}, takes("--light", xyz, "0x1,0,1")},  // numbers are decimal only
        {{"--light", "1,2"}, takes("--light", xyz, "1,2")},
        {{"--light", "1,2,x"}, takes("--light", xyz, "1,2,x")},
        {{"--light", "1e200,1e200,1e200"},  // beyond single precision
         "--light has a number out of range in '1e200,1e200,1e200' (see --help)"},
        {{"--light", "1e999,0,0"}, "--light has a number out of range in '1e999,0,0' (see --help)"},
        {{"--light", "0,0,0"}, "--light needs a direction of non-zero length, not '0,0,0' (see --help)"},
        {{"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0"}, takes("--view-matrix", matrix, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0")},
        {{"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,inf"},
         takes("--view-matrix", matrix, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,inf")},
        {{"--model-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,0"},
         takes("--model-matrix", matrix, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,0")},
        {{"--model-matrix", "x"}, takes("--model-matrix", matrix, "x")},
        {{"--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0"}, takes("--light-matrix", matrix, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0")},
        {{"--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,inf"},
         takes("--light-matrix", matrix, "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,inf")},
        {{"--distance", "far"}, takes("--distance", camera, "far")},
        {{"--distance", "0x1p1"}, takes("--distance", camera, "0x1p1")},
        {{"--zoom", "0x1p1"}, takes("--zoom", camera, "0x1p1")},
        {{"--zoom", ""}, takes("--zoom", camera, "")},
        // Beyond the spinners' limits: refused, as any other value out of its range.
        {{"--distance", "20"}, takes("--distance", camera, "20")},
        {{"--distance", "0"}, takes("--distance", camera, "0")},
        {{"--distance=10.001"}, takes("--distance", camera, "10.001")},
        {{"--zoom", "50"}, takes("--zoom", camera, "50")},
        {{"--zoom", "0.0999"}, takes("--zoom", camera, "0.0999")},
        {{"--zoom", "-1"}, takes("--zoom", camera, "-1")},
        {{"--light-size", "10.25"}, takes("--light-size", "a number from 0 to 10", "10.25")},
        {{"--light-size", "-0.5"}, takes("--light-size", "a number from 0 to 10", "-0.5")},
        {{"--light-size", "3,5"}, takes("--light-size", "a number from 0 to 10", "3,5")},
        {{"--light-size"}, "option --light-size needs a value (see --help)"},
        // A matrix option is a ball's rotation. One entry stretched far out handed the ray
        // caster a light from nowhere; a mirror is orthonormal, but no ball turns into one.
        {{"--light-matrix", "1,0,0,0,0,1,0,0,0,0,1e19,0,0,0,0,1"},
         notRotation("--light-matrix", "1,0,0,0,0,1,0,0,0,0,1e19,0,0,0,0,1")},
        {{"--view-matrix", huge}, notRotation("--view-matrix", huge.substr(0, 60), true)},
        {{"--light-matrix", huge}, notRotation("--light-matrix", huge.substr(0, 60), true)},
        {{"--model-matrix", "-1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"},
         notRotation("--model-matrix", "-1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1")},
        {{"--view-matrix", "2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1"}, notRotation("--view-matrix", "2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1")},
        {{"--light-matrix", "1.001,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"},
         notRotation("--light-matrix", "1.001,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1")},
        {{"--model-matrix", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
         notRotation("--model-matrix", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0")},
        // A rotation with a projective bottom row, w = 0 or w = 2, or a translation far beyond
        // the world: once taken, the view matrix with w = 0 counted no pixel at all.
        {{"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0"}, notAffine("--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0")},
        {{"--model-matrix", "1,0,0,0.5,0,1,0,0,0,0,1,0,0,0,0,1"},
         notAffine("--model-matrix", "1,0,0,0.5,0,1,0,0,0,0,1,0,0,0,0,1")},
        {{"--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,-1e-9,0,0,0,1"},
         notAffine("--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,-1e-9,0,0,0,1")},
        {{"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,2"}, notAffine("--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,2")},
        {{"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,1e30,0,0,1"},
         farTranslation("--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,1e30,0,0,1")},
        {{"--model-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,100.5,1"},
         farTranslation("--model-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,100.5,1")},
        {{"--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,-101,0,1"},
         farTranslation("--light-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,0,-101,0,1")},
        // A case by its name alone, the refusal listing them all; the bias as two numbers, each
        // within its range.
        {{"--case", "eye"}, takes("--case", cases, "eye")},
        {{"--case", "0"}, takes("--case", cases, "0")},
        {{"--case"}, "option --case needs a value (see --help)"},
        {{"--list-cases=1"}, "--list-cases takes no value, not '1' (see --help)"},
        {{"--bias", "1.5"}, takes("--bias", bias, "1.5")},
        {{"--bias", "1.5,0.3,1"}, takes("--bias", bias, "1.5,0.3,1")},
        {{"--bias", "10.25,0"}, takes("--bias", bias, "10.25,0")},
        {{"--bias", "-0.25,0"}, takes("--bias", bias, "-0.25,0")},
        {{"--bias", "1,3.1"}, takes("--bias", bias, "1,3.1")},
        {{"--bias", "1,-0.1"}, takes("--bias", bias, "1,-0.1")},
        {{"--bias", "nan,0"}, takes("--bias", bias, "nan,0")},
        {{"--bias", "1;0"}, takes("--bias", bias, "1;0")},
        {{"--size", "0x600"}, takes("--size", size, "0x600")},
        {{"--size", "900"}, takes("--size", size, "900")},
        {{"--size", "900x-5"}, takes("--size", size, "900x-5")},
        {{"--size", "99999x10"}, takes("--size", size, "99999x10")},
        {{"--size", "9000x600"}, takes("--size", size, "9000x600")},
        {{"--size", "0x10x600"}, takes("--size", size, "0x10x600")},
        {{"--size", "0900x600"}, takes("--size", size, "0900x600")},
        // The value is shown on one line: controls escaped, printable UTF-8 as it is, a lone
        // byte and a C1 control (U+009B) escaped, and cut after sixty shown characters.
        {{"--size", "640x\n480"}, takes("--size", size, "640x\\n480")},
        {{"--size", "9x\n9"}, takes("--size", size, "9x\\n9")},
        {{"--type", "Sphere\nTorus"}, takes("--type", types, "Sphere\\nTorus")},
        {{"--type", "\x1b[31mred\x1b[0m"}, takes("--type", types, "\\x1b[31mred\\x1b[0m")},
        {{"--type", "\x1b]0;title\x07"}, takes("--type", types, "\\x1b]0;title\\x07")},
        {{"--type", "a\tb\rc\\d\x7f"}, takes("--type", types, "a\\tb\\rc\\\\d\\x7f")},
        {{"--type", "T\xc3\xb6rus\xff\xc2\x9b"}, takes("--type", types, "T\xc3\xb6rus\\xff\\xc2\\x9b")},
        {{"--type", longValue}, "--type takes " + types + ", not '" + std::string(60, 'z') + "'\xe2\x80\xa6 (see --help)"},
        // Escapes count at their shown length: fifteen \x1b are sixty characters.
        {{"--type", escapes}, "--type takes " + types + ", not '" + fifteenEscapes + "'\xe2\x80\xa6 (see --help)"},
        {{"--frob\nnicate"}, "unknown option '--frob\\nnicate' (see --help)"},
        {{"--" + longValue}, "unknown option '--" + std::string(58, 'z') + "'\xe2\x80\xa6 (see --help)"},

        // The renderer's own.
        {{"--time", "-1"}, takes("--time", seconds, "-1"), true},
        {{"--time", "3601"}, takes("--time", seconds, "3601"), true},
        {{"--time", "soon"}, takes("--time", seconds, "soon"), true},
        {{"--time", "nan"}, takes("--time", seconds, "nan"), true},
        {{"--time", "0x10"}, takes("--time", seconds, "0x10"), true},
        {{"--time", " 1"}, takes("--time", seconds, " 1"), true},
        {{"--time", "1e"}, takes("--time", seconds, "1e"), true},
        {{"--time", "."}, takes("--time", seconds, "."), true},
        {{"--frames", "010"}, takes("--frames", count, "010"), true},
        {{"--frames", "0"}, takes("--frames", count, "0"), true},
        {{"--frames", "2.5"}, takes("--frames", count, "2.5"), true},
        {{"--frames", "2000000"}, takes("--frames", count, "2000000"), true},
        {{"--bench=1"}, "--bench takes no value, not '1' (see --help)", true},
        {{"--quality=yes"}, "--quality takes no value, not 'yes' (see --help)", true},
        {{"--list-techniques=all"}, "--list-techniques takes no value, not 'all' (see --help)", true},
        {{"--compare", "12"}, techniqueRefusal("--compare", "12"), true},
        {{"--compare", "Mesh"}, techniqueRefusal("--compare", "Mesh"), true},
        {{"--compare"}, "option --compare needs a value (see --help)", true},
        // A part never narrower than a twentieth of the drawing area.
        {{"--compare-at", "0.04"}, takes("--compare-at", fraction, "0.04"), true},
        {{"--compare-at", "0.951"}, takes("--compare-at", fraction, "0.951"), true},
        {{"--compare-at", "half"}, takes("--compare-at", fraction, "half"), true},
        // One overlay a value: a list is no name.
        {{"--overlay", "bogus"}, takes("--overlay", overlays, "bogus"), true},
        {{"--overlay", "box,silhouettes"}, takes("--overlay", overlays, "box,silhouettes"), true},
        {{"--overlay"}, "option --overlay needs a value (see --help)", true},
        // A pass by its number from 1; past the frame's last, known once it is drawn, the
        // refusal says how many passes the technique draws.
        {{"--step", "0"}, takes("--step", pass, "0"), true},
        {{"--step", "first"}, takes("--step", pass, "first"), true},
        {{"--step", "-1"}, takes("--step", pass, "-1"), true},
        {{"--step"}, "option --step needs a value (see --help)", true},
        {{"--step", "4"}, "--step 4 is past the last pass: \"Shadow Volumes\" draws 3 passes with these switches (see --help)",
         true},
        {{"--step", "2", "--technique", "None"},
         "--step 2 is past the last pass: \"None\" draws 1 pass with these switches (see --help)", true},
        {{"--step", "1", "--quality"}, stepAlone, true},
        {{"--step", "1", "--compare", "5"}, stepAlone, true},
    };
}

}  // namespace demotest
