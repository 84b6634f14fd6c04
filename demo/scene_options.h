// Command lines of the programs that show the demo's world. Each program describes its options
// as one table, a row per option: its name, the kind of value it takes and that value's range,
// its line in --help and where a value read goes. One parser reads any such table, so every
// program says the same about the same mistake. The rows the demo and the renderer share set
// the panel's settings, so a program reads them before it builds its panel and the panel shows
// them (and puts them back, where a control goes back to its start).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "demo/settings.h"

enum class optionKind {
    flag,           // takes no value
    text,           // any text
    choice,         // one of names, in any case
    indexOrChoice,  // a whole number lo-hi, or one of names in any case
    bits,           // exactly lo digits, each 0 or 1
    number,         // a decimal number within lo-hi
    count,          // a whole number lo-hi, in plain digits
    direction,      // X,Y,Z: three decimal numbers, not all zero, within single precision
    matrix,         // sixteen comma-separated decimal numbers, within single precision, whose
                    // upper-left 3x3 is a rotation to within rotation_tolerance, whose bottom
                    // row is 0,0,0,1 and whose translation is within translation_bound
    size,           // WxH, each side a whole number lo-hi
    file,           // a path ending in one of names, in any case
    pair,           // A,B: two decimal numbers, A within lo-hi, B within lo2-hi2
};

// A value as its row's kind reads it.
struct optionValue {
    std::string text;              // as given
    long index = 0;                // choice, indexOrChoice, count
    double number = 0;             // number
    std::vector<double> numbers;   // bits (0/1), direction (unit length), matrix, size (w, h), pair
};

struct commandOption {
    std::string name;                // "--technique", "-o"
    optionKind kind;
    double lo = 0, hi = 0;           // the range; for bits the number of digits
    std::vector<std::string> names;  // choice, indexOrChoice: the names; file: the endings
    std::string value;               // the value as --help writes it ("N|NAME"); for choices,
                                     // the names between '|' when left empty
    std::string noun;                // number, count: what a mistake is told the
                                     // value should be ("seconds", "a count")
    std::string help;                // its explanation in --help, default included; further
                                     // lines after '\n'
    std::function<void(const optionValue&)> store;
    double lo2 = 0, hi2 = 0;         // pair: the second number's range
};

// Reads argv[1] to argv[argc - 1] against the table, in order, each value stored as it is read.
// Values follow their option as the next argument, or for "--" options after '='.
// "-h" and "--help" print usage, then a line per row and one for themselves, on standard output
// and exit with status 0. Anything else the table does not take prints one line on standard
// error, "PROGRAM: what was wrong (see --help)", and exits with status 2.
void parse_command_line(const char* program, const std::string& usage, const std::vector<commandOption>& table,
                        int argc, char** argv);

// The --help text of a table: a line per row, the option and its value, then its explanation.
std::string option_help(const std::vector<commandOption>& table);

// A value from the command line as a message can show it, on one line: in single quotes, control
// characters and bytes that are not UTF-8 escaped (\n, \t, \x1b), and cut after 60 characters
// with "…".
std::string quoted_value(const std::string& value);

// How far a matrix option's rotation part may be from a rotation: each entry of its transpose
// times itself from the identity's, and its determinant from 1. A ball writes rotations exact to
// single precision; numbers typed with three decimals (0.707) stay within it.
constexpr double rotation_tolerance = 1e-3;

// How far a matrix option's translation may reach, each entry: the world is a few units across,
// so anything farther only moves it out of sight (or out of single precision).
constexpr double translation_bound = 100;

// The drawing area a program starts with, in pixels.
struct drawingSize {
    int w = 900, h = 600;
};

// The rows the demo and the renderer share: an option per setting of setting_rows() (the check
// boxes of one option together, a ball's direction option before its matrix), in the order of
// their helpAt, each stored in its setting, whose current value --help calls the default; the
// fitted maps' bias (--bias); the cases (--case, --list-cases: demo/cases.h); and last the
// drawing area's size (stored in size).
std::vector<commandOption> scene_options(drawingSize& size);

// The rotation taking the world's z axis onto the unit direction (x, y, z) by the shortest arc,
// column-major as the light ball writes it: its column 2 is the direction.
void light_rotation(double x, double y, double z, float* m);
