// The UCI command language.
#pragma once

void UciCommand(char *line);
