// The UCI command language.
#pragma once

void UciCommand(char *line);

// Sets the option named as "setoption name NAME value VALUE" would (a
// parameter of the set in force too); 0 when no option has the name.
int ApplyOption(const char *name, const char *value);
