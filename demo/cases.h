// The cases that break a technique: each a named set of the panel's controls (a technique and
// its switches, a type, a light, a view, the fitted maps' bias) and a sentence on what to look
// for there. Both programs start one with --case NAME and list them with --list-cases; the demo
// steps through them with 'x'. A new case is one row of shadow_cases() (demo/cases.cpp).
#pragma once
#include <string>
#include <vector>

struct shadowCase {
    const char* name;       // as --case takes it: "eye-in-shadow"
    const char* title;      // as the picture shows it: "Eye inside a shadow"
    const char* technique;  // its "Shadows:" name
    const char* details;    // the three detail switches, as --details takes them
    const char* type;       // "Type:"
    const char* light;      // the light's direction X,Y,Z, as --light takes it
    const char* lightSize;  // its size in degrees, as --light-size takes it
    const char* view;       // the view ball's rotation, as --view-matrix takes it
    const char* distance;   // as --distance takes it
    const char* zoom;       // as --zoom takes it
    const char* bias;       // FACTOR,OFFSET as --bias takes it; null for the start's
    const char* sentence;   // what to look for
};

const std::vector<shadowCase>& shadow_cases();

// The case's controls as the start options that set them, in order ("--technique", "Shadow
// Volumes", ...): the animation off, the model ball and the resolution at their starts, the
// rest as the row gives them.
std::vector<std::string> case_arguments(const shadowCase& c);

// Sets the panel's settings to the case's, through the start options' own table and parser.
void apply_case(const shadowCase& c);
