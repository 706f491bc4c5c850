// The control record and the process-wide settings.
#include "records/control.h"
#include "records/globals.h"

PROGRAM_BLOCK PBlock;
int uci_extra = 0;
int selfplay = 0;
double start = 0;
