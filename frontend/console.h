// The console command language.
#pragma once

void ConsoleCommand(char *line);
// The board, or the evaluation breakdown when debug is set.
void ShowPosition();
