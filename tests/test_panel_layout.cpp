// The panel's layout on plain numbers: the demo's four columns, measured as ImGui's default font
// measures them (7 pixels a character, a framed row 19 high), placed in windows of many widths.
// The expected places are worked out by hand from the layout's rules, with these sizes:
//
//   column          at ease  smallest   (list field = widest item, at most 154, + 8 padding +
//   1 technique       266      245       19 arrow; label gap 8; spinner 80 / 56; ball 66 / 44;
//   2 model           133      119       the light's Size spinner under its ball is as wide as
//   3 view            151      127       the column, at least 56)
//   4 light            66       56
//   sums with gaps    688 (gaps 24)  577 (gaps 10); the readout is 168 wide
//
// The room is the window's width less 16 of padding. The columns are at ease with the readout
// from a room of 688 + 24 + 168 = 880 on; from 577 + 10 + 168 = 755 the readout keeps its place
// and the columns get t = (room - 755) / 125 of the way from their smallest sizes to those at
// ease; below that the readout gives way and t = (room - 577) / 111, at most 1; below a room of
// 577 (a window of 593) the columns stay at their smallest and the panel scrolls sideways.
// Sizes in between are floor(smallest + t * (at ease - smallest)).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/panel_layout.h"

namespace {

float chars(const std::string& s) { return 7.0f * float(s.size()); }

layoutItem list(const std::string& label, const std::string& widestItem) {
    return {layoutKind::list, chars(label), chars(widestItem)};
}
layoutItem check(const std::string& label) { return {layoutKind::check, chars(label), 0}; }
layoutItem spin(const std::string& label) { return {layoutKind::spin, chars(label), 0}; }
layoutItem ball(const std::string& label) { return {layoutKind::ball, chars(label), 0}; }

// The demo's panel, its detail boxes labelled as under "Shadow Volumes".
std::vector<layoutColumn> demoColumns() {
    return {
        {{list("Shadows:", "Soft Shadow Maps (PCSS)"), check("Show shadow volumes"), check("Use Carmack depth-flip"),
          check("Skip back faces"), list("Resolution:", "High")},
         true},
        {{ball("Model:"), list("Type:", "Sphere"), list("Animate:", "Fast")}, false},
        {{ball("View:"), spin("Distance:"), spin("Zoom:")}, false},
        {{ball("Light:"), spin("Size:")}, false},
    };
}

const float kReadoutW = chars("00.00 ms  00 fps (paced)");

struct Expected {
    int width;
    bool readoutShown;
    float readoutX;  // checked while shown
    float columnX[4], columnW[4];
    float ballD, spinnerW, gap;
    bool scrolls;
};

TEST(PanelLayout, WindowWidthsGiveTheColumnsTheirSharedPlaces) {
    const Expected table[] = {
        // At ease: the readout in the free right end, 8 + room - 168 from the left.
        {900, true, 724, {8, 298, 455, 630}, {266, 133, 151, 66}, 66, 80, 24, false},
        {896, true, 720, {8, 298, 455, 630}, {266, 133, 151, 66}, 66, 80, 24, false},
        // Room 834: t = 79/125, columns 258 127 142 62, gap 18, ball 57, spinner 71.
        {850, true, 674, {8, 284, 429, 589}, {258, 127, 142, 62}, 57, 71, 18, false},
        // Room 755: the smallest columns and the readout 10 right of them.
        {771, true, 595, {8, 263, 392, 529}, {245, 119, 127, 56}, 44, 56, 10, false},
        // One pixel less: the readout gives way, and the room it leaves puts the columns at ease.
        {770, false, 0, {8, 298, 455, 630}, {266, 133, 151, 66}, 66, 80, 24, false},
        {704, false, 0, {8, 298, 455, 630}, {266, 133, 151, 66}, 66, 80, 24, false},
        // Room 687: t = 110/111.
        {703, false, 0, {8, 296, 451, 624}, {265, 132, 150, 65}, 65, 79, 23, false},
        // Room 626: t = 49/111.
        {642, false, 0, {8, 278, 419, 572}, {254, 125, 137, 60}, 53, 66, 16, false},
        // Room 584: t = 7/111; the panel's smallest promised width, nothing scrolls.
        {600, false, 0, {8, 264, 393, 531}, {246, 119, 128, 56}, 45, 57, 10, false},
        // Room 577: the smallest sizes fill the window exactly.
        {593, false, 0, {8, 263, 392, 529}, {245, 119, 127, 56}, 44, 56, 10, false},
        {592, false, 0, {8, 263, 392, 529}, {245, 119, 127, 56}, 44, 56, 10, true},
        {400, false, 0, {8, 263, 392, 529}, {245, 119, 127, 56}, 44, 56, 10, true},
    };
    const panelMetrics m;
    for (const Expected& e : table) {
        SCOPED_TRACE("window width " + std::to_string(e.width));
        panelLayout L = layoutPanel(demoColumns(), m, float(e.width), 150, false, kReadoutW, 2);
        ASSERT_EQ(L.columnX.size(), 4u);
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(L.columnX[c], e.columnX[c]) << "column " << c + 1;
            EXPECT_EQ(L.columnW[c], e.columnW[c]) << "column " << c + 1;
        }
        EXPECT_EQ(L.ball, e.ballD);
        EXPECT_EQ(L.spinW, e.spinnerW);
        EXPECT_EQ(L.colGap, e.gap);
        EXPECT_EQ(L.share.readoutShown, e.readoutShown);
        if (e.readoutShown) {
            EXPECT_EQ(L.readout.x, e.readoutX);
            EXPECT_EQ(L.readout.w, kReadoutW);
            EXPECT_GE(L.readout.x, L.contentRight + L.colGap) << "the readout overlaps the last column";
        }
        EXPECT_EQ(L.contentRight, e.columnX[3] + e.columnW[3]);
        EXPECT_EQ(L.scrollsX, e.scrolls);
        EXPECT_FALSE(L.scrollsY);
    }
}

// Inside a column: balls and their labels centred, list and spinner fields beside the column's
// widest label at ease and right after their own label when narrowed; rows 23 apart.
TEST(PanelLayout, ControlsSitInTheirColumnsRows) {
    struct Case {
        int width;
        layoutRect techniqueList, modelBall, typeList, animateList, distance, zoom, lightBall, size;
        float modelLabelX, sizeLabelX;
    };
    const Case cases[] = {
        // At ease: "Resolution:" (77) + 8 aligns the technique list, 154 + 27 wide although its
        // widest name is 161; "Animate:" (56) + 8 aligns both lists at 298 + 64; "Distance:" (63)
        // + 8 both spinners at 455 + 71; balls centred: 298 + (133 - 66) / 2; the Size spinner
        // as wide as the light's ball below its label, its own label centred below it.
        {900, {93, 8, 181, 19}, {331, 8, 66, 66}, {362, 95, 69, 19}, {362, 118, 55, 19}, {526, 95, 80, 19},
         {526, 118, 80, 19}, {630, 8, 66, 66}, {630, 95, 66, 19}, 298 + 45, 630 + 15},
        // Smallest: "Shadows:" keeps 56 + 8; "Type:" has only 119 - 69 = 50 beside it,
        // "Animate:" keeps 56 + 8; the light's column 56 wide, its ball 44 in the middle.
        {593, {72, 8, 181, 19}, {300, 8, 44, 44}, {313, 73, 69, 19}, {327, 96, 55, 19}, {463, 73, 56, 19},
         {463, 96, 56, 19}, {535, 8, 44, 44}, {529, 73, 56, 19}, 263 + 38, 529 + 10},
    };
    const panelMetrics m;
    auto expectRect = [](const layoutRect& got, const layoutRect& want, const char* what) {
        EXPECT_EQ(got.x, want.x) << what;
        EXPECT_EQ(got.y, want.y) << what;
        EXPECT_EQ(got.w, want.w) << what;
        EXPECT_EQ(got.h, want.h) << what;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window width " + std::to_string(c.width));
        panelLayout L = layoutPanel(demoColumns(), m, float(c.width), 150, false, kReadoutW, 2);
        ASSERT_EQ(L.items.size(), 4u);
        expectRect(L.items[1][0].field, c.modelBall, "model ball");
        expectRect(L.items[1][1].field, c.typeList, "type list");
        expectRect(L.items[1][2].field, c.animateList, "animate list");
        expectRect(L.items[2][1].field, c.distance, "distance spinner");
        expectRect(L.items[2][2].field, c.zoom, "zoom spinner");
        expectRect(L.items[0][0].field, c.techniqueList, "technique list");
        expectRect(L.items[3][0].field, c.lightBall, "light ball");
        expectRect(L.items[3][1].field, c.size, "size spinner");
        EXPECT_EQ(L.items[3][1].labelX, c.sizeLabelX) << "\"Size:\" centred below its field";
        EXPECT_EQ(L.items[3][1].labelY, c.size.y + 19 + 4);
        EXPECT_EQ(L.items[1][0].labelX, c.modelLabelX) << "\"Model:\" centred below its ball";
        EXPECT_EQ(L.items[1][0].labelY, 8 + c.modelBall.h + 4);
        // The detail boxes one row apart below the technique list, labels beside them.
        for (int r = 1; r <= 3; r++) {
            EXPECT_EQ(L.items[0][r].field.y, 8 + 23 * r);
            EXPECT_EQ(L.items[0][r].labelX, 8 + 19 + 4);
        }
        // The separator bar after the first column only, midway in the gap, on a pixel's centre.
        ASSERT_EQ(L.separators.size(), 1u);
        EXPECT_EQ(L.separators[0], L.columnX[0] + L.columnW[0] + float(int(L.colGap / 2)) + 0.5f);
    }
}

// A window shorter than the panel scrolls down to the lower rows; its vertical scroll bar takes
// its width from the room, which moves the readout left but leaves the columns at ease (in a
// window 14 wider than the narrowest that has them at ease without a bar).
TEST(PanelLayout, AShortWindowScrollsDownAndItsScrollBarNarrowsTheRoom) {
    const panelMetrics m;
    // The tallest columns: a ball, its label and two rows, 8 + 66 + 4 + 13 + 4 + 2 * 23 - 4 (the
    // light's, with one spinner and its label below, ends 6 higher).
    panelLayout full = layoutPanel(demoColumns(), m, 910, 150, false, kReadoutW, 2);
    EXPECT_EQ(full.contentBottom, 137);
    EXPECT_FALSE(full.scrollsY);

    panelLayout shortWin = layoutPanel(demoColumns(), m, 910, 100, true, kReadoutW, 2);
    EXPECT_TRUE(shortWin.scrollsY);
    EXPECT_FALSE(shortWin.scrollsX);
    EXPECT_EQ(shortWin.readout.x, 734 - 14);
    EXPECT_EQ(shortWin.columnX, full.columnX);
    // The separator runs down the whole content, not only the window.
    EXPECT_EQ(shortWin.separatorBottom, 137);
    EXPECT_EQ(full.separatorBottom, 150 - 8);

    // With the bar, the readout's threshold moves up by its width: 771 + 14.
    EXPECT_TRUE(layoutPanel(demoColumns(), m, 785, 100, true, kReadoutW, 2).share.readoutShown);
    EXPECT_FALSE(layoutPanel(demoColumns(), m, 784, 100, true, kReadoutW, 2).share.readoutShown);
}

// A readout line longer than the readout's width goes on in a second line, broken where the
// reader expects it: beside the compare view's bar, after the wrong: line's comma or its colon,
// before the judging's plus; a line that fits, or a word that cannot break, stays whole.
TEST(PanelLayout, LongReadoutLinesBreakWhereTheyReadBest) {
    struct Case {
        std::string line;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"Shadow Volumes", {"Shadow Volumes"}},
        {"16.67 ms  60 fps (paced)", {"16.67 ms  60 fps (paced)"}},
        {"Shadow Volumes | Mesh Shadow Volumes", {"Shadow Volumes |", "Mesh Shadow Volumes"}},
        {"Soft Shadow Maps (PCSS) | reference", {"Soft Shadow Maps (PCSS)", "| reference"}},
        {"wrong: 12.34% dark, 0.56% bright", {"wrong: 12.34% dark,", "0.56% bright"}},
        {"wrong: not a shadow picture", {"wrong:", "not a shadow picture"}},
        {"123.45 ms + judging 678.90 ms", {"123.45 ms", "+ judging 678.90 ms"}},
        {"Fixed filter size, then the rest of a long remark", {"Fixed filter size,", "then the rest of a long", "remark"}},
        {"Unbreakable_words_stay_whole_however_long", {"Unbreakable_words_stay_whole_however_long"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(wrapReadoutLine(c.line, kReadoutW, chars), c.shown);
    }
}

}  // namespace

// The open list in a window of each height: as many 13-pixel rows a column as fit between
// ImGui's 3-pixel safe margins (144 pixels of a 150-pixel panel hold 11), then further columns
// sharing the rows evenly, read down each column, then on to the next; the rows 165 wide (the
// 181-pixel box less 8 of padding each side, wider than the widest item's 161), 8 apart.
TEST(PanelLayout, OpenListTakesColumnsWhenItsRowsDoNotFitTheHeight) {
    struct Case {
        int items;
        float windowH;
        int columns, rows;  // rows of the first column
        float width, height;
    };
    const Case cases[] = {
        {11, 150, 1, 11, 181, 143},  // the eleven rows fit: one column, as before
        {12, 150, 2, 6, 354, 78},    // 2 x 165 + 8 + 16
        {3, 150, 1, 3, 181, 39},
        {25, 150, 3, 9, 527, 117},   // 9, 9, 7
        {12, 100, 2, 6, 354, 78},    // room 94: 7 a column
        {12, 40, 6, 2, 1046, 26},    // room 34: 2 a column; 6 x 165 + 5 x 8 + 16
        {4, 5, 4, 1, 700, 13},         // no margins in a window under 6 high; a row a column
    };
    const float rowH = 13, gap = 8, pad = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, window " + std::to_string(int(c.windowH)) + " high");
        const openListGrid g = openListLayout(c.items, 161, 181, rowH, gap, pad, c.windowH, 3);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.width(), c.width);
        EXPECT_EQ(g.height(), c.height);
        // Down each column and on to the next one's head; every row inside the list, each one
        // found where it is placed and its neighbours' sides touching.
        for (int i = 0; i < c.items; i++) {
            const layoutRect r = g.row(i);
            EXPECT_EQ(r.x, pad + (i / c.rows) * (165 + gap)) << i;
            EXPECT_EQ(r.y, (i % c.rows) * rowH) << i;
            EXPECT_EQ(r.w, 165);
            EXPECT_EQ(r.h, rowH);
            EXPECT_LE(r.x + r.w + pad, g.width()) << i;
            EXPECT_LE(r.y + r.h, g.height()) << i;
            EXPECT_EQ(g.rowAt(r.x + r.w / 2, r.y + r.h / 2, c.items), i);
            EXPECT_EQ(g.rowAt(r.x - gap / 2, r.y, c.items), i) << "its half of the gap on the left";
            EXPECT_EQ(g.rowAt(r.x + r.w + gap / 2 - 0.5f, r.y + r.h - 0.5f, c.items), i) << "and on the right";
        }
        EXPECT_EQ(g.rowAt(pad - gap / 2 - 1, 1, c.items), -1) << "left of the first column";
        EXPECT_EQ(g.rowAt(g.width() - pad + gap / 2 + 1, 1, c.items), -1) << "right of the last";
        EXPECT_EQ(g.rowAt(pad, g.height(), c.items), -1) << "below the rows";
        if (c.items % c.rows) {
            EXPECT_EQ(g.rowAt(g.row(c.items - 1).x, g.height() - 1, c.items), -1) << "under the last column's last row";
        }
    }
}
