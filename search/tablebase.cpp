// Syzygy endgame tablebases through Fathom: loading the folders and
// saying which of them cannot be used, the root's choice of moves, and
// the win/draw/loss probe of the interior search.
#include <tbprobe.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "search/tablebase.h"
#include "search/tbcheck.h"
#include "search/ttable.h"

TB_SETTINGS tb_settings = {TB_PROBE_DEPTH_DEFAULT, TB_RULE50_DEFAULT, TB_PROBE_LIMIT_DEFAULT};
int tb_cardinality = 0;
// Pieces of the largest table loaded (0: none).
static int tb_largest = 0;

void SetTablebaseLimit(int pieces) {
  tb_settings.probe_limit = pieces;
  tb_cardinality = std::min(tb_largest, pieces);
}

// ---------------------------------------------------------------- folders
// The files of a folder, and the state of each table in it: a table needs
// its WDL file (.rtbw, win/draw/loss) and its DTZ file (.rtbz, distance to
// the next capture or pawn move, which ranks the root moves).
struct TABLE_FILES {
  std::string name;
  const char *wdl = "no WDL file";  // nullptr once the file is usable, else why not
  const char *dtz = "no DTZ file";
};

static void CollectName(const char *name, void *context) { ((std::vector<std::string> *)context)->push_back(name); }

// The first bytes of a table file: a WDL or a DTZ table, little-endian.
static const uint8_t WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d}, DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};

// Why a table file cannot be used, nullptr when it can: it must be
// readable, of a whole table's size (16 bytes more than a multiple of 64:
// a copy cut short is not) and start with its kind's magic number.
static const char *FileFault(const std::string &folder, const std::string &name, bool wdl) {
  char path[1200];
  JoinPath(path, sizeof path, folder.c_str(), name.c_str());
  int64_t bytes = FileBytes(path);
  if (bytes < 0) return "unreadable";
  if (bytes % 64 != 16) return "incomplete";
  uint8_t head[4] = {0, 0, 0, 0};
  FILE *f = fopen(path, "rb");
  size_t got = f ? fread(head, 1, 4, f) : 0;
  if (f) fclose(f);
  if (got != 4 || memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, 4)) return "not a table";
  return nullptr;
}

// A folder of the path and its tables, with the state of their files.
struct FOLDER_TABLES {
  std::string folder;
  bool readable = false;
  std::vector<TABLE_FILES> tables;
  std::vector<std::string> files;  // the table files present, sorted
};

static void ListTables(const std::string &folder, FOLDER_TABLES *out) {
  out->folder = folder;
  std::vector<std::string> names;
  out->readable = ListFolder(folder.c_str(), CollectName, &names);
  std::sort(names.begin(), names.end());
  std::vector<TABLE_FILES> &tables = out->tables;
  for (const std::string &file : names) {
    size_t n = file.size();
    bool wdl = n > 5 && file.compare(n - 5, 5, ".rtbw") == 0, dtz = n > 5 && file.compare(n - 5, 5, ".rtbz") == 0;
    if (!wdl && !dtz) continue;
    out->files.push_back(file);
    std::string table = file.substr(0, n - 5);
    if (tables.empty() || tables.back().name != table) {
      tables.emplace_back();
      tables.back().name = table;
    }
    (wdl ? tables.back().wdl : tables.back().dtz) = FileFault(folder, file, wdl);
  }
}

// One line names a folder that cannot be read, holds no table, or holds
// tables that lack a file or whose files are broken (cut short, or
// damaged inside): the first few of those are named with what is wrong.
static void ReportFolder(const FOLDER_TABLES &f) {
  if (!f.readable) {
    ShowMessageF("info string SyzygyPath folder %s cannot be read", f.folder.c_str());
    return;
  }
  if (f.tables.empty()) {
    ShowMessageF("info string SyzygyPath folder %s holds no tables", f.folder.c_str());
    return;
  }
  enum { NAMED = 4 };
  int bad = 0;
  std::string named;
  for (const TABLE_FILES &t : f.tables)
    if (t.wdl || t.dtz) {
      if (bad++ < NAMED) named += (named.empty() ? "" : "; ") + t.name + ": " + (t.wdl ? t.wdl : t.dtz);
    }
  if (bad > NAMED) named += "; ...";
  if (bad)
    ShowMessageF("info string SyzygyPath folder %s is partial: %d of %d tables incomplete or unreadable (%s)",
                 f.folder.c_str(), bad, (int)f.tables.size(), named.c_str());
}

// The prober reads each file from the first folder that has it: those
// files are checked inside, and a damaged one is taken out of use.
static void CheckInside(std::vector<FOLDER_TABLES> &folders) {
  std::vector<std::string> seen;
  for (FOLDER_TABLES &f : folders)
    for (TABLE_FILES &t : f.tables)
      for (int wdl = 1; wdl >= 0; wdl--) {
        std::string file = t.name + (wdl ? ".rtbw" : ".rtbz");
        if (!std::binary_search(f.files.begin(), f.files.end(), file)) continue;
        if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
        seen.push_back(file);
        const char *&state = wdl ? t.wdl : t.dtz;
        if (state) continue;
        const char *fault = CheckLoadedTable(t.name.c_str(), wdl);
        if (fault) state = wdl ? "damaged WDL file" : "damaged DTZ file";
      }
}

void SetTablebasePath(const char *folders) {
  const char separator = FolderListSeparator();
  std::string readable;
  std::vector<FOLDER_TABLES> listed;
  if (strcmp(folders, "<empty>")) {
    const char *s = folders;
    while (*s) {
      const char *end = strchr(s, separator);
      if (!end) end = s + strlen(s);
      std::string folder(s, end);
      while (!folder.empty() && IsBlank(folder.back())) folder.pop_back();
      size_t lead = 0;
      while (lead < folder.size() && IsBlank(folder[lead])) lead++;
      folder.erase(0, lead);
      if (!folder.empty()) {
        listed.emplace_back();
        ListTables(folder, &listed.back());
        if (listed.back().readable) {
          if (!readable.empty()) readable += separator;
          readable += folder;
        }
      }
      s = *end ? end + 1 : end;
    }
  }
  // Fathom says what it thinks of a short file in lines of its own (and
  // reports tables it frees as errors): the folder's line says what matters.
  int out = MuteStream(stdout), err = MuteStream(stderr);
  tb_init(readable.c_str());
  CheckInside(listed);
  RestoreStream(stderr, err);
  RestoreStream(stdout, out);
  for (const FOLDER_TABLES &f : listed) ReportFolder(f);
  tb_largest = readable.empty() ? 0 : (int)TB_LARGEST;
  SetTablebaseLimit(tb_settings.probe_limit);
  if (tb_largest) ShowMessageF("info string Syzygy tables of up to %d pieces in use", tb_largest);
  else ShowMessage("info string no Syzygy tables in use");
}

// ---------------------------------------------------------------- probes
// The position as Fathom takes it: the colours' and the piece types'
// squares, the en-passant square (0 for none) and whether white moves.
struct TB_BOARD {
  uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool white_to_move;
};

static TB_BOARD TbBoard(const POSITION *p) {
  TB_BOARD b;
  b.white = p->bb[WHITE][0];
  b.black = p->bb[BLACK][0];
  b.kings = p->bb[WHITE][KING] | p->bb[BLACK][KING];
  b.queens = p->bb[WHITE][QUEEN] | p->bb[BLACK][QUEEN];
  b.rooks = p->bb[WHITE][ROOK] | p->bb[BLACK][ROOK];
  b.bishops = p->bb[WHITE][BISHOP] | p->bb[BLACK][BISHOP];
  b.knights = p->bb[WHITE][KNIGHT] | p->bb[BLACK][KNIGHT];
  b.pawns = p->bb[WHITE][PAWN] | p->bb[BLACK][PAWN];
  b.ep = p->ep_sq == NO_SQ ? 0 : p->ep_sq;
  b.white_to_move = p->stm == WHITE;
  return b;
}

int ProbeWDL(THREAD_BLOCK *block, const POSITION *p, int ply, int *score, int *bound) {
  TB_BOARD b = TbBoard(p);
  unsigned wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0, b.ep,
                              b.white_to_move);
  if (wdl == TB_RESULT_FAILED) return 0;
  CountUp(block->stats[STAT_TB_HITS]);
  // A win that the fifty-move rule turns into a draw is still a little
  // better than a plain draw, in case the opponent errs.
  int draw = block->draw_score[p->stm];
  if (!tb_settings.rule50) wdl = wdl == TB_CURSED_WIN ? TB_WIN : wdl == TB_BLESSED_LOSS ? TB_LOSS : wdl;
  switch (wdl) {
    case TB_WIN:
      *score = TbWinIn(ply);
      *bound = BOUND_LOWER;
      break;
    case TB_LOSS:
      *score = TbLossIn(ply);
      *bound = BOUND_UPPER;
      break;
    case TB_CURSED_WIN:
      *score = draw + 1;
      *bound = BOUND_EXACT;
      break;
    case TB_BLESSED_LOSS:
      *score = draw - 1;
      *bound = BOUND_EXACT;
      break;
    default: *score = draw; *bound = BOUND_EXACT;
  }
  return 1;
}

int ProbeGameResult(const POSITION *p) {
  if (!tb_cardinality || !TablebasePosition(p)) return -1;
  TB_BOARD b = TbBoard(p);
  unsigned wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0, b.ep,
                              b.white_to_move);
  if (wdl == TB_RESULT_FAILED) return -1;
  if (wdl == TB_WIN || (wdl == TB_CURSED_WIN && !tb_settings.rule50)) return 2;
  if (wdl == TB_LOSS || (wdl == TB_BLESSED_LOSS && !tb_settings.rule50)) return 0;
  return 1;
}

// ---------------------------------------------------------------- root
// Every move of the next search's root ranked by the tables, best first
// (in a rank, the quickest way to zeroing first when won, the slowest when
// lost); active when the tables answered the root.
static struct {
  BITBOARD key;  // the root's full hash key
  int active;
  int count;
  int probes;
  int win_bound;  // the least rank of a win that the fifty-move rule lets stand
  int stm;
  MOVE moves[TB_MAX_MOVES];
  int rank[TB_MAX_MOVES];
} tb_root;

// Large: kept out of the stack. Only the main thread probes the root.
static TbRootMoves root_moves;
static unsigned root_results[TB_MAX_MOVES];

static MOVE MoveWord(unsigned from, unsigned to, unsigned promotes) {
  MOVE m = (MOVE)((from << 8) | to);
  switch (promotes) {
    case TB_PROMOTES_QUEEN: return m | PROMO_Q;
    case TB_PROMOTES_ROOK: return m | PROMO_R;
    case TB_PROMOTES_BISHOP: return m | PROMO_B;
    case TB_PROMOTES_KNIGHT: return m | PROMO_N;
  }
  return m;
}

// Whether a position has come back since the last capture or pawn move:
// then the distance to zeroing must shrink with every move, or the game
// could go round in circles until the fifty moves are up.
static bool RepeatedSinceZeroing(const POSITION *p) {
  int last = p->undo_count, first = std::max(0, last - (int)p->fifty);
  for (int k = last; k >= first + 4; k--) {
    BITBOARD h = k == last ? p->hash : p->undo[k].hash;
    for (int j = k - 4; j >= first; j -= 2)
      if (p->undo[j].hash == h) return true;
  }
  return false;
}

void ProbeRoot(const POSITION *p) {
  tb_root.active = 0;
  tb_root.count = 0;
  tb_root.probes = 0;
  if (!tb_cardinality || !TablebasePosition(p)) return;
  TB_BOARD b = TbBoard(p);
  // Each move ranked by the DTZ tables (a win within the fifty moves
  // above a later one, above a draw, above a loss); the WDL tables when
  // some DTZ table is missing.
  bool dtz = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, p->fifty, 0,
                               b.ep, b.white_to_move, RepeatedSinceZeroing(p), tb_settings.rule50, &root_moves);
  if (!dtz && !tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, p->fifty,
                                 0, b.ep, b.white_to_move, tb_settings.rule50, &root_moves))
    return;
  int n = (int)root_moves.size;
  if (n == 0) return;
  // Each move's distance to zeroing orders the moves of one rank.
  int distance[TB_MAX_MOVES];
  for (int i = 0; i < n; i++) distance[i] = 0;
  if (dtz && tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, p->fifty, 0,
                           b.ep, b.white_to_move, root_results) != TB_RESULT_FAILED) {
    for (unsigned *r = root_results; *r != TB_RESULT_FAILED; r++)
      for (int i = 0; i < n; i++) {
        TbMove m = root_moves.moves[i].move;
        if (TB_MOVE_FROM(m) == TB_GET_FROM(*r) && TB_MOVE_TO(m) == TB_GET_TO(*r) &&
            TB_MOVE_PROMOTES(m) == TB_GET_PROMOTES(*r))
          distance[i] = (int)TB_GET_DTZ(*r);
      }
  }
  // Best rank first; in a rank, won, the quickest to zero first; lost, the
  // slowest first.
  int order[TB_MAX_MOVES];
  for (int i = 0; i < n; i++) order[i] = i;
  std::stable_sort(order, order + n, [&](int a, int c) {
    int ra = root_moves.moves[a].tbRank, rc = root_moves.moves[c].tbRank;
    if (ra != rc) return ra > rc;
    return ra > 0 ? distance[a] < distance[c] : ra < 0 ? distance[a] > distance[c] : false;
  });
  for (int i = 0; i < n; i++) {
    TbMove m = root_moves.moves[order[i]].move;
    tb_root.moves[i] = MoveWord(TB_MOVE_FROM(m), TB_MOVE_TO(m), TB_MOVE_PROMOTES(m));
    tb_root.rank[i] = root_moves.moves[order[i]].tbRank;
  }
  // Ranks from 1 up are wins with the rule off; with it, only from 900 up
  // (below, the fifty moves run out first).
  tb_root.win_bound = tb_settings.rule50 ? 900 : 1;
  tb_root.stm = p->stm;
  tb_root.count = n;
  tb_root.probes = n;
  tb_root.key = GetFullHash(p);
  tb_root.active = 1;
}

// The index of a move in the root's ranking, -1 when it has none.
static int RankedIndex(MOVE m) {
  for (int i = 0; i < tb_root.count; i++)
    if (tb_root.moves[i] == m) return i;
  return -1;
}

int KeepTablebaseMoves(THREAD_BLOCK *block, MOVE_ENTRY *list, int count, int all_ranks) {
  if (!tb_root.active || GetFullHash(&block->position) != tb_root.key) return count;
  // The best rank among the moves of the list (the interface may have
  // asked for some moves only).
  int best = -1;
  for (int k = 0; k < count; k++) {
    int i = RankedIndex(list[k].move);
    if (i >= 0 && (best < 0 || i < best)) best = i;
  }
  if (best < 0) return count;
  MOVE_ENTRY kept[TB_MAX_MOVES];
  int n = 0;
  for (int i = 0; i < tb_root.count; i++) {
    if (!all_ranks && tb_root.rank[i] != tb_root.rank[best]) continue;
    for (int k = 0; k < count; k++)
      if (list[k].move == tb_root.moves[i]) {
        kept[n] = list[k];
        // The first iteration tries them in the tables' order.
        kept[n].score = (uint8_t)std::max(250 - n, 2);
        n++;
        break;
      }
  }
  for (int i = 0; i < n; i++) list[i] = kept[i];
  list[n].move = END_OF_LIST;
  // The counters are read by the thread that prints the lines.
  if (block->index == 1) AtomicStore(block->stats[STAT_TB_HITS], block->stats[STAT_TB_HITS] + (uint64_t)tb_root.probes);
  return n;
}

MOVE_ENTRY *RankEnd(MOVE_ENTRY *from) {
  int i = tb_root.active ? RankedIndex(from->move) : -1;
  if (i < 0) return nullptr;
  MOVE_ENTRY *e = from + 1;
  while (e->move != END_OF_LIST) {
    int k = RankedIndex(e->move);
    if (k < 0 || tb_root.rank[k] != tb_root.rank[i]) break;
    e++;
  }
  return e;
}

int TablebaseRootScore(MOVE m, int score) {
  int i = tb_root.active ? RankedIndex(m) : -1;
  if (i < 0 || IsWinningMate(score) || IsLosingMate(score)) return score;
  int rank = tb_root.rank[i], draw = PBlock.draw_score[tb_root.stm];
  // As the search scores a move into a table position: the child at ply 2
  // is lost or won for the other side.
  if (rank >= tb_root.win_bound) return TbWinIn(2);
  if (rank <= -tb_root.win_bound) return TbLossIn(2);
  return rank > 0 ? draw + 1 : rank < 0 ? draw - 1 : draw;
}
