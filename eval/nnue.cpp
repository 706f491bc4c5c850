// The net's forward pass and its sums kept along the search path. A move
// changes two to four inputs, so the sums of a ply are those of the ply
// before plus and minus the weight columns of the pieces that moved; they
// are brought up to date only where a position is evaluated. The loops
// run over 16-bit lanes with 32-bit products summed in pairs, the form
// the compilers turn into vector code (SSE2 on every x86-64 processor).
#include <algorithm>
#include <cstring>
#include "eval/nnue.h"

static inline const int16_t *Column(const NNUE_NET *net, int feature) {
  return net->weights + (size_t)feature * net->width;
}

// The sums wrap at 16 bits as the file's arithmetic does; the order in
// which columns are added then never changes the result.
static void AddColumn(int16_t *acc, const int16_t *w, int n) {
  for (int i = 0; i < n; i++) acc[i] = (int16_t)(acc[i] + w[i]);
}

void NnueRefresh(const NNUE_NET *net, const POSITION *p, int16_t *white, int16_t *black) {
  int n = net->width;
  memcpy(white, net->bias, sizeof(int16_t) * n);
  memcpy(black, net->bias, sizeof(int16_t) * n);
  for (int c = 0; c < 2; c++)
    for (int t = PAWN; t <= KING; t++)
      for (BITBOARD b = p->bb[c][t]; b;) {
        int sq = PopLSB(&b);
        AddColumn(white, Column(net, NnueFeature(WHITE, c, t, sq)), n);
        AddColumn(black, Column(net, NnueFeature(BLACK, c, t, sq)), n);
      }
}

int NnueOutput(const NNUE_NET *net, const int16_t *us, const int16_t *them) {
  int n = net->width;
  const int16_t qa = (int16_t)net->qa, *o = net->out;
  // The loader has made sure that this sum cannot leave 32 bits.
  int32_t sum = 0;
  for (int i = 0; i < n; i++) {
    int16_t v = std::min<int16_t>(std::max<int16_t>(us[i], 0), qa);
    sum += v * o[i];
  }
  o += n;
  for (int i = 0; i < n; i++) {
    int16_t v = std::min<int16_t>(std::max<int16_t>(them[i], 0), qa);
    sum += v * o[i];
  }
  return (int)((int64_t)(sum + net->out_bias) * net->scale / (net->qa * net->qb));
}

static int Limit(int score) { return std::clamp<int>(score, -NNUE_SCORE_LIMIT, NNUE_SCORE_LIMIT); }

int NnueEvaluatePosition(const POSITION *p) {
  const NNUE_NET *net = NnueNet();
  if (!net) return 0;
  int16_t sums[2][NNUE_MAX_WIDTH];
  NnueRefresh(net, p, sums[WHITE], sums[BLACK]);
  return Limit(NnueOutput(net, sums[p->stm], sums[p->stm ^ 1]));
}

// ------------------------------------------------------------ the path

// The inputs a move turns off and on: up to two of each.
struct NNUE_CHANGE {
  int off_count, on_count;
  int off_colour[2], off_type[2], off_sq[2];
  int on_colour[2], on_type[2], on_sq[2];
};

static inline void Off(NNUE_CHANGE *d, int c, int t, int sq) {
  d->off_colour[d->off_count] = c, d->off_type[d->off_count] = t, d->off_sq[d->off_count++] = sq;
}
static inline void On(NNUE_CHANGE *d, int c, int t, int sq) {
  d->on_colour[d->on_count] = c, d->on_type[d->on_count] = t, d->on_sq[d->on_count++] = sq;
}

// What the move of an undo entry changed, read as MakeMove played it.
static void MoveChange(const UNDO_ENTRY *e, NNUE_CHANGE *d) {
  d->off_count = d->on_count = 0;
  if (!e->move) return;  // a null move moves no piece
  int from = MoveFrom(e->move), to = MoveTo(e->move);
  int c = PieceColour(e->piece), type = PieceType(e->piece);
  if (e->captured == CAPTURED_CASTLING) {
    // Chess960: the king took its own rook on to.
    bool king_side = to > from;
    Off(d, c, KING, from);
    Off(d, c, ROOK, to);
    On(d, c, KING, CastleKingTarget(c, king_side));
    On(d, c, ROOK, CastleRookTarget(c, king_side));
    return;
  }
  Off(d, c, type, from);
  if (e->captured) Off(d, c ^ 1, e->captured, to);
  if (type == PAWN) {
    if (to == e->ep_sq && to != from + 2 * pawn_dir[c]) {
      Off(d, c ^ 1, PAWN, to - pawn_dir[c]);
    } else if (e->move & PROMO_MASK) {
      On(d, c, PromoType(e->move), to);
      return;
    }
  } else if (type == KING && (to == from + 2 || to == from - 2)) {
    bool king_side = to > from;
    Off(d, c, ROOK, king_side ? from + 3 : from - 4);
    On(d, c, ROOK, king_side ? from + 1 : from - 1);
  }
  On(d, c, type, to);
}

// dst = src with the change's columns of perspective applied, in one pass
// for the usual shapes of change.
static void ApplyChange(const NNUE_NET *net, const NNUE_CHANGE *d, int perspective, const int16_t *src, int16_t *dst) {
  int n = net->width;
  const int16_t *off[2], *on[2];
  for (int k = 0; k < d->off_count; k++)
    off[k] = Column(net, NnueFeature(perspective, d->off_colour[k], d->off_type[k], d->off_sq[k]));
  for (int k = 0; k < d->on_count; k++)
    on[k] = Column(net, NnueFeature(perspective, d->on_colour[k], d->on_type[k], d->on_sq[k]));
  if (d->on_count == 1 && d->off_count == 1) {
    const int16_t *a = on[0], *s = off[0];
    for (int i = 0; i < n; i++) dst[i] = (int16_t)(src[i] + a[i] - s[i]);
  } else if (d->on_count == 1 && d->off_count == 2) {
    const int16_t *a = on[0], *s = off[0], *s2 = off[1];
    for (int i = 0; i < n; i++) dst[i] = (int16_t)(src[i] + a[i] - s[i] - s2[i]);
  } else if (d->on_count == 2 && d->off_count == 2) {
    const int16_t *a = on[0], *a2 = on[1], *s = off[0], *s2 = off[1];
    for (int i = 0; i < n; i++) dst[i] = (int16_t)(src[i] + a[i] + a2[i] - s[i] - s2[i]);
  } else {
    if (dst != src) memcpy(dst, src, sizeof(int16_t) * n);
    for (int k = 0; k < d->off_count; k++)
      for (int i = 0; i < n; i++) dst[i] = (int16_t)(dst[i] - off[k][i]);
    for (int k = 0; k < d->on_count; k++) AddColumn(dst, on[k], n);
  }
}

static inline int16_t *Sums(NNUE_STACK *s, const NNUE_NET *net, int ply, int perspective) {
  return s->values + (size_t)(ply * 2 + perspective) * net->width;
}

static inline bool Fresh(const NNUE_STACK *s, const NNUE_NET *net, int ply, BITBOARD key) {
  return s->key[ply] == key && s->net[ply] == net->generation;
}

void NnueUpdate(THREAD_BLOCK *thread, int ply) {
  const NNUE_NET *net = NnueNet();
  POSITION *p = &thread->position;
  NNUE_STACK *s = &thread->nnue;
  if (!Fresh(s, net, ply, p->hash)) {
    // The nearest earlier ply whose sums hold the placement of the path
    // there (the undo entries keep each position's piece key).
    int back = 0, most = std::min<int>(ply - 1, p->undo_count);
    for (int d = 1; d <= most; d++)
      if (Fresh(s, net, ply - d, p->undo[p->undo_count - d].hash)) {
        back = d;
        break;
      }
    if (!back) {
      NnueRefresh(net, p, Sums(s, net, ply, WHITE), Sums(s, net, ply, BLACK));
    } else {
      for (int d = back; d >= 1; d--) {
        int from_ply = ply - d;
        const UNDO_ENTRY *e = &p->undo[p->undo_count - d];
        NNUE_CHANGE change;
        MoveChange(e, &change);
        for (int c = 0; c < 2; c++)
          ApplyChange(net, &change, c, Sums(s, net, from_ply, c), Sums(s, net, from_ply + 1, c));
        s->key[from_ply + 1] = d > 1 ? p->undo[p->undo_count - d + 1].hash : p->hash;
        s->net[from_ply + 1] = net->generation;
      }
    }
    s->key[ply] = p->hash;
    s->net[ply] = net->generation;
  }
}

int NnueEvaluate(THREAD_BLOCK *thread, int side, int ply) {
  const NNUE_NET *net = NnueNet();
  ply = std::clamp<int>(ply, 1, MAX_PLY - 1);
  NnueUpdate(thread, ply);
  NNUE_STACK *s = &thread->nnue;
  return Limit(NnueOutput(net, Sums(s, net, ply, side), Sums(s, net, ply, side ^ 1)));
}
