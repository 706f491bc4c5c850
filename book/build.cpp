// "mkbook": the opening book built from the games of "book.pgn". The first
// 50 plies of every game are replayed and each position reached is counted
// with the game's result from its side to move's point of view. Batches of
// 200 games are merged into "tmp.opn", every 5000 games that file is merged
// into the growing book, and at the end the positions whose side to move
// gathered few wins and draws are dropped. The old "book.opn" is replaced
// only by a complete, pruned book.
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "output/textfile.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"

static const char pgn_name[] = "book.pgn";
static const char book_name[] = "book.opn";
static const char batch_name[] = "tmp.opn";       // the batches since the last merge
static const char merge_name[] = "tmp__0.opn";    // the output of a merge in progress
static const char growing_name[] = "tmp__1.opn";  // the book so far, before pruning

enum {
  PLIES_PER_GAME = 50,
  GAMES_PER_BATCH = 200,
  GAMES_PER_MERGE = 5000,
  // A batch holds at most the 50 positions of each of its 200 games and of
  // the moves before the first "[Result" line: about half of this.
  BUILD_RECORDS = 280000 / BOOK_RECORD_SIZE
};

// The building buffer: bkrecnum records sorted downwards, keys unique.
static BOOK_RECORD *build = nullptr;
static int64_t build_count = 0;

// Counts the position of the main position after a game move: outcome +1
// when the side to move went on to win, -1 when the side that moved did,
// 0 for anything else.
static void RecordPosition(const POSITION *p, int winner) {
  uint64_t key = PositionBookKey(p->stm);
  int64_t lo = 0, hi = build_count - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    uint64_t k = BookKey(&build[mid]);
    if (k == key) {
      lo = mid;
      break;
    }
    if (key < k) lo = mid + 1;
    else hi = mid - 1;
  }
  BOOK_RECORD *r = &build[lo];
  if (lo >= build_count || BookKey(r) != key) {
    memmove(r + 1, r, (size_t)(build_count - lo) * sizeof *r);
    build_count++;
    *r = BOOK_RECORD{(uint16_t)(key >> 32), (uint32_t)key, 0, 0, 0, 0};
  }
  if (winner == 2) r->draws++;
  else if (winner == p->stm) r->stm_wins++;
  else r->stm_losses++;
}

// One side of a merge: a file or the building buffer, read in order.
struct MERGE_SOURCE {
  FILE *file;
  const BOOK_RECORD *records;
  int64_t count, next;
  BOOK_RECORD current;
  bool has;
};

static void Advance(MERGE_SOURCE *s) {
  if (s->file) s->has = ReadRecord(s->file, &s->current);
  else if ((s->has = s->next < s->count)) s->current = s->records[s->next++];
}

static uint16_t CappedSum(uint16_t a, uint16_t b) {
  int sum = a + b;
  return (uint16_t)(sum > BOOK_COUNT_CAP ? BOOK_COUNT_CAP : sum);
}

// Writes the records of both sources to out in downward order, equal keys
// combined into a's record with each counter capped. 0 on a failed read
// or write.
static int Merge(MERGE_SOURCE *a, MERGE_SOURCE *b, FILE *out) {
  Advance(a);
  Advance(b);
  while (a->has || b->has) {
    BOOK_RECORD r;
    if (a->has && b->has && BookKey(&a->current) == BookKey(&b->current)) {
      r = a->current;
      r.stm_wins = CappedSum(r.stm_wins, b->current.stm_wins);
      r.stm_losses = CappedSum(r.stm_losses, b->current.stm_losses);
      r.draws = CappedSum(r.draws, b->current.draws);
      Advance(a);
      Advance(b);
    } else if (a->has && (!b->has || BookKey(&a->current) > BookKey(&b->current))) {
      r = a->current;
      Advance(a);
    } else {
      r = b->current;
      Advance(b);
    }
    if (!WriteRecord(out, &r)) return 0;
  }
  return !(a->file && ferror(a->file)) && !(b->file && ferror(b->file));
}

// Closes the output of a merge (written whole when ok) and puts it in
// place of name; one line says what failed.
static int PutInPlace(FILE *out, int ok, const char *name) {
  if (fclose(out) != 0) ok = 0;
  if (!ok) {
    ShowMessageF("cannot write %s", merge_name);
    return 0;
  }
  if (!RenameOver(merge_name, name)) {
    ShowMessageF("cannot rename %s to %s", merge_name, name);
    return 0;
  }
  return 1;
}

// Merges the file older (which may be absent) with the second source into
// merge_name, then puts the result in older's place.
static int MergeInto(const char *older, MERGE_SOURCE *newer) {
  FILE *out = fopen(merge_name, "wb");
  if (!out) {
    ShowMessageF("cannot write %s", merge_name);
    return 0;
  }
  MERGE_SOURCE old = {fopen(older, "rb"), nullptr, 0, 0, {}, false};
  int ok = Merge(&old, newer, out);
  if (old.file) fclose(old.file);
  return PutInPlace(out, ok, older);
}

// The building buffer into "tmp.opn".
static int WriteBook() {
  MERGE_SOURCE buffer = {nullptr, build, build_count, 0, {}, false};
  if (!MergeInto(batch_name, &buffer)) return 0;
  PrintF(".");
  return 1;
}

// "tmp.opn" into the growing book; nothing to do when there is no batch.
static int MergeBook() {
  FILE *batch = fopen(batch_name, "rb");
  if (!batch) return 1;
  PrintF("\nmerging...");
  MERGE_SOURCE source = {batch, nullptr, 0, 0, {}, false};
  int ok = MergeInto(growing_name, &source);
  fclose(batch);
  if (!ok) return 0;
  remove(batch_name);
  PrintF("\n");
  return 1;
}

// Keeps the positions whose side to move won or drew often enough
// (draws + 2 x wins > 5) and puts them in place of "book.opn".
static int PruneBook() {
  FILE *in = fopen(growing_name, "rb");
  if (!in) {
    ShowMessageF("cannot read %s", growing_name);
    return 0;
  }
  FILE *out = fopen(merge_name, "wb");
  if (!out) {
    fclose(in);
    ShowMessageF("cannot write %s", merge_name);
    return 0;
  }
  PrintF("pruning...");
  BOOK_RECORD r;
  int ok = 1;
  while (ok && ReadRecord(in, &r))
    if (r.draws + 2 * r.stm_wins > 5) ok = WriteRecord(out, &r);
  if (ferror(in)) ok = 0;
  fclose(in);
  if (!PutInPlace(out, ok, book_name)) return 0;
  PrintF("\n");
  return 1;
}

static void RemoveTemporaries() {
  remove(batch_name);
  remove(merge_name);
  remove(growing_name);
}

// One line of the file without its line end (LF or CR LF), however long;
// null at the end of the file or when memory runs out.
static char *ReadLine(FILE *f, TEXT_LINE *line) {
  if (ReadTextLine(f, line) <= 0) return nullptr;
  CutLineEnd(line);
  return line->text;
}

// The reader of the game file: where it is in the games, in comments and
// variations, and whether the rest of a game is skipped.
struct PGN_READER {
  int winner;  // 0 white won, 1 black won, 2 anything else
  int64_t games;
  int comment_depth, variation_depth;
  bool skip;       // a move could not be read, or the game starts from a set-up position
  bool setup_tag;  // a [FEN] tag seen since the last move text
};

// A "[Result" line starts a game: from the initial position, with the
// result of its tag.
static int StartGame(PGN_READER *g, const char *line) {
  POSITION *p = GamePosition();
  SetPosition(p, fen_opn);
  g->winner = strstr(line, "1-0") ? 0 : strstr(line, "0-1") ? 1 : 2;
  g->games++;
  g->skip = g->setup_tag;
  g->comment_depth = g->variation_depth = 0;
  if (g->games % GAMES_PER_BATCH == 0) {
    if (!WriteBook()) return 0;
    build_count = 0;
  }
  if (g->games % GAMES_PER_MERGE == 0 && !MergeBook()) return 0;
  return 1;
}

// The tokens of a move-text line: the first 50 plies of the main line are
// played and counted; comments, variations, annotation glyphs ("$1") and
// ";" comments are passed over.
static void ReadMoveText(PGN_READER *g, const char *line) {
  POSITION *p = GamePosition();
  for (const char *token = NextWord(line); token; token = NextWord(nullptr)) {
    if (p->undo_count >= PLIES_PER_GAME) break;
    if (token[0] == ';') {
      if (!g->comment_depth) break;  // the rest of the line is a comment
      continue;
    }
    if (token[0] == '$') continue;
    if (token[0] == '{') {
      g->comment_depth++;
      continue;
    }
    if (token[0] == '}') {
      if (g->comment_depth) g->comment_depth--;
      continue;
    }
    if (token[0] == '(') {
      g->variation_depth++;
      continue;
    }
    if (token[0] == ')') {
      if (g->variation_depth) g->variation_depth--;
      continue;
    }
    if (g->comment_depth || g->variation_depth || !GameMoveStart(token)) continue;
    MOVE m;
    if (!ReadGameMove(token, &m)) {
      g->skip = true;
      break;
    }
    MakeGameMove(m);
    UpdatePosHash(p);
    RecordPosition(p, g->winner);
  }
}

static int ReadGames(FILE *pgn) {
  PGN_READER g = {2, 0, 0, 0, false, false};
  TEXT_LINE text = {};
  int ok = 1;
  for (const char *line; ok && (line = ReadLine(pgn, &text));) {
    if (strstr(line, "[Result")) ok = StartGame(&g, line);
    if (!ok) break;
    if (!g.comment_depth && (line[0] == ';' || line[0] == '[')) {
      // A game set up from a position cannot be replayed from the initial
      // one; the tag may come before or after its "[Result".
      if (!strncmp(line, "[FEN ", 5)) g.skip = g.setup_tag = true;
      continue;
    }
    g.setup_tag = false;
    if (!g.skip) ReadMoveText(&g, line);
  }
  if (ok && ferror(pgn)) {
    ShowMessageF("cannot read %s", pgn_name);
    ok = 0;
  } else if (ok && !feof(pgn)) {
    ShowMessage("Not enough memory!");  // for a line of the file
    ok = 0;
  }
  FreeTextLine(&text);
  return ok;
}

void CreateBook() {
  FILE *pgn = fopen(pgn_name, "r");
  if (!pgn) {
    ShowMessageF("cannot open %s", pgn_name);
    return;
  }
  build = (BOOK_RECORD *)malloc(BUILD_RECORDS * sizeof *build);
  if (!build) {
    fclose(pgn);
    ShowMessage("Not enough memory!");
    return;
  }
  build_count = 0;
  // The book in use is given up: its file may be the one rebuilt, and
  // the games are replayed on the main position.
  PBlock.book_file[0] = 0;
  InitBook();
  RemoveTemporaries();
  SetPosition(GamePosition(), fen_opn);

  int ok = ReadGames(pgn);
  fclose(pgn);
  ok = ok && WriteBook() && MergeBook() && PruneBook();
  RemoveTemporaries();
  free(build);
  build = nullptr;
  build_count = 0;
  SetPosition(GamePosition(), fen_opn);
  if (ok) ShowMessage("done");
}
