// The UCI command language.
#pragma once

void UciCommand(char *line);
// "setoption name NAME [value VALUE]" (the rest of the line after the
// command word, or the whole line): the console offers it too.
void UciSetOption(const char *rest);
