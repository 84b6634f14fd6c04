/*
 * Works out the panel's geometry from plain numbers, with text widths handed in by the caller, and
 * draws nothing itself. For the panel, layoutPanel measures the columns at a wide and a narrow
 * size, lets shareWidth pick one factor t between the two, then places the controls column by
 * column from the left with sizes blended by that t. Measuring and placing share the same helpers,
 * so they must keep agreeing on how wide a control is. The open list's grid, the readout overlay
 * and the wrapping of readout lines are separate calculations that keep no state.
 */
#include "panel/panel_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// The space between a label and its field.
float labelGap(const panelMetrics& m) { return m.innerSpacingX * 2; }

}  // namespace

float comboWidth(float itemW, const panelMetrics& m) {
    return std::min(itemW, kListTextMax) + m.framePadX * 2 + m.frameH;
}

// The order and the count both matter: with a third item, or the spinner first, the spinner
// becomes an ordinary row with its label on the left. measureColumn and placeColumn both ask this,
// so a column is placed the way it was measured.
bool spinnerUnderBall(const layoutColumn& column) {
    return column.items.size() == 2 && column.items[0].kind == layoutKind::ball &&
           column.items[1].kind == layoutKind::spin;
}

// Two passes, because the wide size aligns the fields behind the column's longest label, which may
// belong to a later row. The narrow size gives that alignment up and counts only each row's own
// label.
columnSize measureColumn(const layoutColumn& column, const panelMetrics& m) {
    const float gap = labelGap(m);
    const bool underBall = spinnerUnderBall(column);
    columnSize c;
    for (const layoutItem& it : column.items)
        if (it.kind == layoutKind::list || (it.kind == layoutKind::spin && !underBall))
            c.labelW = std::max(c.labelW, it.labelW);
    for (const layoutItem& it : column.items) {
        float wide = 0, narrow = 0;
        switch (it.kind) {
        case layoutKind::list:
            wide = c.labelW + gap + comboWidth(it.itemW, m);
            narrow = it.labelW + gap + comboWidth(it.itemW, m);
            break;
        case layoutKind::spin:
            if (underBall) {
                wide = narrow = std::max(kSpinnerWidthMin, it.labelW);
                break;
            }
            wide = c.labelW + gap + kSpinnerWidth;
            narrow = it.labelW + gap + kSpinnerWidthMin;
            break;
        case layoutKind::check: wide = narrow = m.frameH + m.innerSpacingX + it.labelW; break;
        case layoutKind::ball:
            wide = std::max(kBallDiameter, it.labelW);
            narrow = std::max(kBallDiameterMin, it.labelW);
            break;
        }
        c.wide = std::max(c.wide, wide);
        // Rounded up so that a column of whole pixels still holds its widest narrow row.
        c.narrow = std::max(c.narrow, std::ceil(narrow));
    }
    return c;
}

// Tried from roomiest to tightest. Say columns, gaps and readout need 720 when wide and 510 when
// narrow: a room of 615 gives t = (615 - 510) / 210 = 0.5. The division is reached only when room
// lies between the two sums, so the divisor is positive there.
widthShare shareWidth(const std::vector<columnSize>& sizes, float room, float readoutW) {
    float wideSum = 0, narrowSum = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        wideSum += sizes[i].wide + (i ? kColumnGap : 0);
        narrowSum += sizes[i].narrow + (i ? kColumnGapMin : 0);
    }
    widthShare s;
    if (room >= wideSum + kColumnGap + readoutW) return s;
    if (room >= narrowSum + kColumnGapMin + readoutW) {
        // The readout keeps its width and its gap; the columns share what is left.
        s.t = (room - readoutW - narrowSum - kColumnGapMin) / (wideSum + kColumnGap - narrowSum - kColumnGapMin);
        return s;
    }
    s.readoutShown = false;
    // Without the readout its width goes to the columns, so t can jump up as the window shrinks
    // past that point. Below narrowSum t stays 0 and the columns overflow the room; equal sums
    // would divide by zero and take 1 instead.
    s.t = wideSum > narrowSum ? std::min(1.0f, std::max(0.0f, (room - narrowSum) / (wideSum - narrowSum))) : 1.0f;
    return s;
}

// The field starts behind the column's longest label if it fits there, otherwise slides left until
// it ends at the column's edge, but never over its own label. With colW 200, w 120, labels 90 and
// 40 and a gap of 10: min(100, 80) = 80, then max(50, 80) = 80.
float fieldX(float colX, float colW, float columnLabelW, float ownLabelW, float w, const panelMetrics& m) {
    const float gap = labelGap(m);
    return colX + std::max(ownLabelW + gap, std::min(columnLabelW + gap, colW - w));
}

namespace {

// One column's controls from the top, at the layout's sizes; returns the lowest row's bottom.
float placeColumn(const layoutColumn& column, const columnSize& size, float colX, float colW, const panelMetrics& m,
                  panelLayout& L) {
    const float rowStep = m.frameH + m.itemSpacingY;
    const bool underBall = spinnerUnderBall(column);
    // The caller must already have appended this column's entry to L.items and set L.ball and
    // L.spinW.
    std::vector<placedItem>& placed = L.items.back();
    float y = m.padY;
    for (const layoutItem& it : column.items) {
        placedItem p;
        switch (it.kind) {
        case layoutKind::list: {
            const float w = comboWidth(it.itemW, m);
            p.field = {fieldX(colX, colW, size.labelW, it.labelW, w, m), y, w, m.frameH};
            p.labelX = colX, p.labelY = y + m.framePadY;
            y += rowStep;
            break;
        }
        case layoutKind::check:
            p.field = {colX, y, m.frameH, m.frameH};
            p.labelX = colX + m.frameH + m.innerSpacingX, p.labelY = y + m.framePadY;
            y += rowStep;
            break;
        case layoutKind::spin:
            if (underBall) {
                // Across the column, its label centred below it as the ball's is.
                p.field = {colX, y, colW, m.frameH};
                y += rowStep;
                p.labelX = colX + std::floor((colW - it.labelW) * 0.5f), p.labelY = y;
                y += m.fontH + m.itemSpacingY;
                break;
            }
            p.field = {fieldX(colX, colW, size.labelW, it.labelW, L.spinW, m), y, L.spinW, m.frameH};
            p.labelX = colX, p.labelY = y + m.framePadY;
            y += rowStep;
            break;
        case layoutKind::ball:
            // The ball centred in its column, its label centred below it.
            p.field = {colX + std::floor((colW - L.ball) * 0.5f), y, L.ball, L.ball};
            y += L.ball + m.itemSpacingY;
            p.labelX = colX + std::floor((colW - it.labelW) * 0.5f), p.labelY = y;
            y += m.fontH + m.itemSpacingY;
            break;
        }
        placed.push_back(p);
    }
    // Takes back the spacing added after the last row. An empty column thus ends above padY, which
    // the caller's maximum absorbs.
    return y - m.itemSpacingY;
}

}  // namespace

panelLayout layoutPanel(const std::vector<layoutColumn>& columns, const panelMetrics& m, float width,
                        float height, bool scrollbarY, float readoutW, int readoutLines) {
    const float room = width - 2 * m.padX - (scrollbarY ? m.scrollbar : 0);
    std::vector<columnSize> sizes;
    for (const layoutColumn& c : columns) sizes.push_back(measureColumn(c, m));

    panelLayout L;
    L.share = shareWidth(sizes, room, readoutW);
    const float t = L.share.t;
    auto mix = [t](float narrow, float wide) { return std::floor(narrow + t * (wide - narrow)); };
    L.ball = mix(kBallDiameterMin, kBallDiameter);
    L.spinW = mix(kSpinnerWidthMin, kSpinnerWidth);
    L.colGap = mix(kColumnGapMin, kColumnGap);

    float colX = m.padX, bottom = m.padY;
    for (size_t ci = 0; ci < columns.size(); ci++) {
        // The narrow width was rounded up and the blend is rounded down, so the blend can fall
        // below it: narrow 101 and wide 100.4 at t = 1 give 100, and the maximum restores 101.
        const float colW = std::max(sizes[ci].narrow, mix(sizes[ci].narrow, sizes[ci].wide));
        L.columnX.push_back(colX);
        L.columnW.push_back(colW);
        L.items.emplace_back();
        bottom = std::max(bottom, placeColumn(columns[ci], sizes[ci], colX, colW, m, L));
        colX += colW;
        if (ci + 1 < columns.size()) {
            // The half pixel puts the line on a pixel's centre: colX 100 and a gap of 15 give
            // 107.5. A separator flag on the last column has no effect.
            if (columns[ci].separator) L.separators.push_back(std::floor(colX + L.colGap * 0.5f) + 0.5f);
            colX += L.colGap;
        }
    }
    L.contentRight = colX;
    L.contentBottom = bottom;
    L.separatorTop = m.padY;
    L.separatorBottom = std::max(height, bottom + m.padY) - m.padY;

    float readoutBottom = m.padY;
    for (int i = 0; i < readoutLines; i++) readoutBottom += m.fontH + m.itemSpacingY;
    const float right = m.padX + room;
    // Set against the right edge of the room, and filled in even when share.readoutShown is false,
    // so that flag has to be checked before using it.
    L.readout = {right - readoutW, m.padY, readoutW, readoutBottom - m.itemSpacingY - m.padY};

    // As the window decides from its content and padding: a vertical bar narrows the width,
    // a horizontal one lowers the height.
    L.scrollsX = L.contentRight + m.padX > width - (scrollbarY ? m.scrollbar : 0);
    // Must come after scrollsX, which it reads: content needing 200 fits a height of 205, but not
    // the 191 left by a horizontal bar of 14.
    L.scrollsY = L.contentBottom + m.padY > height - (L.scrollsX ? m.scrollbar : 0);
    return L;
}

// Items run down a column before starting the next: with 5 rows, item 7 is in column 1, third from
// the top.
layoutRect openListGrid::row(int i) const {
    const int column = rows > 0 ? i / rows : 0;
    return {padX + column * (rowW + gapX), (i - column * rows) * rowH, rowW, rowH};
}

int openListGrid::rowAt(float x, float y, int items) const {
    if (rows <= 0 || y < 0 || y >= height()) return -1;
    // Each row's part of the gap beside it is the row's, so the columns' rows touch.
    const int column = int(std::floor((x - padX + gapX * 0.5f) / (rowW + gapX)));
    // Left of the first column the division gives column -1 and so a negative index, which the
    // final comparison with items would let through.
    if (x < padX - gapX * 0.5f || column >= columns) return -1;
    const int i = column * rows + int(std::floor(y / rowH));
    // The last column may be partly filled: with 7 items in 2 columns of 4 rows, the eighth cell
    // returns -1.
    return i < items ? i : -1;
}

openListGrid openListLayout(int items, float itemW, float boxW, float rowH, float gapX, float padX, float windowH,
                            float safeY) {
    // As ImGui keeps a popup within the window: the margins only where the window is taller.
    const float room = windowH > 2 * safeY ? windowH - 2 * safeY : windowH;
    // At least one row, even if a row is taller than the window, since the next step divides by
    // this.
    const int fit = std::max(1, int(std::floor(room / rowH)));
    openListGrid g;
    g.columns = std::max(1, (items + fit - 1) / fit);
    // Evens the columns out: 10 items where 8 fit need 2 columns, which become 5 and 5 rather than
    // 8 and 2. No items leave one column of 0 rows, which row and rowAt both guard against.
    g.rows = (items + g.columns - 1) / g.columns;
    if (g.rows > 0) g.columns = (items + g.rows - 1) / g.rows;
    g.rowW = std::max(itemW, boxW - 2 * padX);
    g.rowH = rowH, g.gapX = gapX, g.padX = padX;
    return g;
}

// Sits in the top right corner; text too wide for the area starts at x = 0 and runs over the right
// edge instead of the left.
layoutRect readoutOverlay(float areaW, float textW, float textH) {
    const float margin = 6, pad = 5;
    const float w = textW + 2 * pad, h = textH + 2 * pad;
    return {std::max(0.0f, areaW - margin - w), margin, w, h};
}

namespace {

// Whether a break at this space parts the line where it reads best: after a colon or a comma,
// either side of a bar, before a plus.
bool strongBreak(const std::string& line, size_t space) {
    // The ends of the line count as spaces, so neither neighbour is read out of range.
    const char before = space > 0 ? line[space - 1] : ' ', after = space + 1 < line.size() ? line[space + 1] : ' ';
    return before == ':' || before == ',' || before == '|' || after == '|' || after == '+';
}

}  // namespace

// Cuts at the last strong break that fits, even if a plain space further on would fill the line
// better: "a: bb cc" at a width of 7 characters becomes "a:" and "bb cc". Each turn removes at
// least the space it breaks at, so the loop ends.
std::vector<std::string> wrapReadoutLine(const std::string& line, float w,
                                         const std::function<float(const std::string&)>& textW) {
    std::vector<std::string> out;
    std::string rest = line;
    while (textW(rest) > w) {
        size_t strong = std::string::npos, any = std::string::npos;
        for (size_t i = rest.find(' '); i != std::string::npos; i = rest.find(' ', i + 1)) {
            // Stopping at the first prefix that is too wide relies on textW not shrinking as text
            // is added.
            if (textW(rest.substr(0, i)) > w) break;
            any = i;
            if (strongBreak(rest, i)) strong = i;
        }
        size_t at = strong != std::string::npos ? strong : any;
        if (at == std::string::npos) at = rest.find(' ');  // a word wider than w
        if (at == std::string::npos) break;
        out.push_back(rest.substr(0, at));
        const size_t next = rest.find_first_not_of(' ', at);
        rest = next == std::string::npos ? std::string() : rest.substr(next);
    }
    // An empty line still yields one empty entry and keeps its row, while trailing spaces dropped
    // at a break add none.
    if (!rest.empty() || out.empty()) out.push_back(rest);
    return out;
}
