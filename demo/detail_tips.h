// What each detail check box does under each technique: the panel's tooltips.
#pragma once

// The tooltip of detail check box box (0..2) while technique (an index of shadow_mode_names)
// is chosen; never null.
const char* shadow_detail_tip(int technique, int box);
