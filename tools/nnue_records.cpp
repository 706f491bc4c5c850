// Training positions: the text line "FEN | score | result" as a 32-byte
// record, and files of lines or of records read into one array.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "tools/nnue_train.h"

// Reads training positions from packed files and text files into one growing array, keeping file
// order. A packed file is read in chunks and its records are tested one by one. A text file is
// read in large blocks, each cut at a line end and shared among the workers, whose results are
// appended in worker order. The workers must therefore be running before NnueLoadPositions is
// called. Bad lines and records are counted and left out, while a read or memory failure ends the
// whole load.
static const char *SkipBlanks(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

// The piece placement field set up on p; the text after it, or null.
static const char *ReadPlacement(const char *s, POSITION *p, int kings[2]) {
  // The place in this string plus one is the piece type, so the order must match the type
  // constants: 'n' becomes 'N', index 1, type 2.
  static const char letters[] = "PNBRQK";
  // The text starts at the eighth rank, so rank counts down from 7 while file counts up from 0.
  int rank = 7, file = 0, pieces = 0, of_kind[2][8] = {};
  for (; *s && *s != ' ' && *s != '\t'; s++) {
    char c = *s;
    if (c == '/') {
      // A rank must fill exactly eight files before the slash, and no slash may follow the last
      // rank.
      if (file != 8 || rank == 0) return nullptr;
      rank--, file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return nullptr;
    } else {
      const char *at = strchr(letters, c >= 'a' ? c - 32 : c);
      int colour = c >= 'a' ? BLACK : WHITE, type = at && *at ? (int)(at - letters) + 1 : 0;
      // A piece list holds ten of a kind.
      if (!type || file > 7 || ++pieces > 32 || ++of_kind[colour][type] > 10) return nullptr;
      AddPiece(p, colour, type, rank * 8 + file++);
      if (type == KING) kings[colour]++;
    }
  }
  return rank == 0 && file == 8 ? s : nullptr;
}

// Returns 1 with out filled, or 0 with out untouched, since packing is the last step.
int ParseTrainLine(const char *line, PACKED_POSITION *out) {
  POSITION p;
  ClearBoard(&p);
  int kings[2] = {0, 0};
  const char *s = ReadPlacement(SkipBlanks(line), &p, kings);
  if (!s || kings[WHITE] != 1 || kings[BLACK] != 1) return 0;
  s = SkipBlanks(s);
  if ((*s != 'w' && *s != 'b') || (s[1] != ' ' && s[1] != '\t')) return 0;
  int stm = *s == 'w' ? WHITE : BLACK;
  const char *bar = strchr(s, '|');
  if (!bar) return 0;
  // Castling and en passant fields, then the counters when they are there.
  int fifty = 0, move = 1, field = 0;
  // Fields are counted from 0 after the side to move: in "w KQkq - 12 34 |" field 2 is 12 and
  // field 3 is 34. Absent counters keep their defaults of 0 and 1.
  for (const char *t = s + 1; t < bar;) {
    t = SkipBlanks(t);
    if (t >= bar) break;
    char *end;
    long v = strtol(t, &end, 10);
    // Capped while still a long, so the cast to int cannot change the value.
    if (field == 2 && end != t) fifty = v > 255 ? 255 : (int)v;
    if (field == 3 && end != t) move = v > 1000 ? 1000 : (int)v;
    while (t < bar && *t != ' ' && *t != '\t') t++;
    field++;
  }
  char *end;
  long score = strtol(bar + 1, &end, 10);
  if (end == bar + 1 || score > 32000 || score < -32000) return 0;
  const char *bar2 = strchr(end, '|');
  // Only blanks may stand between the score and its bar, so a score of 35.5 is refused at the
  // point.
  if (!bar2 || *SkipBlanks(end) != '|') return 0;
  double result = strtod(bar2 + 1, &end);
  if (end == bar2 + 1) return 0;
  // The three accepted results are exact in binary, so plain equality works; they become half
  // points, 2, 1 or 0.
  int r = result == 1.0 ? 2 : result == 0.5 ? 1 : result == 0.0 ? 0 : -1;
  if (r < 0) return 0;
  // Move 34 gives 33 * 2 = 66 half moves, plus the side to move.
  int ply = (move > 0 ? move - 1 : 0) * 2 + stm;
  p.stm = (uint8_t)stm;
  p.fifty = (uint8_t)(fifty < 0 ? 0 : fifty > 255 ? 255 : fifty);
  PackPosition(&p, (int)score, r, ply, out);
  return 1;
}

// ---------------------------------------------------------------- loading
struct GROWING {
  PACKED_POSITION *records;
  size_t count, capacity;
};

static int Append(GROWING *g, const PACKED_POSITION *records, size_t n) {
  if (g->count + n > g->capacity) {
    // Doubling keeps the copying cheap over many appends: 60000 held and 100000 more take the
    // capacity from 65536 to 262144.
    size_t want = g->capacity ? g->capacity : 1 << 16;
    while (want < g->count + n) want *= 2;
    // Kept apart from g->records, because a failed realloc leaves the old block alive and the
    // caller still has to free it.
    PACKED_POSITION *bigger = (PACKED_POSITION *)realloc(g->records, want * sizeof *bigger);
    if (!bigger) return 0;
    g->records = bigger, g->capacity = want;
  }
  memcpy(g->records + g->count, records, n * sizeof *records);
  g->count += n;
  return 1;
}

static bool IsPackedName(const char *name) {
  size_t n = strlen(name);
  return n >= 4 && !strcmp(name + n - 4, ".vpk");
}

static int LoadPacked(const char *name, FILE *f, GROWING *g, char *message, size_t size) {
  int64_t bytes = FileBytes(name);
  if (bytes % 32)
    NnueSay("%s: %lld bytes, not whole records: the last %d bytes are left out\n", name, (long long)bytes,
            (int)(bytes % 32));
  enum { CHUNK = 1 << 16 };
  PACKED_POSITION *chunk = (PACKED_POSITION *)malloc(CHUNK * sizeof *chunk);
  if (!chunk) return snprintf(message, size, "out of memory reading %s", name), 0;
  size_t bad = 0, n;
  while ((n = fread(chunk, sizeof *chunk, CHUNK, f)) > 0) {
    size_t kept = 0;
    for (size_t i = 0; i < n; i++) {
      UNPACKED_POSITION p;
      // Records are tested here because the training step ignores UnpackPosition's result. Kept
      // ones slide down within the chunk; kept never passes i, so no unread record is overwritten.
      if (UnpackPosition(&chunk[i], &p)) chunk[kept++] = chunk[i];
      else bad++;
    }
    if (!Append(g, chunk, kept)) {
      free(chunk);
      return snprintf(message, size, "out of memory reading %s", name), 0;
    }
  }
  free(chunk);
  if (ferror(f)) return snprintf(message, size, "%s cannot be read", name), 0;
  if (bad) NnueSay("%s: %llu malformed records left out\n", name, (unsigned long long)bad);
  return 1;
}

// A block of text lines cut among the workers: each parses its lines into
// its own part, and the parts join in order.
enum { TEXT_BLOCK = 64 << 20 };
// Worker k writes only entry k of the arrays, so the workers need no lock for them.
struct TEXT_JOB {
  const char *text;
  size_t length;
  PACKED_POSITION *part[NNUE_MAX_THREADS];
  size_t kept[NNUE_MAX_THREADS], bad[NNUE_MAX_THREADS];
  int failed;
};

// The first line start at or after at. The search begins one byte earlier, so a position just
// after a newline counts as a start itself: in "ab\ncd\n" 3 gives 3, and 4 gives 6. Neighbouring
// workers compute the same border, so no line is lost or read twice.
static size_t LineStart(const char *text, size_t length, size_t at) {
  if (at == 0 || at >= length) return at >= length ? length : 0;
  const char *nl = (const char *)memchr(text + at - 1, '\n', length - (at - 1));
  return nl ? (size_t)(nl - text) + 1 : length;
}

static void ParseText(int k, int threads, void *argument) {
  TEXT_JOB *job = (TEXT_JOB *)argument;
  size_t from = LineStart(job->text, job->length, job->length / threads * k);
  size_t to = k == threads - 1 ? job->length : LineStart(job->text, job->length, job->length / threads * (k + 1));
  // One more than the newlines is an upper bound on the lines, so the part cannot overflow and is
  // never of size zero.
  size_t lines = 1;
  for (const char *c = job->text + from; (c = (const char *)memchr(c, '\n', job->text + to - c)); c++) lines++;
  job->part[k] = (PACKED_POSITION *)malloc(lines * sizeof(PACKED_POSITION));
  job->kept[k] = job->bad[k] = 0;
  if (!job->part[k]) {
    job->failed = 1;
    return;
  }
  char line[512];
  for (size_t at = from; at < to;) {
    const char *nl = (const char *)memchr(job->text + at, '\n', to - at);
    size_t end = nl ? (size_t)(nl - job->text) : to, n = end - at;
    if (n > 0 && job->text[end - 1] == '\r') n--;
    const char *first = SkipBlanks(job->text + at);
    bool empty = first >= job->text + at + n || *first == '#';
    if (!empty) {
      if (n >= sizeof line) n = sizeof line - 1;
      memcpy(line, job->text + at, n);
      line[n] = 0;
      // A refused line does not advance kept, so the next line reuses its slot.
      if (ParseTrainLine(line, &job->part[k][job->kept[k]])) job->kept[k]++;
      else job->bad[k]++;
    }
    at = end + 1;
  }
}

static int LoadText(const char *name, FILE *f, GROWING *g, char *message, size_t size) {
  char *block = (char *)malloc(TEXT_BLOCK + 1);
  TEXT_JOB *job = (TEXT_JOB *)calloc(1, sizeof *job);
  if (!block || !job) {
    free(block), free(job);
    return snprintf(message, size, "out of memory reading %s", name), 0;
  }
  size_t held = 0, bad = 0;
  int ok = 1, parsers = NnueWorkersCount();
  for (;;) {
    size_t n = fread(block + held, 1, TEXT_BLOCK - held, f);
    size_t length = held + n;
    if (length == 0) break;
    // The block ends at its last line end; the rest starts the next one.
    size_t cut = length;
    // A full block may end inside a line. A short read means the end of the file or an error, and
    // then everything left is parsed, including a last line without a newline.
    if (n > 0 && length == TEXT_BLOCK) {
      const char *c = block + length;
      while (c > block && c[-1] != '\n') c--;
      if (c == block) {
        ok = 0;
        snprintf(message, size, "%s: a line longer than %d bytes", name, TEXT_BLOCK);
        break;
      }
      cut = (size_t)(c - block);
    }
    job->text = block, job->length = cut, job->failed = 0;
    NnueWorkersRun(ParseText, job);
    // Joining in worker order keeps the file order, which the held-out runs and the checkpoint's
    // data hash depend on. After a failure the loop still goes on, to free the remaining parts.
    for (int k = 0; k < parsers; k++) {
      if (ok && job->part[k] && !Append(g, job->part[k], job->kept[k])) ok = 0;
      bad += job->bad[k];
      free(job->part[k]);
      job->part[k] = nullptr;
    }
    if (job->failed || !ok) {
      ok = 0;
      snprintf(message, size, "out of memory reading %s", name);
      break;
    }
    held = length - cut;
    // The unfinished line moves to the front and the next read fills in behind it; the two ranges
    // may overlap, hence memmove.
    memmove(block, block + cut, held);
    if (n == 0) break;
  }
  if (ok && ferror(f)) ok = 0, snprintf(message, size, "%s cannot be read", name);
  free(block), free(job);
  if (ok && bad) NnueSay("%s: %llu lines are no position and were left out\n", name, (unsigned long long)bad);
  return ok;
}

// The caller frees the returned array. On failure the result is null, message holds the reason and
// count is not set.
PACKED_POSITION *NnueLoadPositions(const char *const *files, int file_count, size_t *count, char *message,
                                   size_t size) {
  GROWING g = {nullptr, 0, 0};
  for (int i = 0; i < file_count; i++) {
    FILE *f = fopen(files[i], "rb");
    if (!f) {
      snprintf(message, size, "%s cannot be opened", files[i]);
      free(g.records);
      return nullptr;
    }
    size_t before = g.count;
    int ok =
        IsPackedName(files[i]) ? LoadPacked(files[i], f, &g, message, size) : LoadText(files[i], f, &g, message, size);
    fclose(f);
    if (!ok) {
      free(g.records);
      return nullptr;
    }
    NnueSay("%s: %llu positions\n", files[i], (unsigned long long)(g.count - before));
  }
  // An empty array is an error here because the later shuffles start at count - 1, which would
  // wrap round at zero.
  if (g.count == 0) {
    snprintf(message, size, "no positions in the files given");
    free(g.records);
    return nullptr;
  }
  *count = g.count;
  return g.records;
}
