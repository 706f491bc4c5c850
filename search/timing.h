// Time management: the target time of a search and the clock checks while
// it runs.
#pragma once

void SetTargetTime();
void SearchTimeout();
void GetElapsedTime();
