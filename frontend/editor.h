// The console's board editor ("edit").
#pragma once

// Reads editor lines until "." and sets the game position up from them; a
// board no game can reach is refused and the old position kept.
void EditBoard();
