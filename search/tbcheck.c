// The Syzygy prober (Fathom, the project's dependency) compiled together
// with the check of its table files, which reads a file with the prober's
// own index arithmetic and mapping before any probe may follow it. A table
// file that keeps its size and header but whose body is damaged would
// otherwise send the decompression outside the file.
#include <tbprobe.c>
#include "search/tbcheck.h"

// Files up to this size are decompressed whole by the check (at some
// 40 MB a second); in larger ones the index and size tables bound what a
// block can read, and only the blocks that bound lets reach past the end
// are decompressed.
static uint64_t check_whole_file = (uint64_t)1 << 20;

void SetTableCheckWhole(uint64_t bytes) { check_whole_file = bytes; }

// A mapped table file: its bytes and its length.
typedef struct {
  const uint8_t *d;
  uint64_t len;
} TB_FILE;

static int InFile(const TB_FILE *f, uint64_t at, uint64_t n) { return at <= f->len && n <= f->len - at; }
static unsigned Le16(const TB_FILE *f, uint64_t at) { return f->d[at] | (unsigned)f->d[at + 1] << 8; }
static uint32_t Le32(const TB_FILE *f, uint64_t at) { return Le16(f, at) | (uint32_t)Le16(f, at + 2) << 16; }
static uint32_t Be32(const TB_FILE *f, uint64_t at) {
  return (uint32_t)f->d[at] << 24 | (uint32_t)f->d[at + 1] << 16 | (uint32_t)f->d[at + 2] << 8 | f->d[at + 3];
}

// One compressed table of a file (a side, a pawn file) as the prober sets
// it up, with the file offsets of its parts.
typedef struct {
  int constant;
  unsigned flags;
  int block_size, idx_bits, min_len, max_len;
  uint32_t real_blocks;
  uint64_t blocks;
  uint64_t offsets;  // the first-symbol table, one 16-bit entry per code length
  uint64_t sym_pat;  // the symbol pairs, 3 bytes each
  unsigned syms;
  uint64_t table_size;          // positions
  uint64_t index, sizes, data;  // the index table, the block sizes, the blocks
  uint64_t index_bytes, size_bytes, data_bytes;
  uint64_t base[32];
  unsigned max_value;  // the largest value a symbol stands for
  uint8_t sym_len[TB_MAX_SYMS];
} TB_PAIRS;

// The pieces of one table's header: every piece of the material, each kind
// in one run as long as its count, the leading group as the encoding needs
// it (the two kings, three lone pieces, the leading pawns), and an order of
// the groups that gives each its factor. The table's size is left in size.
static const char *CheckEncoding(struct BaseEntry *be, const int *pcs, const uint8_t *tb, int shift, int t, int enc,
                                 uint64_t *size) {
  int more_pawns = enc != PIECE_ENC && be->pawns[1] > 0;
  int pieces[TB_PIECES], seen[16] = {0};
  for (int i = 0; i < be->num; i++) pieces[i] = (tb[i + 1 + more_pawns] >> shift) & 0x0f;
  for (int i = 0; i < be->num;) {
    int c = pieces[i], run = 0;
    if (!pcs[c] || seen[c]++) return "pieces";
    while (i < be->num && pieces[i] == c) i++, run++;
    if (run != pcs[c]) return "pieces";
  }
  if (enc == PIECE_ENC) {
    if (be->kk_enc && (TypeOfPiece(pieces[0]) != KING || TypeOfPiece(pieces[1]) != KING)) return "pieces";
    if (!be->kk_enc)
      for (int i = 0; i < 3; i++)
        if (pcs[pieces[i]] != 1) return "pieces";
  } else {
    if (TypeOfPiece(pieces[0]) != PAWN || pcs[pieces[0]] != be->pawns[0]) return "pieces";
    if (more_pawns && (pieces[be->pawns[0]] != (pieces[0] ^ 8) || pcs[pieces[be->pawns[0]]] != be->pawns[1]))
      return "pieces";
  }
  struct EncInfo ei;
  memset(&ei, 0, sizeof ei);
  size_t f = init_enc_info(&ei, be, (uint8_t *)tb, shift, t, enc);
  // Every group must have been given its factor.
  int k = ei.norm[0];
  if (!ei.factor[0]) return "order";
  if (more_pawns) {
    if (!ei.factor[k]) return "order";
    k += ei.norm[k];
  }
  for (; k < be->num; k += ei.norm[k])
    if (!ei.norm[k] || !ei.factor[k]) return "order";
  *size = f;
  return NULL;
}

// The lengths of the symbols (how many values less one each stands for):
// a pair names two earlier-built symbols, never itself through others, and
// no symbol stands for more values than the prober's byte holds.
static const char *SymbolLength(const TB_FILE *f, TB_PAIRS *p, unsigned s, uint8_t *state, int type) {
  if (state[s] == 2) return NULL;
  if (state[s] == 1) return "symbols";
  state[s] = 1;
  const uint8_t *w = f->d + p->sym_pat + 3 * (uint64_t)s;
  unsigned s1 = ((w[1] & 0xf) << 8) | w[0], s2 = (w[2] << 4) | (w[1] >> 4);
  if (s2 == 0x0fff) {
    p->sym_len[s] = 0;
    // A win/draw/loss value is one of five; a distance has twelve bits.
    if (type == WDL && w[0] > 4) return "values";
    if (s1 > p->max_value) p->max_value = s1;
  } else {
    if (s1 >= p->syms || s2 >= p->syms) return "symbols";
    const char *fault = SymbolLength(f, p, s1, state, type);
    if (!fault) fault = SymbolLength(f, p, s2, state, type);
    if (fault) return fault;
    unsigned length = p->sym_len[s1] + p->sym_len[s2] + 1;
    if (length > 255) return "symbols";
    p->sym_len[s] = (uint8_t)length;
  }
  state[s] = 2;
  return NULL;
}

// The head of a compressed table (at *at): its block and index sizes, its
// codes and symbols. A code of any length must name a symbol of the table.
static const char *CheckPairs(const TB_FILE *f, uint64_t *at, uint64_t table_size, int type, TB_PAIRS *p) {
  uint64_t a = *at;
  memset(p, 0, sizeof *p);
  p->table_size = table_size;
  if (!InFile(f, a, 2)) return "header";
  p->flags = f->d[a];
  if (p->flags & 0x80) {
    p->constant = 1;
    if (type == WDL && f->d[a + 1] > 4) return "values";
    *at = a + 2;
    return NULL;
  }
  if (!InFile(f, a, 12)) return "header";
  p->block_size = f->d[a + 1];
  p->idx_bits = f->d[a + 2];
  p->real_blocks = Le32(f, a + 4);
  p->blocks = (uint64_t)p->real_blocks + f->d[a + 3];
  p->max_len = f->d[a + 8];
  p->min_len = f->d[a + 9];
  if (p->min_len < 1 || p->max_len < p->min_len || p->max_len > 32) return "codes";
  if (p->idx_bits < 1 || p->idx_bits > 30 || p->block_size > 30) return "header";
  int h = p->max_len - p->min_len + 1;
  if (!InFile(f, a, 12 + 2 * (uint64_t)h)) return "header";
  p->offsets = a + 10;
  p->syms = Le16(f, a + 10 + 2 * (uint64_t)h);
  if (!p->syms || p->syms >= TB_MAX_SYMS) return "symbols";
  p->sym_pat = a + 12 + 2 * (uint64_t)h;
  if (!InFile(f, p->sym_pat, 3 * (uint64_t)p->syms)) return "symbols";
  *at = p->sym_pat + 3 * (uint64_t)p->syms + (p->syms & 1);

  uint8_t state[TB_MAX_SYMS];
  memset(state, 0, p->syms);
  for (unsigned s = 0; s < p->syms; s++) {
    const char *fault = SymbolLength(f, p, s, state, type);
    if (fault) return fault;
  }
  // The canonical code as the prober builds it, and for each length the
  // symbols its codes can reach.
  p->base[h - 1] = 0;
  for (int i = h - 2; i >= 0; i--)
    p->base[i] =
        (p->base[i + 1] + Le16(f, p->offsets + 2 * (uint64_t)i) - Le16(f, p->offsets + 2 * (uint64_t)i + 2)) / 2;
  for (int i = 0; i < h; i++) p->base[i] <<= 64 - (p->min_len + i);
  uint64_t below = UINT64_MAX;  // every code that reaches length l is below the bases of the shorter lengths
  int top = 1;
  for (int i = 0; i < h; i++) {
    int l = p->min_len + i;
    if (top || below > p->base[i]) {
      uint64_t highest = top ? UINT64_MAX : below - 1;
      if (highest >= p->base[i] &&
          Le16(f, p->offsets + 2 * (uint64_t)i) + ((highest - p->base[i]) >> (64 - l)) >= p->syms)
        return "codes";
    }
    if (top || p->base[i] < below) below = p->base[i];
    top = 0;
  }
  uint64_t indices = (table_size + (1ULL << p->idx_bits) - 1) >> p->idx_bits;
  p->index_bytes = 6 * indices;
  p->size_bytes = 2 * p->blocks;
  p->data_bytes = (uint64_t)p->real_blocks << p->block_size;
  return NULL;
}

// The decompression of one block up to its last value, as the prober
// runs it: every word it reads must lie in the file, and in the block or
// the few bytes it reads ahead past its end.
static const char *CheckBlock(const TB_FILE *f, const TB_PAIRS *p, uint64_t block, int values) {
  uint64_t at = p->data + (block << p->block_size);
  uint64_t end = at + ((uint64_t)1 << p->block_size) + 8;
  if (end > f->len) end = f->len;
  if (at + 8 > end) return "blocks";
  uint64_t code = (uint64_t)Be32(f, at) << 32 | Be32(f, at + 4);
  at += 8;
  int bits = 0, left = values;
  for (;;) {
    int i = 0;
    while (code < p->base[i]) i++;
    int l = p->min_len + i;
    uint64_t sym = Le16(f, p->offsets + 2 * (uint64_t)i) + ((code - p->base[i]) >> (64 - l));
    if (sym >= p->syms) return "codes";
    if (left < p->sym_len[sym] + 1) return NULL;
    left -= p->sym_len[sym] + 1;
    code <<= l;
    bits += l;
    if (bits >= 32) {
      bits -= 32;
      if (at + 4 > end) return "blocks";
      code |= (uint64_t)Be32(f, at) << bits;
      at += 4;
    }
  }
}

// The index and size tables of a compressed table: each index entry
// points at a block from which the walk to any position of its range ends
// in one of the table's blocks, and each block decompresses within the
// file.
static const char *CheckBlocks(const TB_FILE *f, const TB_PAIRS *p) {
  if (p->constant) return NULL;
  uint64_t indices = p->index_bytes / 6, span = (uint64_t)1 << p->idx_bits, half = span / 2;
  // Values before each block, summed as the index entries ask for them
  // (their blocks never go back).
  uint64_t block = 0, before = 0, total = 0;
  for (uint64_t k = 0; k < p->real_blocks; k++) total += Le16(f, p->sizes + 2 * k) + 1;
  for (uint64_t j = 0; j < indices; j++) {
    uint64_t entry = p->index + 6 * j;
    uint64_t b = Le32(f, entry);
    // The last entries may point past the real blocks, into the padding
    // the walk goes back from.
    if (b >= p->blocks) return "index";
    if (b < block) return "index";
    for (; block < b; block++) before += Le16(f, p->sizes + 2 * block) + 1;
    uint64_t first = before + Le16(f, entry + 4);
    uint64_t last_index = (j + 1) * span > p->table_size ? p->table_size - 1 - j * span : span - 1;
    if (first < half || first - half + last_index >= total) return "index";
  }
  // A block of n values reads at most 8 bytes and a word for every 32
  // bits of the n codes before its last: in a large file only the blocks
  // so near its end that this bound passes it are decompressed.
  int whole = f->len <= check_whole_file;
  for (uint64_t k = 0; k < p->real_blocks; k++) {
    unsigned values = Le16(f, p->sizes + 2 * k);
    uint64_t at = p->data + (k << p->block_size);
    if (!whole && at + 8 + 4 * ((uint64_t)values * p->max_len / 32) <= f->len) continue;
    const char *fault = CheckBlock(f, p, k, values);
    if (fault) return fault;
  }
  return NULL;
}

// The whole file, laid out as the prober's set-up walks it.
static const char *CheckFile(const TB_FILE *f, const char *name, int type) {
  int pcs[16] = {0}, color = 0;
  for (const char *s = name; *s; s++) {
    if (*s == 'v') {
      color = 8;
    } else {
      int piece = char_to_piece_type(*s);
      if (!piece) return NULL;
      pcs[piece | color]++;
    }
  }
  struct BaseEntry be;
  memset(&be, 0, sizeof be);
  for (int i = 0; i < 16; i++) be.num += pcs[i];
  if (pcs[W_KING] != 1 || pcs[B_KING] != 1 || be.num > TB_PIECES) return NULL;
  be.hasPawns = pcs[W_PAWN] || pcs[B_PAWN];
  be.symmetric = calc_key_from_pcs(pcs, false) == calc_key_from_pcs(pcs, true);
  if (!be.hasPawns) {
    int lone = 0;
    for (int i = 0; i < 16; i++) lone += pcs[i] == 1;
    be.kk_enc = lone == 2;
  } else {
    be.pawns[0] = pcs[W_PAWN];
    be.pawns[1] = pcs[B_PAWN];
    if (pcs[B_PAWN] && (!pcs[W_PAWN] || pcs[W_PAWN] > pcs[B_PAWN])) Swap(be.pawns[0], be.pawns[1]);
  }

  if (!InFile(f, 0, 5) || Le32(f, 0) != tbMagic[type]) return "not a table";
  int split = type != DTZ && (f->d[4] & 0x01);
  // Both sides to move are stored unless the colours are alike.
  if (type == WDL && !split && !be.symmetric) return "header";
  int num = num_tables(&be, type), enc = !be.hasPawns ? PIECE_ENC : FILE_ENC;
  uint64_t at = 5, size[4][2];
  for (int t = 0; t < num; t++) {
    uint64_t bytes = be.num + 1 + (be.hasPawns && be.pawns[1]);
    if (!InFile(f, at, bytes)) return "header";
    const char *fault = CheckEncoding(&be, pcs, f->d + at, 0, t, enc, &size[t][0]);
    if (!fault && split) fault = CheckEncoding(&be, pcs, f->d + at, 4, t, enc, &size[t][1]);
    if (fault) return fault;
    at += bytes;
  }
  at += at & 1;

  static TB_PAIRS pairs[4][2];
  int sides = split ? 2 : 1;
  for (int t = 0; t < num; t++)
    for (int s = 0; s < sides; s++) {
      const char *fault = CheckPairs(f, &at, size[t][s], type, &pairs[t][s]);
      if (fault) return fault;
    }

  if (type == DTZ) {
    // The maps from stored values to distances: every value a symbol
    // stands for must find its entry inside the file.
    uint64_t map = at;
    for (int t = 0; t < num; t++) {
      unsigned flags = pairs[t][0].flags;
      if (!(flags & 2)) continue;
      int wide = flags & 16;
      if (wide) at += at & 1;
      for (int i = 0; i < 4; i++) {
        if (!InFile(f, at, 2)) return "maps";
        uint16_t index = (uint16_t)(at + 1 - map);
        unsigned count = wide ? Le16(f, at) : f->d[at];
        uint64_t last = (uint64_t)index + pairs[t][0].max_value;
        if (wide ? !InFile(f, map + 2 * last, 2) : !InFile(f, map + last, 1)) return "maps";
        at += wide ? 2 + 2 * (uint64_t)count : 1 + (uint64_t)count;
      }
    }
    at += at & 1;
  }

  for (int t = 0; t < num; t++)
    for (int s = 0; s < sides; s++) {
      pairs[t][s].index = at;
      at += pairs[t][s].index_bytes;
    }
  for (int t = 0; t < num; t++)
    for (int s = 0; s < sides; s++) {
      pairs[t][s].sizes = at;
      at += pairs[t][s].size_bytes;
    }
  for (int t = 0; t < num; t++)
    for (int s = 0; s < sides; s++) {
      at = (at + 0x3f) & ~(uint64_t)0x3f;
      pairs[t][s].data = at;
      at += pairs[t][s].data_bytes;
    }
  if (at > f->len) return "cut short";
  for (int t = 0; t < num; t++)
    for (int s = 0; s < sides; s++) {
      const char *fault = CheckBlocks(f, &pairs[t][s]);
      if (fault) return fault;
    }
  return NULL;
}

// The prober's entry of a table by its name, null when it has none.
static struct BaseEntry *LoadedEntry(const char *table, int *slot) {
  int pcs[16] = {0}, color = 0;
  for (const char *s = table; *s; s++) {
    if (*s == 'v') color = 8;
    else if (char_to_piece_type(*s)) pcs[char_to_piece_type(*s) | color]++;
    else return NULL;
  }
  uint64_t key = calc_key_from_pcs(pcs, false);
  for (int i = 0; i < (1 << TB_HASHBITS); i++)
    if (tbHash[i].ptr && tbHash[i].key == key) {
      *slot = i;
      return tbHash[i].ptr;
    }
  return NULL;
}

const char *CheckLoadedTable(const char *table, int wdl) {
  int slot;
  struct BaseEntry *be = LoadedEntry(table, &slot);
  if (!be || (!wdl && !be->hasDtz)) return NULL;
  int type = wdl ? WDL : DTZ;
  map_t mapping;
  uint8_t *data = (uint8_t *)map_tb(table, tbSuffix[type], &mapping);
  if (!data) return NULL;
  FD fd = open_tb(table, tbSuffix[type]);
  TB_FILE f = {data, fd == FD_ERR ? 0 : file_size(fd)};
  if (fd != FD_ERR) close_tb(fd);
  const char *fault = CheckFile(&f, table, type);
  unmap_file(data, mapping);
  if (!fault) return NULL;
  if (!wdl) {
    be->hasDtz = false;
  } else {
    // Both colourings of the table lead to it: neither may be probed.
    for (int i = 0; i < (1 << TB_HASHBITS); i++)
      if (tbHash[i].ptr == be) tbHash[i].ptr = NULL;
  }
  return fault;
}
