/*
 * Turns the command line into settings. scene_options() builds a table of options from the setting
 * rows, and parse_command_line() walks argv, has a reader check each value against its option's
 * row and passes the result to that row's store function. A bad value ends the program with status
 * 2 before it is stored, but the options ahead of it have been applied by then, and a later option
 * overwrites an earlier one. Help texts take their defaults from the settings while the table is
 * built, so build it before parsing. The store functions point into the settings and the caller's
 * drawingSize, which must outlive the table.
 */
#include "demo/scene_options.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/cases.h"
#include "demo/settings.h"

namespace {

// --- reading numbers ----------------------------------------------------------------------------

size_t skip_digits(const std::string& s, size_t i) {
    while (i < s.size() && isdigit((unsigned char)s[i])) i++;
    // The index of the first character that is no digit, or s.size(). Getting i itself back tells
    // the caller there was no digit there.
    return i;
}

// Plain decimal notation: a sign, digits with at most one point, an exponent. strtod alone
// would also take hexadecimal, "inf", "nan" and leading blanks.
bool is_decimal(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t intEnd = skip_digits(s, i);
    size_t fracEnd = intEnd;
    if (intEnd < s.size() && s[intEnd] == '.') fracEnd = skip_digits(s, intEnd + 1);
    // "5." and ".5" both pass: the first has intEnd past i, the second has fracEnd 2 with intEnd
    // 0. A lone "." gives fracEnd 1 and is refused, as is an empty string.
    if (intEnd == i && fracEnd <= intEnd + 1) return false;  // no digit at all
    i = fracEnd;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // Past the "e" and its optional sign. For "1e+" this is 3, the end of the string, so
        // skip_digits() does not move and the number is refused for want of an exponent.
        size_t expStart = i + 1 + ((i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ? 1 : 0);
        i = skip_digits(s, expStart);
        if (i == expStart) return false;
    }
    // Anything left over, a blank included, refuses the text, so strtod later reads the whole of
    // what was checked here.
    return i == s.size();
}

// A decimal number. One beyond a double's range comes back infinite, for the caller to refuse
// as out of range.
bool parse_number(const std::string& s, double& v) {
    if (!is_decimal(s)) return false;
    v = strtod(s.c_str(), nullptr);
    return true;
}

// A count in decimal digits alone: no sign, and no leading zero, which elsewhere means octal.
bool parse_count(const std::string& s, long& v) {
    // Eighteen digits stay below the largest 64-bit long, so strtol cannot overflow there; where
    // long has 32 bits it stops at LONG_MAX. "0" itself passes, "007" does not.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos ||
        (s.size() > 1 && s[0] == '0'))
        return false;
    v = strtol(s.c_str(), nullptr, 10);
    return true;
}

// Comma-separated decimal numbers, exactly n of them.
bool parse_list(const std::string& s, size_t n, std::vector<double>& out) {
    // On failure out may still hold the numbers read so far. Infinite values get through, so
    // callers must check the range.
    out.clear();
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        double v;
        // An empty piece is no number, so "1,,2" and a trailing comma both fail here.
        if (!parse_number(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out.size() == n;
}

// Compares byte by byte, ignoring case. The casts matter: tolower is undefined for a negative char
// other than EOF.
bool same_text(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

// Index of a name, ignoring case; -1 if absent.
int find_name(const std::string& s, const std::vector<std::string>& names) {
    // The first match wins when two names differ only in case.
    for (size_t i = 0; i < names.size(); i++)
        if (same_text(s, names[i])) return int(i);
    return -1;
}

std::string joined(const std::vector<std::string>& names, const char* sep) {
    std::string r;
    for (size_t i = 0; i < names.size(); i++) r += (i ? sep : "") + names[i];
    return r;
}

// A range's ends as people write them: 1000000, not 1e+06.
std::string number_text(double v) {
    char buf[32];
    // Whole numbers below 1e15 have at most 15 digits and a sign, which fits buf. Others get six
    // significant digits, so a float 0.1 widened to double still reads 0.1.
    if (v == std::floor(v) && std::fabs(v) < 1e15) snprintf(buf, sizeof buf, "%.0f", v);
    else snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string count_word(double n) {
    static const char* const words[] = {"no",    "one",    "two",    "three",    "four",    "five",
                                        "six",   "seven",  "eight",  "nine",     "ten",     "eleven",
                                        "twelve", "thirteen", "fourteen", "fifteen", "sixteen"};
    // Drops any fraction, so n is meant to be a whole number. Counts above sixteen are written as
    // digits.
    int k = int(n);
    return k >= 0 && k <= 16 ? words[k] : number_text(n);
}

// n digits 0/1 as an example of a bits value: 010 for three.
std::string bits_example(int n) {
    std::string example;
    for (int k = 0; k < n; k++) example += "01"[k % 2];
    return example;
}

// Copies an array of C strings that ends in a null pointer; without that end the loop would run
// past the array.
std::vector<std::string> name_list(const char* const* names) {
    std::vector<std::string> r;
    for (int i = 0; names[i]; i++) r.push_back(names[i]);
    return r;
}

std::string translation_range() {
    return number_text(-translation_bound) + " to " + number_text(translation_bound);
}

// Whether the upper-left 3x3 of a column-major 4x4 (element (i, j) at 4j + i) is a rotation to
// within rotation_tolerance: its columns orthonormal and its determinant 1, not -1 (a mirror).
bool is_rotation(const double* m) {
    auto at = [m](int i, int j) { return m[4 * j + i]; };
    double worst = 0;
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            // The dot product of columns a and b should be 1 for a column with itself and 0
            // otherwise. A column of length 1.1 gives 1.21, which is 0.21 off.
            double dot = 0;
            for (int i = 0; i < 3; i++) dot += at(i, a) * at(i, b);
            worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
        }
    // Expanded along the first row. The dot products cannot tell a mirror from a rotation: diag(1,
    // 1, -1) passes them exactly, and only its determinant of -1 gives it away.
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1));
    return worst <= rotation_tolerance && std::fabs(det - 1.0) <= rotation_tolerance;
}

// --- echoing values -----------------------------------------------------------------------------

const size_t kShownChars = 60;

// The length of the UTF-8 sequence of a printable character starting at s[i] (code points from
// U+00A0: below that lie the C1 controls), or 0 where the bytes are no such sequence.
size_t printable_utf8(const std::string& s, size_t i) {
    // Reads as 0 past the end. As 0 is no continuation byte, a sequence cut short by the end of
    // the string is refused without reading beyond it.
    auto byte = [&](size_t k) { return k < s.size() ? (unsigned char)s[k] : 0u; };
    auto cont = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    unsigned c = byte(i);
    // C0 and C1 could only start overlong forms, so the leads begin at C2. After C2 the second
    // byte must be A0 or more: C2 A0 is U+00A0, while C2 85 is the control U+0085.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) && (c > 0xC2 || byte(i + 1) >= 0xA0) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;  // no overlongs, no surrogates
        return byte(i + 1) >= lo && byte(i + 1) <= hi && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 followed by less than 90 would be an overlong form, and F4 followed by more than 8F
        // would lie above U+10FFFF, the last code point.
        unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return byte(i + 1) >= lo && byte(i + 1) <= hi && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

// --- the parser ---------------------------------------------------------------------------------

struct reader {
    const char* program;
    // The row and the value are held by reference, so a reader must not outlive either.
    const commandOption& row;
    const std::string& val;

    [[noreturn]] void bad(const std::string& what) const {
        // The message goes in as an argument, not as the format, so a percent sign in the user's
        // text prints as it is.
        fprintf(stderr, "%s: %s (see --help)\n", program, what.c_str());
        exit(2);
    }
    [[noreturn]] void takes(const std::string& what) const {
        bad(row.name + " takes " + what + ", not " + quoted_value(val));
    }
    [[noreturn]] void outOfRange() const { bad(row.name + " has a number out of range in " + quoted_value(val)); }

    optionValue read() const {
        optionValue v;
        // The text as typed is kept for each kind; for flag, text and file it is all that the
        // store function gets.
        v.text = val;
        const std::string range = number_text(row.lo) + "-" + number_text(row.hi);
        switch (row.kind) {
            case optionKind::flag:
            case optionKind::text:
                break;
            case optionKind::choice:
                v.index = find_name(val, row.names);
                if (v.index < 0) takes(joined(row.names, "|"));
                break;
            case optionKind::indexOrChoice:
                // Digits are taken as an index first, so a name that is itself a plain count is
                // not looked up. An index out of range becomes -1 to share the message with an
                // unknown name.
                if (parse_count(val, v.index)) {
                    if (v.index < row.lo || v.index > row.hi) v.index = -1;
                } else {
                    v.index = find_name(val, row.names);
                }
                if (v.index < 0) takes(range + " or one of " + joined(row.names, "|"));
                break;
            case optionKind::bits: {
                // For this kind row.lo is not a lower bound but the exact number of digits.
                if (val.size() != size_t(row.lo) || val.find_first_not_of("01") != std::string::npos)
                    takes(count_word(row.lo) + " 0/1 digits such as " + bits_example(int(row.lo)));
                for (char c : val) v.numbers.push_back(c - '0');
                break;
            }
            case optionKind::number:
                // "1e999" is well formed but reads as infinity, which isfinite refuses.
                if (!parse_number(val, v.number) || !std::isfinite(v.number) || v.number < row.lo || v.number > row.hi)
                    takes(row.noun + " from " + number_text(row.lo) + " to " + number_text(row.hi));
                break;
            case optionKind::count:
                if (!parse_count(val, v.index) || v.index < row.lo || v.index > row.hi)
                    takes(row.noun + " from " + number_text(row.lo) + " to " + number_text(row.hi));
                break;
            case optionKind::direction: {
                std::vector<double>& d = v.numbers;
                if (!parse_list(val, 3, d)) takes("three comma-separated numbers X,Y,Z");
                // The panel's light is single precision, like the matrices.
                double big = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
                // Tested before the division below: an infinite component divided by itself would
                // give NaN.
                if (!(big <= FLT_MAX)) outOfRange();
                if (big == 0) bad(row.name + " needs a direction of non-zero length, not " + quoted_value(val));
                // Scaled by the largest component first, so that the length of a tiny direction
                // neither underflows nor loses its digits.
                for (double& c : d) c /= big;
                // The largest component is now 1 or -1, so the length lies between 1 and the
                // square root of 3. For 0,3,4 the scaled values are 0,0.75,1, the length is 1.25
                // and the result is 0,0.6,0.8.
                double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (double& c : d) c /= len;
                break;
            }
            case optionKind::matrix:
                if (!parse_list(val, 16, v.numbers)) takes("sixteen comma-separated numbers");
                // Tested as float because that is how store_matrix() keeps them: 1e39 is finite as
                // a double but not as a float.
                for (double m : v.numbers)
                    if (!std::isfinite(float(m))) outOfRange();
                if (!is_rotation(v.numbers.data()))
                    bad(row.name + " needs a rotation (its upper-left 3x3 orthonormal, determinant 1, to within " +
                        number_text(rotation_tolerance) + "), not " + quoted_value(val));
                // A projective bottom row, or w = 0, sends the whole world to nowhere.
                if (v.numbers[3] != 0 || v.numbers[7] != 0 || v.numbers[11] != 0 || v.numbers[15] != 1)
                    bad(row.name + " needs the bottom row 0,0,0,1 (entries 4, 8, 12, 16), not " + quoted_value(val));
                // Indices 12 to 14 are the entries 13 to 15 of the message, which counts from one.
                for (int k = 12; k < 15; k++)
                    if (std::fabs(v.numbers[k]) > translation_bound)
                        bad(row.name + " needs a translation (entries 13, 14, 15) within " + translation_range() +
                            ", not " + quoted_value(val));
                break;
            case optionKind::size: {
                // Splits at the first x. In "800x600x2" the second part is "600x2", which
                // parse_count() refuses, as it does an empty side.
                size_t x = val.find_first_of("xX");
                long w = 0, h = 0;
                if (x == std::string::npos || !parse_count(val.substr(0, x), w) || !parse_count(val.substr(x + 1), h) ||
                    w < row.lo || h < row.lo || w > row.hi || h > row.hi)
                    takes("WxH with each side " + range + " pixels");
                v.numbers = {double(w), double(h)};
                break;
            }
            case optionKind::pair:
                // The first number is held to lo and hi, the second to lo2 and hi2. The row's noun
                // carries the whole wording, both ranges included.
                if (!parse_list(val, 2, v.numbers) || !(v.numbers[0] >= row.lo && v.numbers[0] <= row.hi) ||
                    !(v.numbers[1] >= row.lo2 && v.numbers[1] <= row.hi2))
                    takes(row.noun);
                break;
            case optionKind::file: {
                // Compares just the end of the name, ignoring case. Whether the file exists or can
                // be opened is not looked at.
                bool known = false;
                for (const std::string& end : row.names)
                    known = known || (val.size() >= end.size() && same_text(val.substr(val.size() - end.size()), end));
                if (!known) takes("a file ending in " + joined(row.names, " or "));
                break;
            }
        }
        return v;
    }
};

// What --help shows after the option's name: the row's own word if it has one, otherwise its
// names, as for the options of list_option(). A flag shows no list.
std::string value_text(const commandOption& row) {
    if (!row.value.empty() || row.kind == optionKind::flag) return row.value;
    return joined(row.names, "|");
}

bool is_identity(const float* m) {
    // In a 4x4 of sixteen elements the diagonal sits at 0, 5, 10 and 15, the multiples of 5. The
    // comparison is exact, so a matrix that is merely close is written out in full.
    for (int i = 0; i < 16; i++)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// Written in storage order, comma-separated, which is the form the matrix option reads.
std::string matrix_default(const float* m) {
    if (is_identity(m)) return "identity";
    std::string r;
    for (int i = 0; i < 16; i++) r += (i ? "," : "") + number_text(m[i]);
    return r;
}

// Needs sixteen numbers that fit a float, which the reader has made sure of for the matrix kind.
void store_matrix(const optionValue& v, float* m) {
    for (int k = 0; k < 16; k++) m[k] = float(v.numbers[k]);
}

}  // namespace

// Makes a user's text fit for one line of a message: control characters and invalid bytes become
// escapes, and long text is cut. A backslash is doubled so that a typed "\n" can be told from a
// real newline.
std::string quoted_value(const std::string& value) {
    std::string shown;
    size_t chars = 0;
    for (size_t i = 0; i < value.size();) {
        unsigned char c = (unsigned char)value[i];
        std::string piece;
        size_t n = 1;
        if (c == '\n') piece = "\\n";
        else if (c == '\t') piece = "\\t";
        else if (c == '\r') piece = "\\r";
        else if (c == '\\') piece = "\\\\";
        else if (c >= 0x20 && c < 0x7f) piece = std::string(1, char(c));
        else if (c >= 0x80 && (n = printable_utf8(value, i)) > 0) piece = value.substr(i, n);
        else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            piece = buf;
            // printable_utf8() may have set n to 0 on the way here; left so, the loop would never
            // move on.
            n = 1;
        }
        size_t width = n > 1 ? 1 : piece.size();  // a multi-byte character shows as one
        // A piece is added whole or not at all, so neither an escape nor a multi-byte character is
        // cut in two. The ellipsis stands outside the quotes to show that it is not part of the
        // value.
        if (chars + width > kShownChars) return "'" + shown + "'…";
        shown += piece;
        chars += width;
        i += n;
    }
    return "'" + shown + "'";
}

std::string option_help(const std::vector<commandOption>& table) {
    const size_t column = 28;
    std::string out;
    auto line = [&](const std::string& left, const std::string& help) {
        std::string l = "  " + left;
        // Help starts at the column if at least two blanks fit before it. A left part of 24
        // characters just fits (2 + 24 + 2 = 28); a longer one gets two blanks and pushes its
        // first help line to the right.
        l += l.size() + 2 <= column ? std::string(column - l.size(), ' ') : "  ";
        size_t start = 0, nl;
        while ((nl = help.find('\n', start)) != std::string::npos) {
            out += l + help.substr(start, nl - start) + "\n";
            // Further lines of the same help have no left part, only the indent.
            l = std::string(column, ' ');
            start = nl + 1;
        }
        out += l + help.substr(start) + "\n";
    };
    for (const commandOption& row : table) {
        std::string value = value_text(row);
        line(row.name + (value.empty() ? "" : " " + value), row.help);
    }
    line("-h, --help", "this text");
    return out;
}

void parse_command_line(const char* program, const std::string& usage, const std::vector<commandOption>& table,
                        int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i], val;
        // Seen only where an option is expected: after an option that needs a value, "--help" is
        // taken as that value. Options before it have already been checked and stored.
        if (opt == "--help" || opt == "-h") {
            fputs((usage + option_help(table)).c_str(), stdout);
            exit(0);
        }
        size_t eq = opt.find('=');
        // Splits at the first "=", so the value may contain others. "--name=" gives an empty
        // value, which goes to the reader rather than counting as missing.
        bool inlineValue = opt.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inlineValue) {
            val = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        }
        const commandOption* row = nullptr;
        // No break, so if two rows share a name the last one is used.
        for (const commandOption& r : table)
            if (r.name == opt) row = &r;
        // Serves only for bad(), which uses neither row nor value; table.front() just fills the
        // reference, so the table must not be empty.
        reader unknown{program, table.front(), val};
        if (!row) unknown.bad("unknown option " + quoted_value(argv[i]));
        if (row->kind == optionKind::flag) {
            if (inlineValue) unknown.bad(opt + " takes no value, not " + quoted_value(val));
        } else if (!inlineValue) {
            if (i + 1 >= argc) unknown.bad("option " + opt + " needs a value");
            // Takes the next argument whatever it starts with, so that a negative number can be a
            // value.
            val = argv[++i];
        }
        row->store(reader{program, *row, val}.read());
    }
}

// Builds the rotation that turns the z axis to the direction, which must have unit length. For (1,
// 0, 0) c is 0 and k is (0, 1, 0), a quarter turn about y whose third column is (1, 0, 0).
void light_rotation(double dx, double dy, double dz, float* m) {
    double r[3][3];
    double c = dz;
    // Near c = -1 the formula below would divide by almost zero, and its axis k vanishes too.
    if (1 + c < 1e-9) {
        // Straight below: half a turn about x.
        double f[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        memcpy(r, f, sizeof r);
    } else {
        // Rodrigues' formula with the unnormalised axis k = z x d (|k| = sin of the angle).
        double k[3] = {-dy, dx, 0};
        // The cross-product matrix of k: K times v is k x v. The sum below is c times the
        // identity, plus K, plus k times its transpose over 1 + c.
        double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) r[i][j] = (i == j ? c : 0) + K[i][j] + k[i] * k[j] / (1 + c);
    }
    // Sets the translation to zero and the bottom row to 0,0,0,1; the upper-left 3x3 is then
    // overwritten, from r's rows and columns into column-major order.
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * j + i] = float(r[i][j]);
}

namespace {

using K = optionKind;

// A list whose option takes its index too, its names numbered in --help ("0 None, 1 Decal, ...")
// in lines that fit a terminal.
commandOption numbered_list_option(const settingRow& row) {
    const std::vector<std::string> names = name_list(row.names);
    std::string numbered, line;
    for (size_t i = 0; i < names.size(); i++) {
        std::string item = std::to_string(i) + " " + names[i];
        // The 2 is for the comma and blank before the item. A full line of 50 and its closing
        // comma, after the 28 columns of option_help(), ends at column 79.
        if (!line.empty() && line.size() + item.size() + 2 > 50) {
            numbered += line + ",\n";
            line.clear();
        }
        line += (line.empty() ? "" : ", ") + item;
    }
    numbered += line;
    const double last = double(names.size() - 1);
    // The function below captures this pointer, not the row, so it does not depend on the row
    // reference.
    int* chosen = row.whole;
    return {row.option, K::indexOrChoice, 0, last, names, "N|NAME", "",
            "index 0-" + number_text(last) + " or list name (default " + std::to_string(*chosen) + ", " +
                names[*chosen] + "):\n" + numbered,
            [chosen](const optionValue& v) { *chosen = int(v.index); }};
}

commandOption list_option(const settingRow& row) {
    int* chosen = row.whole;
    // The row's value word stays empty, so value_text() shows the names themselves.
    return {row.option, K::choice, 0, 0, name_list(row.names), "", "",
            std::string(row.about) + " (default " + row.names[*chosen] + ")",
            [chosen](const optionValue& v) { *chosen = int(v.index); }};
}

// The check boxes of one option, as 0/1 digits in row order.
commandOption switches_option(const std::vector<const settingRow*>& boxes) {
    std::vector<int*> switches;
    std::string digits;
    for (const settingRow* box : boxes) {
        switches.push_back(box->whole);
        // Expects each switch to hold 0 or 1; another value would give a character that is no 0/1
        // digit.
        digits += char('0' + *box->whole);
    }
    const double n = double(boxes.size());
    // The number of boxes goes in as lo, which the reader takes as the number of digits. Three
    // boxes show as BBB. The name and the description come from the first box.
    return {boxes[0]->option, K::bits, n, 0, {}, std::string(boxes.size(), 'B'), "",
            "the " + count_word(n) + " " + boxes[0]->about + " as 0/1 digits, e.g. " + bits_example(int(n)) +
                " (default " + digits + ")",
            [switches](const optionValue& v) {
                // Digit k belongs to box k, and the reader has checked that there are as many
                // digits as boxes.
                for (size_t k = 0; k < switches.size(); k++) *switches[k] = int(v.numbers[k]);
            }};
}

commandOption spinner_option(const settingRow& row) {
    float* number = row.number;
    return {row.option, K::number, row.lo, row.hi, {}, row.valueWord, "a number",
            std::string(row.about) + ", " + number_text(row.lo) + "-" + number_text(row.hi) + " (default " +
                number_text(*number) + ")",
            [number](const optionValue& v) { *number = float(v.number); }};
}

// A ball's direction option: the direction its z column turns to.
commandOption direction_option(const settingRow& row) {
    float* m = row.number;
    // Elements 8 to 10 are the third column, the one light_rotation() sets to the direction, so
    // the default reads in the option's own form.
    return {row.direction, K::direction, 0, 0, {}, "X,Y,Z", "",
            std::string(row.about) + " (default " + number_text(m[8]) + "," + number_text(m[9]) + "," +
                number_text(m[10]) + ")",
            [m](const optionValue& v) { light_rotation(v.numbers[0], v.numbers[1], v.numbers[2], m); }};
}

// A ball's matrix option; the first one --help lists says what a matrix is, the others refer to it.
commandOption matrix_option(const settingRow& row, bool first) {
    std::string ball = row.label;
    // The label up to its colon, in lower case: "View:" becomes "view". A label without a colon is
    // kept whole.
    ball = ball.substr(0, ball.find(':'));
    for (char& c : ball) c = char(tolower((unsigned char)c));
    float* m = row.number;
    // Both texts end inside an open parenthesis, which the default closes.
    const std::string what = first ? " rotation: sixteen comma-separated numbers,\ncolumn-major, the upper-left 3x3 a "
                                     "rotation to within " +
                                         number_text(rotation_tolerance) + "\nits bottom row 0,0,0,1, its translation within " +
                                         translation_range() + "\n("
                                   : ", alike (";
    return {row.option, K::matrix, 0, 0, {}, "M", "", "the " + ball + " ball's" + what + "default " + matrix_default(m) + ")",
            [m](const optionValue& v) { store_matrix(v, m); }};
}

// The fitted maps' bias as FACTOR,OFFSET.
commandOption bias_option() {
    const std::string factor = number_text(map_slope_bias_lo) + " to " + number_text(map_slope_bias_hi);
    const std::string offset = number_text(map_normal_offset_lo) + " to " + number_text(map_normal_offset_hi);
    char start[32];
    snprintf(start, sizeof start, "%g,%g", double(map_slope_bias), double(map_normal_offset));
    // The two bounds after the store function are for the second number, the offset.
    return {"--bias", K::pair, map_slope_bias_lo, map_slope_bias_hi, {}, "FACTOR,OFFSET",
            "FACTOR,OFFSET: a slope-bias factor from " + factor + " and a normal offset from " + offset + " texels",
            "the fitted maps' bias (7, 9): the slope-bias factor " + factor + ",\nthe normal offset facing the light " +
                offset + " texels (default " + start + ")",
            [](const optionValue& v) {
                map_slope_bias = float(v.numbers[0]);
                map_normal_offset = float(v.numbers[1]);
            },
            map_normal_offset_lo, map_normal_offset_hi};
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    // Keeps the order of shadow_cases(), because case_option() uses the index found among these
    // names to pick the case.
    for (const shadowCase& c : shadow_cases()) names.push_back(c.name);
    return names;
}

commandOption case_option() {
    return {"--case", K::choice, 0, 0, case_names(), "NAME", "",
            "a case that breaks a technique (see --list-cases): its technique,\nswitches, type, light and view; "
            "options after it change them",
            [](const optionValue& v) { apply_case(shadow_cases()[size_t(v.index)]); }};
}

commandOption list_cases_option() {
    return {"--list-cases", K::flag, 0, 0, {}, "", "",
            "print the cases, one \"name<tab>technique<tab>what to look for\" a\nline, and exit",
            [](const optionValue&) {
                // Runs as the option is reached in parsing, so arguments after it are not read.
                for (const shadowCase& c : shadow_cases()) printf("%s\t%s\t%s\n", c.name, c.technique, c.sentence);
                exit(0);
            }};
}

}  // namespace

std::vector<commandOption> scene_options(drawingSize& size) {
    std::vector<const settingRow*> rows;
    for (const settingRow& row : setting_rows()) rows.push_back(&row);
    // Stable, so rows with equal helpAt keep the order of setting_rows(). For check boxes that
    // order decides which digit sets which box.
    std::stable_sort(rows.begin(), rows.end(), [](const settingRow* a, const settingRow* b) { return a->helpAt < b->helpAt; });
    std::vector<commandOption> table;
    bool matrixTold = false;
    for (size_t i = 0; i < rows.size(); i++) {
        const settingRow& row = *rows[i];
        switch (row.kind) {
            case settingKind::list:
                table.push_back(row.about ? list_option(row) : numbered_list_option(row));
                break;
            case settingKind::check: {
                std::vector<const settingRow*> boxes;
                // Gathers neighbouring check rows of the same option into one. They must be
                // adjacent after the sort; a stray box would make a second row of that name, and
                // the parser would use only the last.
                for (; i < rows.size() && rows[i]->kind == settingKind::check &&
                       std::strcmp(rows[i]->option, row.option) == 0; i++)
                    boxes.push_back(rows[i]);
                // The inner loop stopped one past the last box, and the outer loop steps on again.
                i--;
                table.push_back(switches_option(boxes));
                break;
            }
            case settingKind::spinner:
                table.push_back(spinner_option(row));
                break;
            case settingKind::ball:
                if (row.direction) table.push_back(direction_option(row));
                // Only the first ball's help explains the matrix format, so the flag is set once
                // that text is used.
                table.push_back(matrix_option(row, !matrixTold));
                matrixTold = true;
                break;
        }
    }
    table.push_back(bias_option());
    table.push_back(case_option());
    table.push_back(list_cases_option());
    // The bounds 1 and 8192 apply to each side alike.
    table.push_back({"--size", K::size, 1, 8192, {}, "WxH", "",
                     "drawing area in pixels (default " + std::to_string(size.w) + "x" + std::to_string(size.h) + ")",
                     [&size](const optionValue& v) {
                         size.w = int(v.numbers[0]);
                         size.h = int(v.numbers[1]);
                     }});
    return table;
}
