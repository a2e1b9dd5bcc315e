#pragma once

// Set while morsk.cfg is being written and an A_BYPASS port could get no
// segment number; the terminal report then lists only those ports.
extern int wrong_seg_flag;
