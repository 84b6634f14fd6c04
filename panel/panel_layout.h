// Where the panel's controls go, worked out on plain numbers: the caller measures texts and
// reads the look's spacings, these functions place columns, rows, the frame-time readout and
// the separators, and say when the panel has to scroll. Nothing here draws.
//
// Each column has a width at ease (labels aligned, full-size balls and spinners) and a smallest
// one (labels no longer aligned, narrower gaps, spinners and balls; lists never narrow). A list's
// box holds items up to kListTextMax wide: a longer one shows cut in the closed box and whole
// in the open list, which is as wide as its items. A column of a ball and one spinner is as
// narrow as its ball: the spinner's field spans the column, its label centred below it as the
// ball's is. A window wide enough for every column at ease and
// the readout gets just that; a narrower one shares its width in proportion between the two
// sizes, the readout keeping its place; the readout gives way only when even the smallest
// columns leave it no room; below the smallest sizes the panel scrolls sideways.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The panel's look, in pixels.
struct panelMetrics {
    float frameH = 19;         // a framed control's height: the font and its frame padding
    float fontH = 13;
    float framePadX = 4, framePadY = 3;
    float itemSpacingY = 4;    // between rows
    float innerSpacingX = 4;   // between a check box and its label
    float padX = 8, padY = 8;  // the window's padding
    float scrollbar = 14;      // a scroll bar's thickness
};

// Fixed sizes of the controls at ease and at their smallest, and the gap between columns.
constexpr float kBallDiameter = 66.0f, kBallDiameterMin = 44.0f;
constexpr float kSpinnerWidth = 80.0f, kSpinnerWidthMin = 56.0f;
constexpr float kColumnGap = 24.0f, kColumnGapMin = 10.0f;
// The widest item a list's box shows whole: 22 characters of the default font.
constexpr float kListTextMax = 154.0f;

enum class layoutKind { list, check, spin, ball };

// One control as the layout sees it: its label's width and, for a list, its widest item's.
struct layoutItem {
    layoutKind kind;
    float labelW = 0;
    float itemW = 0;
};

struct layoutColumn {
    std::vector<layoutItem> items;
    bool separator = false;  // a bar between this column and the next
};

// A column's widest list or spinner label, and its widths at ease and at its smallest.
struct columnSize {
    float labelW = 0, wide = 0, narrow = 0;
};

struct layoutRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// A control's place in the panel's content (top-left origin, before scrolling): its field (the
// list's box, the check box, the spinner, the ball) and where its label text starts. A check
// box's label follows the box on its line.
struct placedItem {
    layoutRect field;
    float labelX = 0, labelY = 0;
};

// How much of the way from the smallest sizes to those at ease the window allows (0 to 1), and
// whether the readout keeps its place in the panel.
struct widthShare {
    float t = 1;
    bool readoutShown = true;
};

struct panelLayout {
    widthShare share;
    float ball = kBallDiameter, spinW = kSpinnerWidth, colGap = kColumnGap;
    std::vector<float> columnX, columnW;
    std::vector<std::vector<placedItem>> items;  // per column, in adding order
    // Separator bars: their x (on a pixel's centre) and the span they run over.
    std::vector<float> separators;
    float separatorTop = 0, separatorBottom = 0;
    // The readout's box, right-aligned in the panel's free right end (its lines end at its
    // right edge); meaningful while share.readoutShown.
    layoutRect readout;
    // The content's extent (its right and bottom edges) and whether it overflows the window.
    float contentRight = 0, contentBottom = 0;
    bool scrollsX = false, scrollsY = false;
};

// A list's field: its widest item (at most kListTextMax), the frame's padding and the arrow's
// square.
float comboWidth(float itemW, const panelMetrics& m);

// Whether a column is a ball with one spinner under it, which takes the ball's width.
bool spinnerUnderBall(const layoutColumn& column);

columnSize measureColumn(const layoutColumn& column, const panelMetrics& m);

// How the room beside the columns (the window's width less its padding and any vertical scroll
// bar) is shared, given each column's sizes and the readout's width.
widthShare shareWidth(const std::vector<columnSize>& sizes, float room, float readoutW);

// Where a list's or spinner's field of width w starts in a column: beside the column's widest
// label when there is room, else right after its own.
float fieldX(float colX, float colW, float columnLabelW, float ownLabelW, float w, const panelMetrics& m);

// The whole panel in a window of width x height pixels; scrollbarY says whether the window
// shows a vertical scroll bar now (which narrows the room). The readout has readoutLines lines
// and is readoutW wide.
panelLayout layoutPanel(const std::vector<layoutColumn>& columns, const panelMetrics& m, float width,
                        float height, bool scrollbarY, float readoutW, int readoutLines);

// An open list's rows, however many the list has: as many a column as fit the height an open
// list may take (the panel's less ImGui's safe margin above and below), further columns beside
// the first when they do not all fit, the rows shared evenly among the columns and read down
// each column, then on to the next, in the list's order. Every row is as wide as the widest
// item and at least as wide as the closed box less the list's side padding.
struct openListGrid {
    int columns = 1, rows = 0;  // rows: those of the first (fullest) column
    float rowW = 0, rowH = 0, gapX = 0, padX = 0;
    // Row i's place from the open list's top-left corner, its side padding included.
    layoutRect row(int i) const;
    // The open list's size, its padding included.
    float width() const { return columns * rowW + (columns - 1) * gapX + 2 * padX; }
    float height() const { return rows * rowH; }
    // The row under a point given from the open list's top-left corner (half the gap beside a
    // row counts as the row's), or -1; items: how many rows the list holds.
    int rowAt(float x, float y, int items) const;
};

// items rows of rowH each, the widest itemW, under a closed box boxW wide, in a window
// windowH high whose popups keep safeY from its top and bottom edges; gapX between columns and
// padX the open list's side padding.
openListGrid openListLayout(int items, float itemW, float boxW, float rowH, float gapX, float padX, float windowH,
                            float safeY);

// The readout's box where the panel has no room for it: a small overlay in the drawing area's
// top-right corner, in the drawing area's pixels from its top-left corner, around text of
// textW x textH; pushed left no further than the area's left edge.
layoutRect readoutOverlay(float areaW, float textW, float textH);

// A readout line as lines no wider than w (textW measures a text): broken after a colon or a
// comma, either side of a bar, or before a plus, where such a break fits, else at the last space
// that fits.
// A word wider than w stays whole on its own line.
std::vector<std::string> wrapReadoutLine(const std::string& line, float w,
                                         const std::function<float(const std::string&)>& textW);
