// The front end's own settings.
#include "board/constants.h"
#include "frontend/settings.h"

// Defines the globals through which command-line switches and UCI commands steer the program.
const char logfile[] = "vorn.log";
const char version[] = "Vorn 2.6";
int uci_tunables = 0;
int computer = NEITHER_SIDE;
int wTimerRes = 0;
int8_t depth_setting = MAX_DEPTH;

// CopyName cuts names to 139 characters, keeping the last byte for the terminator.
char scan_file[140];
char params_file[140], params_a_file[140];
int batch_anepd = 0, batch_scan_mode = 0, batch_match = 0, batch_tune = 0, batch_bench = 0;
int batch_train_nnue = 0;
