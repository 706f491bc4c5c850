// Offline tools: runs over files of positions that end the program when
// they are done.
#pragma once

// "-anepd": searches every position of PBlock.epd_file under the search
// limits in force, counts the "bm" moves found, writes the missed lines to
// "unsolved.epd" and prints a summary.
void Run_EPD_Suite();

// The same loop without the summary: the average difference between the
// results stored with the positions ("tune") and the results predicted
// from the engine's scores. 1.0 when a file cannot be opened, 0.0 when the
// file holds no usable line. Prints nothing of its own when noise is 9999.
double Analyze_EPD_File();

// The result predicted for the side to move from a score in centipawns.
double PredictedResult(int score);
