// The check of the Syzygy table files the prober has loaded: each file is
// walked the way the prober will read it, and every offset, size, piece,
// symbol and block it would follow must lie within the file. A table that
// fails is forgotten, as the prober forgets a table it cannot map.
#pragma once
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif

// After the prober has loaded its folders: why the WDL (wdl 1) or DTZ
// (wdl 0) file of the table named ("KQvKR") cannot be probed safely, or
// null when it can or the prober did not load it. A WDL file that fails
// takes its whole table out of use, a DTZ file only the distances.
const char *CheckLoadedTable(const char *table, int wdl);

// The size up to which a file's blocks are all decompressed by the check
// (1 MB); in a larger file only those the block sizes let reach past its
// end are. For tests of both ways.
void SetTableCheckWhole(uint64_t bytes);

#ifdef __cplusplus
}
#endif
