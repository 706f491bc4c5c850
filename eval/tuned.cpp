// The tuned set, the text of params/tuned.txt (written by
// scripts/embed_tuned.py; change that file and run the script).
#include "eval/paramfile.h"

const char tuned_params_text[] =
    "# The tuned set: the values that the option Tuned and the switch -tuned put\n"
    "# in force over the built-in set (after a change, run scripts/embed_tuned.py).\n"
    "# It names no value: no set tuned so far has beaten the built-in one in games\n"
    "# against outside engines (README, \"The tuned set\"), so Tuned gives the\n"
    "# built-in set.\n";
