// The console command language.
#pragma once

void ConsoleCommand(char *line);
