// King and pawn against king: every placement solved once at start-up by
// retrograde sweeps, then answered by one table read.
#include "eval/internal.h"

uint8_t kpk_db[KPK_SIZE];

// Entry values: 0 illegal, 1 draw, 2 the pawn's side wins, 4 not yet known.
enum { KPK_ILLEGAL = 0, KPK_DRAW = 1, KPK_WIN = 2, KPK_UNKNOWN = 4 };

static inline int KpkIndex(int turn, int pawn_sq, int strong, int weak) {
  int pawn_index = File(pawn_sq) + 4 * Rank(pawn_sq);
  return turn * 131072 + pawn_index * 4096 + strong * 64 + weak;
}

// Placements that cannot occur are 0; a pawn that has promoted wins unless
// the lone king, to move, can take the unprotected queen.
static void KpkInitial() {
  for (int r = 0; r < 8; r++)
    for (int f = 0; f < 4; f++) {
      int P = r * 8 + f;
      for (int S = 0; S < 64; S++)
        for (int W = 0; W < 64; W++) {
          uint8_t &t0 = kpk_db[KpkIndex(0, P, S, W)];
          uint8_t &t1 = kpk_db[KpkIndex(1, P, S, W)];
          t0 = t1 = KPK_UNKNOWN;
          if (P == S || P == W || S == W || Distance(S, W) <= 1) {
            t0 = t1 = KPK_ILLEGAL;
          } else if (W == P + 9 || (f != 0 && W == P + 7)) {
            t0 = KPK_ILLEGAL;  // the lone king in check with the pawn's side to move
          } else if (r == 7) {
            t0 = KPK_WIN;
            if (Distance(W, P) > 1 || Distance(S, P) <= 1) t1 = KPK_WIN;
          }
        }
    }
}

// The pawn's side to move: a win when some move reaches a lost position
// for the lone king.
static int KpkSweepStrong() {
  int changed = 0;
  for (int P = 8; P < 56; P++) {
    if (File(P) > 3) continue;
    for (int S = 0; S < 64; S++)
      for (int W = 0; W < 64; W++) {
        uint8_t &entry = kpk_db[KpkIndex(0, P, S, W)];
        if (entry != KPK_UNKNOWN) continue;
        int push = kpk_db[KpkIndex(1, P + 8, S, W)];
        int any = push;
        if (Rank(P) == 1 && push != KPK_ILLEGAL) any |= kpk_db[KpkIndex(1, P + 16, S, W)];
        for (BITBOARD k = BB_KingRays[S]; k;) any |= kpk_db[KpkIndex(1, P, PopLSB(&k), W)];
        if (any & KPK_WIN) entry = KPK_WIN;
        else if (any & KPK_UNKNOWN) continue;
        else entry = KPK_DRAW;
        changed++;
      }
  }
  return changed;
}

// The lone king to move: a draw when some move reaches a drawn position or
// takes the unprotected pawn; a loss when every move loses; stalemate draws.
static int KpkSweepWeak() {
  int changed = 0;
  for (int P = 8; P < 56; P++) {
    if (File(P) > 3) continue;
    for (int S = 0; S < 64; S++)
      for (int W = 0; W < 64; W++) {
        uint8_t &entry = kpk_db[KpkIndex(1, P, S, W)];
        if (entry != KPK_UNKNOWN) continue;
        int any = 0;
        for (BITBOARD k = BB_KingRays[W]; k;) any |= kpk_db[KpkIndex(0, P, S, PopLSB(&k))];
        if (Distance(S, P) > 1 && (BB_KingRays[W] & Bit(P))) any |= KPK_DRAW;
        if (any & KPK_DRAW) entry = KPK_DRAW;
        else if (any & KPK_UNKNOWN) continue;
        else if (!(any & KPK_WIN)) entry = KPK_DRAW;
        else entry = KPK_WIN;
        changed++;
      }
  }
  return changed;
}

void KPKgen() {
  KpkInitial();
  while (KpkSweepStrong() + KpkSweepWeak()) {}
  // What no sweep could prove won is a draw.
  for (int P = 8; P < 56; P++) {
    if (File(P) > 3) continue;
    for (int turn = 0; turn < 2; turn++)
      for (int i = 0; i < 4096; i++) {
        uint8_t &entry = kpk_db[KpkIndex(turn, P, 0, 0) + i];
        if (entry != KPK_WIN) entry = KPK_DRAW;
      }
  }
}

int ProbeKPK(int owner, int pawn_sq, int strong_king, int weak_king, int turn) {
  if (owner == BLACK) {  // turn the board half round so the pawn moves up
    pawn_sq = 63 - pawn_sq;
    strong_king = 63 - strong_king;
    weak_king = 63 - weak_king;
  }
  if (File(pawn_sq) > 3) {  // files e-h mirror onto d-a
    pawn_sq ^= 7;
    strong_king ^= 7;
    weak_king ^= 7;
  }
  return kpk_db[KpkIndex(turn, pawn_sq, strong_king, weak_king)] == KPK_WIN ? 800 : 0;
}

int EvalKPK(const POSITION *p, int side) {
  int owner = p->mtl_sig[WHITE] ? WHITE : BLACK;
  int v = ProbeKPK(owner, p->plist[owner][PAWN][0], KingSq(p, owner), KingSq(p, owner ^ 1), side ^ owner);
  return side == owner ? v : -v;
}
