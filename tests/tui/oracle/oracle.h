/* The run-time of the executing oracle of the tests: the generated
 * macro-executives, expanded by the oracle's macro library (oracle.m4x),
 * become one C program with one thread per thread of each processor, POSIX
 * semaphores for the semaphores of the executives and one log of transfers
 * per medium. The model of the application (oracle_model.h, written by the
 * test tool oracle_model from the saved result) says what every call of the
 * transient and permanent sequences is.
 *
 * Every buffer element holds a tag instead of a value: the producer whose
 * value it is (a port of an operation of the schedule; the copies of a Delay
 * over the hyper-period share one, and the tag says which copy's value it
 * is), the iteration, and a value for the conditions. Every operation checks
 * the tags it reads against the producer of its dependence, its copy and its
 * iteration (a Constant's value serves every iteration), the input side of
 * an input-output port included; it checks that it runs under the
 * conditions of the schedule, tested on the value of their producer for its
 * iteration.
 *
 * A medium carries its transfers one after the other, in one order that
 * every processor on it meets in turn: a send takes its place after every
 * transfer before it that concerns its processor (its receivers; on a
 * broadcasting bus every processor on it), and a receive or an observer's
 * sync_ takes the first transfer that concerns its processor and that it has
 * not met: it must be the one it expects. The synchronisations of a link or
 * of a bus that does not broadcast are the turns of its senders: each is
 * taken by its receiver, in the order of its sender's.
 *
 * No progress of any thread for the wait limit is a deadlock: the program
 * says what each thread waits on and stops with status 3. When the main
 * threads have run their iterations, every communication thread must have
 * done as many and every transfer they sent must have been taken; one that
 * is stuck is reported with what it waits on. */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  int origin; /* the producer; -1: never written */
  long iter;  /* -1: a Constant's value, for every iteration */
  int copy;   /* the copy of a Delay whose value it is; -1 for others */
  long value;
} tag;

/* The model. */
enum { ORACLE_IN, ORACLE_INOUT, ORACLE_OUT };
typedef struct {
  int role;
  int producer; /* read: of the dependence */
  int copy;     /* read: the Delay's copy, or -1 */
  int constant; /* read: a Constant's value */
  int writes;   /* written: the producer it writes as */
  /* A Constant changed in place, written once before the loop: the ports
   * that change its buffer in place (-1 ends the list), whose values of the
   * iteration or of the one before it holds after the first change. */
  const int *chain;
} oracle_arg;
typedef struct {
  int producer;
  int copy;
  int constant;
  long value;
} oracle_cnd;
typedef struct {
  const char *key;  /* processor/sequence/macro/position */
  const char *name; /* the operation */
  char kind;        /* 'f' a computation, 'k' a Constant, 'm' a Delay */
  int copy;         /* of a Delay over the hyper-period */
  int last;         /* the copy of a Delay that stores last in the hyper-period */
  int nargs;
  const oracle_arg *args;
  int nconds;
  const oracle_cnd *conds;
  int condo; /* a conditioned output: its condition and its branches */
  oracle_cnd condition;
  int nbranches;
  const oracle_cnd *branches;
} oracle_entry;
/* The permanent sequence of a processor in its order, with the duration of
 * each operation: its transient sequence runs each of them or waits for as
 * long, and waits for idle times of its own. */
typedef struct {
  const char *processor;
  const char *macro;
  int entry;
  long duration; /* -1: not known */
} oracle_trans;
typedef struct {
  const char *buffer;
  int producer;
  int constant;
  int copy; /* a Delay's: the copy whose value it is */
} oracle_init;
typedef struct {
  int producer;
  int key; /* shared by the copies of a Constant */
  int n;
  const long *values;
} oracle_values;
typedef struct {
  const char *processor, *gate, *medium;
  int kind; /* 0 shared memory, 1 link, 2 bus, 3 broadcasting bus */
  int operators;
} oracle_gate;

#include "oracle_model.h"

static int oracle_iterations = 3;
static int oracle_wait_seconds = 20;
static pthread_mutex_t oracle_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t oracle_moved = PTHREAD_COND_INITIALIZER;
static long oracle_errors;
static long oracle_operations;
static volatile long oracle_progress;
static __thread const char *oracle_where = "?";
static __thread char oracle_where_text[128];
static __thread const char *oracle_doing = 0;

static void oracle_moves(void) { __atomic_add_fetch(&oracle_progress, 1, __ATOMIC_RELAXED); }

static void oracle_error(const char *format, ...) {
  va_list args;
  pthread_mutex_lock(&oracle_lock);
  if (++oracle_errors <= 20) {
    if (oracle_doing)
      fprintf(stdout, "ORACLE %s %s: ", oracle_where, oracle_doing);
    else
      fprintf(stdout, "ORACLE %s: ", oracle_where);
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
  }
  pthread_mutex_unlock(&oracle_lock);
}

static const char *oracle_producer(int p) {
  return p >= 0 && p < oracle_nproducers ? oracle_producer_names[p] : p == -1 ? "nothing" : "?";
}
/* "P.o of iteration 2", " (copy 1)" for a Delay's copy. */
static const char *oracle_tag_text(const tag *t, char *out, size_t size) {
  if (t->origin < 0)
    snprintf(out, size, "no value");
  else if (t->copy >= 0)
    snprintf(out, size, "%s (copy %d) of iteration %ld", oracle_producer(t->origin), t->copy, t->iter);
  else if (t->iter < 0)
    snprintf(out, size, "%s", oracle_producer(t->origin));
  else
    snprintf(out, size, "%s of iteration %ld", oracle_producer(t->origin), t->iter);
  return out;
}
static const char *oracle_want_text(int producer, int copy, int constant, long iter, char *out, size_t size) {
  if (copy >= 0)
    snprintf(out, size, "%s (copy %d) of iteration %ld", oracle_producer(producer), copy, iter);
  else if (constant)
    snprintf(out, size, "%s", oracle_producer(producer));
  else
    snprintf(out, size, "%s of iteration %ld", oracle_producer(producer), iter);
  return out;
}

/* Threads: what each waits on, for the reports. */
#define ORACLE_MAX_THREADS 512
static const char *oracle_thread_names[ORACLE_MAX_THREADS];
static const char *volatile oracle_waits_on[ORACLE_MAX_THREADS];
static volatile long oracle_comm_done[ORACLE_MAX_THREADS]; /* iterations a communication thread began */
static int oracle_thread_comm[ORACLE_MAX_THREADS];
static int oracle_nthreads;
static __thread int oracle_self = -1;

static void oracle_waiting(const char *what) {
  if (oracle_self >= 0) oracle_waits_on[oracle_self] = what;
}

static void oracle_report_waits(void) {
  for (int i = 0; i < oracle_nthreads; ++i)
    if (oracle_waits_on[i] != NULL) printf("  %s waits on %s\n", oracle_thread_names[i], oracle_waits_on[i]);
}

/* With a jitter seed, each thread pauses at random (a yield or up to half a
 * millisecond) after its semaphore calls: the interleavings that a run on an
 * idle machine never shows, a value overwritten before a slower thread read
 * it, come out. */
static unsigned oracle_jitter_seed;
static __thread unsigned oracle_rng;
static void oracle_jitter(void) {
  if (oracle_jitter_seed == 0) return;
  if (oracle_rng == 0) oracle_rng = oracle_jitter_seed * 2654435761u + (unsigned)(oracle_self + 2) * 40503u;
  oracle_rng = oracle_rng * 1103515245u + 12345u;
  const unsigned r = (oracle_rng >> 16) % 8;
  if (r < 2)
    sched_yield();
  else if (r < 6)
    usleep((oracle_rng >> 4) % 500 + 1);
}

/* Semaphores. */
static void oracle_sem_init(sem_t *s) {
  if (sem_init(s, 0, 0) != 0) {
    perror("sem_init");
    exit(2);
  }
}
static void oracle_wait(sem_t *s, const char *name) {
  oracle_waiting(name);
  while (sem_wait(s) != 0)
    if (errno != EINTR) {
      perror("sem_wait");
      exit(2);
    }
  oracle_waiting(NULL);
  oracle_moves();
  oracle_jitter();
}
static void oracle_post(sem_t *s) {
  sem_post(s);
  oracle_moves();
  oracle_jitter();
}

static void oracle_copy(tag *to, const tag *from, int size) { memcpy(to, from, sizeof(tag) * (size_t)size); }
/* A buffer before anything wrote it. */
static void oracle_clear(tag *b, int size) {
  for (int i = 0; i < size; ++i) {
    b[i].origin = -1;
    b[i].iter = 0;
    b[i].copy = -1;
    b[i].value = 0;
  }
}

/* The values a producer writes: those its conditions test, in turn. */
static long oracle_value(int producer, long iter, int copy) {
  for (const oracle_values *v = oracle_condition_values; v->producer >= 0; ++v)
    if (v->producer == producer) {
      const long k = (iter + 1 + (copy > 0 ? copy : 0) + v->key) % v->n;
      return v->values[k < 0 ? -k : k];
    }
  return 0;
}
static void oracle_write(tag *b, int size, int producer, long iter, int copy) {
  const long value = oracle_value(producer, iter, copy);
  for (int i = 0; i < size; ++i) {
    b[i].origin = producer;
    b[i].iter = iter;
    b[i].copy = copy;
    b[i].value = value;
  }
}

/* An input: every element holds the value of the producer, copy and
 * iteration wanted (a Constant's of any iteration). */
static int oracle_check(const char *what, const tag *b, int size, const char *name, int producer, int copy,
                        int constant, long iter, int any_iteration) {
  char held[256], want[256];
  for (int i = 0; i < size; ++i) {
    const tag *t = &b[i];
    if (t->origin != producer || (copy >= 0 && t->copy != copy) ||
        (!any_iteration && !constant && t->iter != iter)) {
      oracle_error("%s %s[%d] at iteration %ld holds %s, not %s", what, name, i, iter,
                   oracle_tag_text(t, held, sizeof held), oracle_want_text(producer, copy, constant, iter, want, sizeof want));
      return 0;
    }
  }
  return 1;
}

/* Conditions: the values tested by the enclosing if_, innermost last. */
#define ORACLE_MAX_DEPTH 64
static __thread struct {
  tag t;
  long v;
  const char *name;
} oracle_frames[ORACLE_MAX_DEPTH];
static __thread int oracle_depth;

static int oracle_if(const tag *b, const char *name, long v) {
  if (b->origin < 0) oracle_error("a condition tests %s, never written", name);
  if (oracle_depth < ORACLE_MAX_DEPTH) {
    oracle_frames[oracle_depth].t = *b;
    oracle_frames[oracle_depth].v = v;
    oracle_frames[oracle_depth].name = name;
  }
  ++oracle_depth;
  return b->value == v;
}
static void oracle_endif(void) { --oracle_depth; }

/* The conditions of the schedule an operation runs under: each tested by
 * an enclosing if_ on the value of its producer for the iteration. */
static void oracle_conditions(const oracle_entry *e, long iter) {
  char held[256], want[256];
  for (int c = 0; c < e->nconds; ++c) {
    const oracle_cnd *k = &e->conds[c];
    int found = 0;
    for (int f = (oracle_depth < ORACLE_MAX_DEPTH ? oracle_depth : ORACLE_MAX_DEPTH) - 1; f >= 0 && !found; --f) {
      const tag *t = &oracle_frames[f].t;
      if (t->origin != k->producer || (k->copy >= 0 && t->copy != k->copy)) continue;
      found = 1;
      if (!k->constant && t->iter != iter)
        oracle_error("at iteration %ld runs under the condition %s = %ld tested on %s", iter,
                     oracle_frames[f].name, oracle_frames[f].v, oracle_tag_text(t, held, sizeof held));
      else if (oracle_frames[f].v != k->value)
        oracle_error("runs under %s = %ld, its condition is %s = %ld", oracle_frames[f].name, oracle_frames[f].v,
                     oracle_producer(k->producer), k->value);
    }
    if (!found)
      oracle_error("at iteration %ld runs without testing its condition %s = %ld", iter,
                   oracle_want_text(k->producer, k->copy, k->constant, iter, want, sizeof want), k->value);
  }
}

/* The operations that ran in the transient sequence: their permanent one
 * is an iteration further. */
static volatile char oracle_in_trans[sizeof oracle_entries / sizeof oracle_entries[0]];

/* The items of the transient sequences, as the processor files give them:
 * (processor, key, macro, a wait's duration); each call gets the entry of
 * the operation it is, once they are aligned with the permanent sequence. */
#define ORACLE_MAX_TRANS 8192
static struct {
  const char *processor, *key, *macro;
  long duration;
  int entry;
} oracle_titems[ORACLE_MAX_TRANS];
static int oracle_ntitems;
static void oracle_trans_item(const char *processor, const char *key, const char *macro, long duration) {
  if (oracle_ntitems == ORACLE_MAX_TRANS) {
    fprintf(stderr, "oracle: too many transient items\n");
    exit(2);
  }
  oracle_titems[oracle_ntitems].processor = processor;
  oracle_titems[oracle_ntitems].key = key;
  oracle_titems[oracle_ntitems].macro = macro;
  oracle_titems[oracle_ntitems].duration = duration;
  oracle_titems[oracle_ntitems++].entry = -2;
}
/* The transient sequence of each processor against its permanent one: every
 * operation of the permanent sequence, in order, is a call of its macro or a
 * wait; the other waits are idle times. Of the alignments, one with the
 * most waits as long as the operations they stand for. */
static void oracle_align(void) {
  for (int first = 0; first < oracle_ntitems;) {
    const char *p = oracle_titems[first].processor;
    int end = first;
    while (end < oracle_ntitems && strcmp(oracle_titems[end].processor, p) == 0) ++end;
    int nl = 0, l0 = -1;
    for (int i = 0; oracle_trans_items[i].processor; ++i)
      if (strcmp(oracle_trans_items[i].processor, p) == 0) {
        if (l0 < 0) l0 = i;
        ++nl;
      }
    const int nt = end - first;
    /* cost[i][j]: the fewest mismatched waits aligning items i.. with
     * operations j..; -1 when there is no alignment. */
    int *cost = malloc(sizeof(int) * (size_t)(nt + 1) * (size_t)(nl + 1));
#define ORACLE_C(i, j) cost[(size_t)(i) * (size_t)(nl + 1) + (size_t)(j)]
    for (int i = nt; i >= 0; --i)
      for (int j = nl; j >= 0; --j) {
        int best = -1;
        if (i == nt) {
          best = j == nl ? 0 : -1;
        } else {
          const int wait = strcmp(oracle_titems[first + i].macro, "wait_") == 0;
          if (j < nl) {
            const oracle_trans *o = &oracle_trans_items[l0 + j];
            int c = -1;
            if (!wait && strcmp(o->macro, oracle_titems[first + i].macro) == 0)
              c = ORACLE_C(i + 1, j + 1);
            else if (wait && ORACLE_C(i + 1, j + 1) >= 0)
              c = ORACLE_C(i + 1, j + 1) +
                  (o->duration >= 0 && o->duration != oracle_titems[first + i].duration ? 1 : 0);
            if (c >= 0) best = c;
          }
          if (wait && ORACLE_C(i + 1, j) >= 0 && (best < 0 || ORACLE_C(i + 1, j) < best)) best = ORACLE_C(i + 1, j);
        }
        ORACLE_C(i, j) = best;
      }
    if (ORACLE_C(0, 0) < 0) {
      oracle_error("the transient sequence of %s does not follow its permanent sequence", p);
    } else {
      for (int i = 0, j = 0; i < nt; ++i) {
        const int wait = strcmp(oracle_titems[first + i].macro, "wait_") == 0;
        if (j < nl) {
          const oracle_trans *o = &oracle_trans_items[l0 + j];
          if (!wait && strcmp(o->macro, oracle_titems[first + i].macro) == 0 && ORACLE_C(i + 1, j + 1) >= 0 &&
              ORACLE_C(i + 1, j + 1) == ORACLE_C(i, j)) {
            oracle_titems[first + i].entry = o->entry;
            ++j;
            continue;
          }
          if (wait && ORACLE_C(i + 1, j + 1) >= 0 &&
              ORACLE_C(i + 1, j + 1) + (o->duration >= 0 && o->duration != oracle_titems[first + i].duration ? 1 : 0) ==
                  ORACLE_C(i, j)) {
            ++j;
            continue;
          }
        }
        /* An idle time. */
      }
    }
#undef ORACLE_C
    free(cost);
    first = end;
  }
}

/* The entry of a call, found once per call site: of the permanent sequence
 * by its key, of the transient one by its place there. */
static const oracle_entry *oracle_entry_of(int *site, const char *key, const char *macro, int trans) {
  if (*site == -1) {
    int found = -2;
    if (trans) {
      for (int i = 0; i < oracle_ntitems; ++i)
        if (strcmp(oracle_titems[i].key, key) == 0) found = oracle_titems[i].entry;
      if (found < 0) {
        found = -2;
        oracle_error("%s: %s, a call that the schedule does not have", key, macro);
      }
    } else {
      for (int i = 0; i < oracle_nentries; ++i)
        if (strcmp(oracle_entries[i].key, key) == 0) {
          found = i;
          break;
        }
      if (found == -2) oracle_error("%s: a call that the schedule does not have", key);
    }
    *site = found;
  }
  if (*site < 0) return NULL;
  if (trans) oracle_in_trans[*site] = 1;
  return &oracle_entries[*site];
}
static long oracle_iteration(const oracle_entry *e, long it) {
  return it < 0 ? 0 : it + oracle_in_trans[e - oracle_entries];
}

/* A call of the transient (it -1) or permanent sequence. */
static void oracle_call(int *site, const char *key, const char *macro, long it, int n, tag **given,
                        const int *given_sizes, const char *const *given_names) {
  const oracle_entry *e = oracle_entry_of(site, key, macro, it < 0);
  if (e == NULL) return;
  const long iter = oracle_iteration(e, it);
  oracle_doing = e->name;
  __atomic_add_fetch(&oracle_operations, 1, __ATOMIC_RELAXED);
  oracle_moves();
  /* An output given with its alias (a Delay's memory) is one buffer. */
  tag *bufs[256];
  int sizes[256];
  const char *names[256];
  int m = 0;
  for (int i = 0; i < n && m < 256; ++i) {
    if (n > e->nargs && m > 0 && m <= e->nargs && e->args[m - 1].role == ORACLE_OUT && given[i] == bufs[m - 1]) continue;
    bufs[m] = given[i];
    sizes[m] = given_sizes[i];
    names[m++] = given_names[i];
  }
  if (m != e->nargs) {
    oracle_error("%s is called with %d buffer(s), the schedule gives it %d", key, n, e->nargs);
    oracle_doing = 0;
    return;
  }
  oracle_conditions(e, iter);
  for (int i = 0; i < m; ++i) {
    const oracle_arg *a = &e->args[i];
    if (a->role == ORACLE_OUT) continue;
    int changed = 0;
    if (a->chain)
      for (const int *c = a->chain; *c >= 0; ++c)
        changed |= bufs[i][0].origin == *c && (bufs[i][0].iter == iter || bufs[i][0].iter == iter - 1);
    if (changed)
      oracle_check("changes in place", bufs[i], sizes[i], names[i], bufs[i][0].origin, -1, 0, bufs[i][0].iter, 0);
    else
      oracle_check(a->role == ORACLE_INOUT ? "changes in place" : "reads", bufs[i], sizes[i], names[i], a->producer,
                   a->copy, a->constant, iter, e->kind == 'm');
  }
  for (int i = 0; i < m; ++i) {
    const oracle_arg *a = &e->args[i];
    if (a->role == ORACLE_IN) continue;
    if (e->kind == 'm')
      /* Each copy of a Delay stores its value in turn: the last one in the
       * hyper-period, the value of the next iteration. */
      oracle_write(bufs[i], sizes[i], a->writes, iter + e->last, e->copy);
    else
      oracle_write(bufs[i], sizes[i], a->writes, e->kind == 'k' ? -1 : iter, -1);
  }
  oracle_doing = 0;
}

/* The output of a conditioned part: the branch that the condition selects. */
static void oracle_condo(int *site, const char *key, long it, const tag *cond, const char *cond_name, int n,
                         const long *values, tag **bufs, const int *sizes, const char *const *names, tag *out,
                         int out_size, const char *out_name) {
  (void)out_name;
  const oracle_entry *e = oracle_entry_of(site, key, "CondO", it < 0);
  if (e == NULL) return;
  const long iter = oracle_iteration(e, it);
  oracle_doing = e->name;
  __atomic_add_fetch(&oracle_operations, 1, __ATOMIC_RELAXED);
  oracle_moves();
  oracle_conditions(e, iter);
  const oracle_cnd *c = &e->condition;
  if (!oracle_check("tests", cond, 1, cond_name, c->producer, c->copy, c->constant, iter, 0)) {
    oracle_doing = 0;
    return;
  }
  int writes = -1;
  for (int i = 0; i < e->nargs; ++i)
    if (e->args[i].role == ORACLE_OUT) writes = e->args[i].writes;
  for (int i = 0; i < n; ++i)
    if (values[i] == cond->value) {
      const oracle_cnd *b = NULL;
      for (int k = 0; k < e->nbranches; ++k)
        if (e->branches[k].value == values[i]) b = &e->branches[k];
      if (b == NULL)
        oracle_error("takes %s for the value %ld, a branch the schedule does not have", names[i], values[i]);
      else
        oracle_check("takes", bufs[i], sizes[i], names[i], b->producer, b->copy, b->constant, iter, 0);
      oracle_write(out, out_size, writes, iter, -1);
      oracle_doing = 0;
      return;
    }
  oracle_error("at iteration %ld: no branch for the value %ld of %s", iter, cond->value, cond_name);
  oracle_doing = 0;
}

/* Before the loop: a Constant's value, a Delay's first one. */
static void oracle_init_call(const char *macro, tag *b, int size, const char *name) {
  for (const oracle_init *i = oracle_inits; i->buffer; ++i)
    if (strcmp(i->buffer, name) == 0) {
      oracle_write(b, size, i->producer, i->constant ? -1 : 0, i->copy);
      return;
    }
  oracle_error("%s before the loop writes %s, the value of no Constant or Delay", macro, name);
}

/* Processors and media. */
#define ORACLE_MAX_PROCESSORS 64
static const char *oracle_processors[ORACLE_MAX_PROCESSORS];
static int oracle_nprocessors;

static int oracle_processor_locked(const char *p) {
  for (int i = 0; i < oracle_nprocessors; ++i)
    if (strcmp(oracle_processors[i], p) == 0) return i;
  if (oracle_nprocessors == ORACLE_MAX_PROCESSORS) {
    fprintf(stderr, "oracle: too many processors\n");
    exit(2);
  }
  oracle_processors[oracle_nprocessors] = p;
  return oracle_nprocessors++;
}

typedef struct {
  int synchro;
  int sender;
  unsigned long long concerns, met;
  const char *name;
  tag *data;
  int size;
  long iter;
} oracle_transfer;

typedef struct {
  int sender, receiver;
  long iter;
  int taken;
} oracle_token;

typedef struct {
  const char *name;
  int kind;
  unsigned long long members;
  oracle_transfer *log;
  int n, cap;
  int first_open; /* no transfer before it is still to be met */
  oracle_token *tokens; /* the synchronisations of a medium that does not broadcast */
  int ntokens, captokens;
} oracle_medium;

#define ORACLE_MAX_MEDIA 64
static oracle_medium oracle_media[ORACLE_MAX_MEDIA];
static int oracle_nmedia;
static __thread oracle_medium *oracle_my_medium;
static __thread int oracle_my_processor = -1;
static __thread long oracle_my_iteration;

static oracle_medium *oracle_medium_locked(const char *name, int kind) {
  for (int i = 0; i < oracle_nmedia; ++i)
    if (strcmp(oracle_media[i].name, name) == 0) return &oracle_media[i];
  if (oracle_nmedia == ORACLE_MAX_MEDIA) {
    fprintf(stderr, "oracle: too many media\n");
    exit(2);
  }
  oracle_medium *m = &oracle_media[oracle_nmedia++];
  m->name = name;
  m->kind = kind;
  for (const oracle_gate *g = oracle_gates; g->processor; ++g)
    if (strcmp(g->medium, name) == 0) m->members |= 1ULL << oracle_processor_locked(g->processor);
  return m;
}

static void oracle_thread(const char *processor, const char *thread, int comm) {
  snprintf(oracle_where_text, sizeof oracle_where_text, "%s/%s", processor, thread);
  oracle_where = oracle_where_text;
  pthread_mutex_lock(&oracle_lock);
  if (oracle_nthreads < ORACLE_MAX_THREADS) {
    oracle_self = oracle_nthreads++;
    oracle_thread_names[oracle_self] = oracle_where_text;
    oracle_thread_comm[oracle_self] = comm;
  }
  oracle_my_processor = oracle_processor_locked(processor);
  if (comm)
    for (const oracle_gate *g = oracle_gates; g->processor; ++g)
      if (strcmp(g->processor, processor) == 0 && strcmp(g->gate, thread) == 0)
        oracle_my_medium = oracle_medium_locked(g->medium, g->kind);
  pthread_mutex_unlock(&oracle_lock);
  if (comm && oracle_my_medium == NULL) oracle_error("no medium is connected to its gate");
}

static void oracle_comm_iteration(long it) {
  oracle_my_iteration = it;
  if (oracle_self >= 0) oracle_comm_done[oracle_self] = it;
  oracle_moves();
}

static const char *oracle_transfer_text(const oracle_medium *m, const oracle_transfer *t, char *out, size_t size) {
  snprintf(out, size, "%s%s%s from %s on %s", t->synchro ? "the synchronisation" : "the transfer",
           t->synchro ? "" : " of ", t->synchro ? "" : t->name, oracle_processors[t->sender], m->name);
  return out;
}

/* Sends a transfer on the thread's medium, after every transfer before it
 * that concerns the processor: it takes its place in the medium's order. */
static void oracle_append(int synchro, const char *sender, const char *receivers, const tag *data, int size,
                          const char *name) {
  oracle_medium *m = oracle_my_medium;
  if (m == NULL) return;
  char text[256];
  pthread_mutex_lock(&oracle_lock);
  const int p = oracle_processor_locked(sender);
  const unsigned long long bit = 1ULL << p;
  if (p != oracle_my_processor) {
    pthread_mutex_unlock(&oracle_lock);
    oracle_error("sends as %s", sender);
    pthread_mutex_lock(&oracle_lock);
  }
  for (int i = m->first_open; i < m->n; ++i) {
    oracle_transfer *t = &m->log[i];
    if ((t->concerns & bit) && !(t->met & bit)) {
      oracle_transfer_text(m, t, text, sizeof text);
      t->met |= bit;
      pthread_mutex_unlock(&oracle_lock);
      oracle_error("sends %s%s to %s while %s comes first for it", synchro ? "a synchronisation" : "", synchro ? "" : name,
                   receivers, text);
      pthread_mutex_lock(&oracle_lock);
    }
  }
  while (m->first_open < m->n &&
         (m->log[m->first_open].met & m->log[m->first_open].concerns) == m->log[m->first_open].concerns)
    ++m->first_open;
  /* The transfers met by all they concern are dropped from the log. */
  if (m->first_open > 1024) {
    for (int i = 0; i < m->first_open; ++i) free(m->log[i].data);
    memmove(m->log, m->log + m->first_open, sizeof(oracle_transfer) * (size_t)(m->n - m->first_open));
    m->n -= m->first_open;
    m->first_open = 0;
  }
  if (m->n == m->cap) {
    m->cap = m->cap ? 2 * m->cap : 64;
    m->log = realloc(m->log, sizeof(oracle_transfer) * (size_t)m->cap);
  }
  oracle_transfer *t = &m->log[m->n++];
  t->synchro = synchro;
  t->sender = p;
  t->name = name;
  t->size = size;
  t->iter = oracle_my_iteration;
  t->concerns = bit;
  if (m->kind == 3)
    t->concerns = m->members;
  else
    for (const char *s = receivers; *s;) {
      const char *e = strchr(s, ',');
      const size_t len = e ? (size_t)(e - s) : strlen(s);
      char one[128];
      snprintf(one, sizeof one, "%.*s", (int)len, s);
      int known = -1;
      for (int i = 0; i < oracle_nprocessors; ++i)
        if (strcmp(oracle_processors[i], one) == 0) known = i;
      if (len > 0) t->concerns |= 1ULL << (known >= 0 ? known : oracle_processor_locked(strdup(one)));
      if (!e) break;
      s = e + 1;
    }
  t->met = bit;
  t->data = NULL;
  if (size > 0) {
    t->data = malloc(sizeof(tag) * (size_t)size);
    memcpy(t->data, data, sizeof(tag) * (size_t)size);
  }
  oracle_moves();
  pthread_cond_broadcast(&oracle_moved);
  pthread_mutex_unlock(&oracle_lock);
}

/* Takes the next transfer of the medium that concerns the processor: it
 * must be a transfer of data (synchro 0), a synchronisation (1) or either
 * (-1) from the sender. */
static oracle_transfer oracle_take(int synchro, const char *sender, const char *name, tag *into, int into_size) {
  oracle_transfer none = {0};
  oracle_medium *m = oracle_my_medium;
  if (m == NULL) return none;
  char text[256], what[300];
  snprintf(what, sizeof what, "%s%s from %s on %s",
           synchro > 0 ? "a synchronisation" : synchro < 0 ? "a transfer" : "the transfer of ",
           synchro != 0 ? "" : name, sender, m->name);
  pthread_mutex_lock(&oracle_lock);
  const int p = oracle_my_processor;
  const unsigned long long bit = 1ULL << p;
  const int s = oracle_processor_locked(sender);
  for (;;) {
    for (int i = m->first_open; i < m->n; ++i) {
      oracle_transfer *t = &m->log[i];
      if (!(t->concerns & bit) || (t->met & bit)) continue;
      t->met |= bit;
      oracle_transfer copy = *t;
      /* Copied under the lock: a sender drops the transfers met by all. */
      if (into != NULL && t->data != NULL && !t->synchro && t->size == into_size) oracle_copy(into, t->data, into_size);
      copy.data = NULL;
      oracle_transfer_text(m, t, text, sizeof text);
      oracle_waiting(NULL);
      oracle_moves();
      pthread_cond_broadcast(&oracle_moved);
      pthread_mutex_unlock(&oracle_lock);
      if (t->sender != s || (synchro >= 0 && t->synchro != synchro) ||
          (synchro == 0 && strcmp(copy.name, name) != 0))
        oracle_error("waits for %s and meets %s", what, text);
      return copy;
    }
    oracle_waiting(what);
    pthread_cond_wait(&oracle_moved, &oracle_lock);
  }
}

static void oracle_send(const tag *b, int size, const char *name, const char *sender, const char *receivers) {
  oracle_append(0, sender, receivers, b, size, name);
}
static void oracle_recv(tag *b, int size, const char *name, const char *sender, const char *receiver) {
  (void)receiver;
  const oracle_transfer t = oracle_take(0, sender, name, b, size);
  if (!t.synchro && t.name != NULL && t.size != size)
    oracle_error("receives %d element(s) into %s, of %d sent", t.size, name, size);
}
/* A processor that takes no part in a transfer of a broadcasting bus sees
 * it go by: sync_(types..., definition, sender, receivers). */
static void oracle_sync(const char *args) {
  const char *sender = NULL;
  static __thread char one[128];
  pthread_mutex_lock(&oracle_lock);
  for (const char *s = args; *s && sender == NULL;) {
    const char *e = strchr(s, ',');
    const size_t len = e ? (size_t)(e - s) : strlen(s);
    snprintf(one, sizeof one, "%.*s", (int)len, s);
    for (int i = 0; i < oracle_nprocessors; ++i)
      if (strcmp(oracle_processors[i], one) == 0 && oracle_my_medium &&
          (oracle_my_medium->members & (1ULL << i)))
        sender = oracle_processors[i];
    if (!e) break;
    s = e + 1;
  }
  pthread_mutex_unlock(&oracle_lock);
  if (sender == NULL) {
    oracle_error("sync_(%s) names no processor of its medium", args);
    return;
  }
  (void)oracle_take(-1, sender, "", NULL, 0);
}
/* A synchronisation of a link or of a bus that does not broadcast takes
 * its turn among its sender's transfers and, later, among its receiver's:
 * the receiver waits for it, and takes the synchronisations of a sender in
 * the order they were sent. On a broadcasting bus it is a transfer without
 * data that every processor on the bus meets. */
static void oracle_send_sync(const char *sender, const char *receivers) {
  oracle_medium *m = oracle_my_medium;
  if (m == NULL) return;
  if (m->kind == 3) {
    oracle_append(1, sender, receivers, NULL, 0, "");
    return;
  }
  pthread_mutex_lock(&oracle_lock);
  for (const char *s = receivers; *s;) {
    const char *e = strchr(s, ',');
    const size_t len = e ? (size_t)(e - s) : strlen(s);
    char one[128];
    snprintf(one, sizeof one, "%.*s", (int)len, s);
    int known = -1;
    for (int i = 0; i < oracle_nprocessors; ++i)
      if (strcmp(oracle_processors[i], one) == 0) known = i;
    if (len > 0) {
      if (m->ntokens > 1024) {
        int kept = 0;
        for (int i = 0; i < m->ntokens; ++i)
          if (!m->tokens[i].taken) m->tokens[kept++] = m->tokens[i];
        m->ntokens = kept;
      }
      if (m->ntokens == m->captokens) {
        m->captokens = m->captokens ? 2 * m->captokens : 64;
        m->tokens = realloc(m->tokens, sizeof(oracle_token) * (size_t)m->captokens);
      }
      oracle_token *t = &m->tokens[m->ntokens++];
      t->sender = oracle_processor_locked(sender);
      t->receiver = known >= 0 ? known : oracle_processor_locked(strdup(one));
      t->iter = oracle_my_iteration;
      t->taken = 0;
    }
    if (!e) break;
    s = e + 1;
  }
  oracle_moves();
  pthread_cond_broadcast(&oracle_moved);
  pthread_mutex_unlock(&oracle_lock);
}
static void oracle_recv_sync(const char *sender, const char *receiver) {
  (void)receiver;
  oracle_medium *m = oracle_my_medium;
  if (m == NULL) return;
  if (m->kind == 3) {
    (void)oracle_take(1, sender, "", NULL, 0);
    return;
  }
  char what[256];
  snprintf(what, sizeof what, "a synchronisation from %s on %s", sender, m->name);
  pthread_mutex_lock(&oracle_lock);
  const int s = oracle_processor_locked(sender);
  for (;;) {
    for (int i = 0; i < m->ntokens; ++i) {
      oracle_token *t = &m->tokens[i];
      if (t->taken || t->sender != s || t->receiver != oracle_my_processor) continue;
      t->taken = 1;
      oracle_waiting(NULL);
      oracle_moves();
      pthread_cond_broadcast(&oracle_moved);
      pthread_mutex_unlock(&oracle_lock);
      return;
    }
    oracle_waiting(what);
    pthread_cond_wait(&oracle_moved, &oracle_lock);
  }
}

/* Threads. */
static pthread_t oracle_mains[256];
static int oracle_nmains;
static volatile int oracle_mains_done;
static void oracle_spawn(void *(*body)(void *)) {
  pthread_t t;
  if (pthread_create(&t, NULL, body, NULL) != 0) {
    perror("pthread_create");
    exit(2);
  }
  pthread_detach(t);
}
static void oracle_spawn_main(void *(*body)(void *)) {
  if (pthread_create(&oracle_mains[oracle_nmains++], NULL, body, NULL) != 0) {
    perror("pthread_create");
    exit(2);
  }
}
static void oracle_main_done(void) {
  __atomic_add_fetch(&oracle_mains_done, 1, __ATOMIC_RELAXED);
  oracle_moves();
}

static double oracle_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The communication threads have done the iterations of the main threads,
 * and every transfer they sent then has been taken. */
static int oracle_comm_complete(int report) {
  int complete = 1;
  pthread_mutex_lock(&oracle_lock);
  for (int i = 0; i < oracle_nthreads; ++i)
    if (oracle_thread_comm[i] && oracle_comm_done[i] < oracle_iterations) {
      complete = 0;
      if (report && ++oracle_errors <= 20)
        printf("ORACLE %s: stuck in its iteration %ld of %d, waits on %s\n", oracle_thread_names[i],
               oracle_comm_done[i], oracle_iterations, oracle_waits_on[i] ? oracle_waits_on[i] : "nothing");
    }
  for (int k = 0; k < oracle_nmedia; ++k) {
    const oracle_medium *m = &oracle_media[k];
    for (int i = 0; i < m->ntokens; ++i) {
      const oracle_token *t = &m->tokens[i];
      if (t->iter >= oracle_iterations || t->taken) continue;
      complete = 0;
      if (report && ++oracle_errors <= 20)
        printf("ORACLE %s: the synchronisation from %s at iteration %ld was not taken by %s\n", m->name,
               oracle_processors[t->sender], t->iter, oracle_processors[t->receiver]);
    }
    for (int i = 0; i < m->n; ++i) {
      const oracle_transfer *t = &m->log[i];
      if (t->iter >= oracle_iterations || (t->met & t->concerns) == t->concerns) continue;
      complete = 0;
      if (report && ++oracle_errors <= 20) {
        char text[256];
        printf("ORACLE %s: %s at iteration %ld was not taken by", m->name, oracle_transfer_text(m, t, text, sizeof text),
               t->iter);
        for (int p = 0; p < oracle_nprocessors; ++p)
          if ((t->concerns & ~t->met) & (1ULL << p)) printf(" %s", oracle_processors[p]);
        printf("\n");
      }
    }
  }
  pthread_mutex_unlock(&oracle_lock);
  return complete;
}

static void oracle_setup(void);
static void oracle_run(void);

int main(int argc, char **argv) {
  if (argc > 1) oracle_iterations = atoi(argv[1]);
  if (argc > 2) oracle_wait_seconds = atoi(argv[2]);
  if (argc > 3) oracle_jitter_seed = (unsigned)strtoul(argv[3], NULL, 10);
  oracle_setup();
  oracle_align();
  oracle_run();
  /* The main threads run their iterations; no progress of any thread for
   * the wait limit is a deadlock. */
  long seen = -1;
  double since = oracle_now();
  for (;;) {
    const int done = __atomic_load_n(&oracle_mains_done, __ATOMIC_RELAXED) == oracle_nmains;
    /* Then the communication threads: as many iterations, every transfer
     * taken; one without progress for the wait limit is stuck. */
    if (done && oracle_comm_complete(0)) break;
    const long now_seen = __atomic_load_n(&oracle_progress, __ATOMIC_RELAXED);
    if (now_seen != seen) {
      seen = now_seen;
      since = oracle_now();
    } else if (oracle_now() - since > oracle_wait_seconds) {
      pthread_mutex_lock(&oracle_lock);
      fflush(stdout);
      if (!done) {
        printf("ORACLE DEADLOCK: no thread moved for %d s\n", oracle_wait_seconds);
        oracle_report_waits();
        for (int k = 0; k < oracle_nmedia; ++k) {
          const oracle_medium *m = &oracle_media[k];
          for (int i = m->first_open; i < m->n; ++i) {
            const oracle_transfer *t = &m->log[i];
            if ((t->met & t->concerns) == t->concerns) continue;
            char text[256];
            printf("  %s at iteration %ld is not taken by", oracle_transfer_text(m, t, text, sizeof text), t->iter);
            for (int p = 0; p < oracle_nprocessors; ++p)
              if ((t->concerns & ~t->met) & (1ULL << p)) printf(" %s", oracle_processors[p]);
            printf("\n");
          }
        }
        fflush(stdout);
        _exit(3);
      }
      pthread_mutex_unlock(&oracle_lock);
      oracle_comm_complete(1);
      break;
    }
    usleep(2000);
  }
  for (int i = 0; i < oracle_nmains; ++i) pthread_join(oracle_mains[i], NULL);
  pthread_mutex_lock(&oracle_lock);
  if (oracle_operations == 0) {
    printf("ORACLE: no operation ran\n");
    ++oracle_errors;
  }
  printf("ORACLE %ld operation(s), %ld error(s)\n", oracle_operations, oracle_errors);
  fflush(stdout);
  /* The communication threads still wait: end without them. */
  _exit(oracle_errors == 0 ? 0 : 1);
}
