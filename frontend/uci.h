// The UCI command language.
#pragma once

void UciCommand(char *line);
// "setoption name NAME [value VALUE]" (the rest of the line after the
// command word, or the whole line): the console offers it too.
void UciSetOption(const char *rest);

// Sets the option named as "setoption name NAME value VALUE" would (a
// parameter of the set in force too); 0 when no option has the name.
int ApplyOption(const char *name, const char *value);
