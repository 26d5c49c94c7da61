/* The run-time of the executing oracle of the tests: the generated
 * macro-executives, expanded by the oracle's macro library (oracle.m4x),
 * become one C program with one thread per thread of each processor, POSIX
 * semaphores for the semaphores of the executives and one log of transfers
 * per medium. The model of the application (oracle_model.h, written by the
 * test tool oracle_model from the saved result) says what every operation
 * of the schedule reads and writes; each call of the transient and permanent
 * sequences runs the operation of its processor and macro that the names of
 * its buffers tell (the buffers of its outputs bear its name), whatever its
 * place in the sequence. Every operation must run once in each iteration
 * whose conditions hold, in the transient sequence or the permanent one, and
 * in no other.
 *
 * Every buffer element holds a tag instead of a value: the producer whose
 * value it is (a port of an operation of the schedule; the copies of a Delay
 * over the hyper-period share one, and the tag says which copy's value it
 * is), the iteration, and a value for the conditions. Every operation checks
 * the tags it reads against the producer of its dependence, its copy and its
 * iteration (a Constant's value serves every iteration; a Delay inside a
 * conditioned alternative gives the value of the last period in which it
 * ran), the input side of an input-output port included; it checks that it
 * runs under the conditions of the schedule, tested on the value of their
 * producer for its iteration.
 *
 * A medium carries its transfers one after the other, in one order that
 * every processor on it meets in turn: a send takes its place after every
 * transfer before it that concerns its processor (its receivers; on a
 * broadcasting bus every processor on it), and a receive or an observer's
 * sync_ takes the first transfer that concerns its processor and that it has
 * not met: it must be the one it expects, and an observer must name
 * receivers of it. The synchronisations of a link or of a bus that does not
 * broadcast are the turns of its senders: each is taken by its receiver, in
 * the order of its sender's.
 *
 * Every read and write of a buffer element must come after the last write
 * of it: after it in its own thread, or after a wait that the writer's
 * thread answered since, directly or through others (a semaphore, a
 * transfer, a synchronisation, the start of a thread). Each thread keeps a
 * vector clock that these carry, each element the thread and clock of its
 * last write; a write or read that no chain of waits orders after the last
 * write is an error on every run, whichever came first in time.
 *
 * No progress of any thread for the wait limit is a deadlock: the program
 * says what each thread waits on and stops with status 3. Only a step that
 * changes the state is progress: a communication thread with nothing to
 * send or receive goes round its loop without any. When the main threads
 * have run their iterations, every communication thread must have done as
 * many and every transfer they sent must have been taken; one that is stuck
 * is reported with what it waits on. */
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
  int w_thread;     /* the thread that wrote it last; -1: none */
  unsigned w_clock; /* that thread's clock then */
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
  const char *processor;
  const char *macro;
  const char *name; /* the operation */
  /* The names of the buffers its calls are given: those of its own
   * outputs (a Delay's memory included), then those it reads. */
  const char *const *outputs;
  const char *const *inputs;
  char kind; /* 'f' a computation, 'k' a Constant, 'm' a Delay */
  int copy;  /* of a Delay over the hyper-period */
  int last;  /* the copy of a Delay that stores last in the hyper-period */
  int nargs;
  const oracle_arg *args;
  int nconds;
  const oracle_cnd *conds;
  int condo; /* a conditioned output: its condition and its branches */
  oracle_cnd condition;
  int nbranches;
  const oracle_cnd *branches;
  int trans; /* it starts in the first hyper-period: a transient sequence runs it too */
} oracle_entry;
/* A call of an operation in a processor file: its processor, its sequence
 * (the transient one or the permanent one), its macro and the names of the
 * buffers it is given; the entry of the operation it runs, found before the
 * threads start. */
typedef struct {
  const char *processor;
  int trans;
  const char *macro;
  const char *const *names;
  int entry; /* -1: none */
} oracle_site;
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

/* A step that changes the state: a semaphore call, a transfer, an
 * operation, a main thread's end. */
static __thread long oracle_my_moves;
static void oracle_moves(void) {
  ++oracle_my_moves;
  __atomic_add_fetch(&oracle_progress, 1, __ATOMIC_RELAXED);
}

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

/* Vector clocks: entry i of a thread's clock is the last step of thread i
 * that it has waited for; a thread's own entry counts its signals. A clock
 * is taken under oracle_hb_lock, after oracle_lock when both are held. */
static pthread_mutex_t oracle_hb_lock = PTHREAD_MUTEX_INITIALIZER;
static __thread unsigned *oracle_vc;
static unsigned *oracle_vc_new(void) {
  unsigned *c = calloc(ORACLE_MAX_THREADS, sizeof(unsigned));
  if (c == NULL) {
    perror("calloc");
    exit(2);
  }
  return c;
}
static void oracle_vc_join_locked(unsigned *into, const unsigned *from) {
  if (into == NULL || from == NULL) return;
  for (int i = 0; i < ORACLE_MAX_THREADS; ++i)
    if (from[i] > into[i]) into[i] = from[i];
}
/* What a signal of this thread carries: its clock, joined into `into`
 * (a copy when NULL), then the thread's own entry moves on. */
static unsigned *oracle_vc_release_locked(unsigned *into) {
  if (into == NULL) into = oracle_vc_new();
  oracle_vc_join_locked(into, oracle_vc);
  if (oracle_vc != NULL) ++oracle_vc[oracle_self];
  return into;
}
static void oracle_vc_acquire_locked(const unsigned *from) { oracle_vc_join_locked(oracle_vc, from); }
/* The thread that wrote the element last when no wait of this thread
 * orders it after that write; -1 when one does. */
static int oracle_unordered_locked(const tag *t) {
  if (oracle_vc == NULL || t->w_thread < 0 || t->w_thread == oracle_self) return -1;
  return t->w_clock <= oracle_vc[t->w_thread] ? -1 : t->w_thread;
}
/* A read of the buffer: its first element whose last write it does not
 * wait for is an error. */
static void oracle_hb_read(const tag *b, int size, const char *name) {
  int u = -1, i = 0;
  pthread_mutex_lock(&oracle_hb_lock);
  for (; i < size && u < 0; ++i) u = oracle_unordered_locked(&b[i]);
  pthread_mutex_unlock(&oracle_hb_lock);
  if (u >= 0) oracle_error("reads %s[%d] without waiting for its last write, by %s", name, i - 1, oracle_thread_names[u]);
}
/* A write of the buffer, after its last write (an error otherwise): the
 * elements bear this thread and its clock. Returns the thread of an
 * earlier write it does not wait for and sets *at to the element, or -1. */
static int oracle_hb_write_locked(tag *b, int size, int *at) {
  int u = -1;
  for (int i = 0; i < size; ++i) {
    const int w = oracle_unordered_locked(&b[i]);
    if (u < 0 && w >= 0) {
      u = w;
      *at = i;
    }
    if (oracle_vc != NULL) {
      b[i].w_thread = oracle_self;
      b[i].w_clock = oracle_vc[oracle_self];
    }
  }
  return u;
}
static void oracle_hb_report_write(int u, const char *name, int at) {
  if (u >= 0) oracle_error("writes %s[%d] without waiting for its last write, by %s", name, at, oracle_thread_names[u]);
}
static void oracle_hb_write(tag *b, int size, const char *name) {
  int at = 0;
  pthread_mutex_lock(&oracle_hb_lock);
  const int u = oracle_hb_write_locked(b, size, &at);
  pthread_mutex_unlock(&oracle_hb_lock);
  oracle_hb_report_write(u, name, at);
}

/* Semaphores, each with the clocks its signals carried. */
typedef struct {
  sem_t s;
  unsigned *vc;
} oracle_sem;
static void oracle_sem_init(oracle_sem *s) {
  if (sem_init(&s->s, 0, 0) != 0) {
    perror("sem_init");
    exit(2);
  }
  s->vc = oracle_vc_new();
}
static void oracle_wait(oracle_sem *s, const char *name) {
  oracle_waiting(name);
  while (sem_wait(&s->s) != 0)
    if (errno != EINTR) {
      perror("sem_wait");
      exit(2);
    }
  pthread_mutex_lock(&oracle_hb_lock);
  oracle_vc_acquire_locked(s->vc);
  pthread_mutex_unlock(&oracle_hb_lock);
  oracle_waiting(NULL);
  oracle_moves();
  oracle_jitter();
}
static void oracle_post(oracle_sem *s) {
  pthread_mutex_lock(&oracle_hb_lock);
  oracle_vc_release_locked(s->vc);
  pthread_mutex_unlock(&oracle_hb_lock);
  sem_post(&s->s);
  oracle_moves();
  oracle_jitter();
}

/* The values of the elements, not who wrote them. */
static void oracle_copy(tag *to, const tag *from, int size) {
  for (int i = 0; i < size; ++i) {
    to[i].origin = from[i].origin;
    to[i].iter = from[i].iter;
    to[i].copy = from[i].copy;
    to[i].value = from[i].value;
  }
}
/* A copy between a shared memory and a processor's memory. */
static void oracle_move(tag *to, const char *to_name, const tag *from, const char *from_name, int size) {
  oracle_hb_read(from, size, from_name);
  oracle_hb_write(to, size, to_name);
  oracle_copy(to, from, size);
}
/* A buffer before anything wrote it. */
static void oracle_clear(tag *b, int size) {
  for (int i = 0; i < size; ++i) {
    b[i].origin = -1;
    b[i].iter = 0;
    b[i].copy = -1;
    b[i].value = 0;
    b[i].w_thread = -1;
    b[i].w_clock = 0;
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
static void oracle_write(tag *b, int size, const char *name, int producer, long iter, int copy) {
  oracle_hb_write(b, size, name);
  const long value = oracle_value(producer, iter, copy);
  for (int i = 0; i < size; ++i) {
    b[i].origin = producer;
    b[i].iter = iter;
    b[i].copy = copy;
    b[i].value = value;
  }
}

/* A Delay inside a conditioned alternative stores its value only in the
 * iterations where its conditions hold, and its memory keeps the value it
 * stored last meanwhile: a read finds there the value of the last period
 * before its own in which the Delay stored, or, before any, the value
 * written before the loop. Over the hyper-period the copies of such a Delay
 * store in turn in its one memory, copy c the value of its own period c,
 * for the periods after it. (An unconditioned Delay stores in every period:
 * its copies pass their inputs on so that copy c stores the value that the
 * readers of period c read, and a read finds the value of its own copy.)
 * The copies of each Delay, by copy index, are found once. */
#define ORACLE_MAX_DEPTH 64
static int oracle_holds(const oracle_entry *e, long iter);
static __thread int oracle_store_depth;
static const oracle_entry **oracle_delay_table; /* by producer, then copy: the entry storing it */
static int *oracle_delay_ncopies;                /* by producer */
static int oracle_delay_stride;
static pthread_once_t oracle_delay_once = PTHREAD_ONCE_INIT;
static void oracle_delay_index(void) {
  oracle_delay_stride = 1;
  for (int k = 0; k < oracle_nentries; ++k)
    if (oracle_entries[k].kind == 'm' && oracle_entries[k].copy + 1 > oracle_delay_stride)
      oracle_delay_stride = oracle_entries[k].copy + 1;
  const size_t cells = (size_t)(oracle_nproducers + 1) * (size_t)oracle_delay_stride;
  oracle_delay_table = calloc(cells, sizeof *oracle_delay_table);
  oracle_delay_ncopies = calloc((size_t)oracle_nproducers + 1, sizeof *oracle_delay_ncopies);
  if (oracle_delay_table == NULL || oracle_delay_ncopies == NULL) {
    perror("calloc");
    exit(2);
  }
  for (int k = 0; k < oracle_nentries; ++k) {
    const oracle_entry *e = &oracle_entries[k];
    if (e->kind != 'm' || e->copy < 0) continue;
    for (int a = 0; a < e->nargs; ++a) {
      const int p = e->args[a].writes;
      if (e->args[a].role != ORACLE_OUT || p < 0 || p >= oracle_nproducers) continue;
      oracle_delay_table[(size_t)p * (size_t)oracle_delay_stride + (size_t)e->copy] = e;
      if (e->copy + 1 > oracle_delay_ncopies[p]) oracle_delay_ncopies[p] = e->copy + 1;
    }
  }
}
static const oracle_entry *oracle_delay_copy(int producer, int copy) {
  return oracle_delay_table[(size_t)producer * (size_t)oracle_delay_stride + (size_t)copy];
}
static void oracle_delay_store(int producer, int copy, long iter, int *want_copy, long *want_iter) {
  *want_copy = copy;
  *want_iter = iter;
  pthread_once(&oracle_delay_once, oracle_delay_index);
  if (producer < 0 || producer >= oracle_nproducers || copy >= oracle_delay_ncopies[producer]) return;
  const int n = oracle_delay_ncopies[producer];
  const oracle_entry *last = NULL;
  for (int c = 0; c < n; ++c) {
    const oracle_entry *e = oracle_delay_copy(producer, c);
    if (e == NULL || e->nconds == 0) return;
    if (e->last) last = e;
  }
  if (oracle_store_depth >= ORACLE_MAX_DEPTH) return;
  ++oracle_store_depth;
  long s = iter * n + copy - 1;
  while (s >= 0 && !oracle_holds(oracle_delay_copy(producer, (int)(s % n)), s / n)) --s;
  --oracle_store_depth;
  if (s < 0) {
    *want_copy = last != NULL ? last->copy : copy;
    *want_iter = 0;
    return;
  }
  const oracle_entry *e = oracle_delay_copy(producer, (int)(s % n));
  *want_copy = e->copy;
  *want_iter = s / n + e->last;
}

/* What a read of the producer's value (of a Delay's copy, or a Constant's)
 * at an iteration must find: the copy and iteration of the value. */
static void oracle_wanted(int producer, int copy, int constant, long iter, int *want_copy, long *want_iter) {
  *want_copy = copy;
  *want_iter = iter;
  if (!constant && copy >= 0) oracle_delay_store(producer, copy, iter, want_copy, want_iter);
}

/* An input: every element holds the value of the producer, copy and
 * iteration wanted (a Constant's of any iteration). */
static int oracle_check(const char *what, const tag *b, int size, const char *name, int producer, int copy,
                        int constant, long iter, int any_iteration) {
  char held[256], want[256];
  int want_copy = copy;
  long want_iter = iter;
  if (!any_iteration) oracle_wanted(producer, copy, constant, iter, &want_copy, &want_iter);
  for (int i = 0; i < size; ++i) {
    const tag *t = &b[i];
    if (t->origin != producer || (want_copy >= 0 && t->copy != want_copy) ||
        (!any_iteration && !constant && t->iter != want_iter)) {
      oracle_error("%s %s[%d] at iteration %ld holds %s, not %s", what, name, i, iter,
                   oracle_tag_text(t, held, sizeof held),
                   oracle_want_text(producer, want_copy, constant, want_iter, want, sizeof want));
      return 0;
    }
  }
  oracle_hb_read(b, size, name);
  return 1;
}

/* Conditions: the values tested by the enclosing if_, innermost last. */
static __thread struct {
  tag t;
  long v;
  const char *name;
} oracle_frames[ORACLE_MAX_DEPTH];
static __thread int oracle_depth;

static int oracle_if(const tag *b, const char *name, long v) {
  if (b->origin < 0) oracle_error("a condition tests %s, never written", name);
  else oracle_hb_read(b, 1, name);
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
      int want_copy;
      long want_iter;
      oracle_wanted(k->producer, k->copy, k->constant, iter, &want_copy, &want_iter);
      if (t->origin != k->producer || (want_copy >= 0 && t->copy != want_copy)) continue;
      found = 1;
      if (!k->constant && t->iter != want_iter)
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

/* The operations that the transient sequence runs: their permanent
 * sequence is an iteration further. */
static char oracle_in_trans[sizeof oracle_entries / sizeof oracle_entries[0]];

/* The calls of the processor files, each declared before the threads start
 * (oracle.m4x), in the order of the files. */
#define ORACLE_MAX_SITES 65536
static oracle_site *oracle_sites[ORACLE_MAX_SITES];
static int oracle_nsites;
static void oracle_register(oracle_site *s) {
  if (oracle_nsites == ORACLE_MAX_SITES) {
    fprintf(stderr, "oracle: too many calls\n");
    exit(2);
  }
  s->entry = -1;
  oracle_sites[oracle_nsites++] = s;
}

/* A buffer given by its name, the one of a shared memory with its prefix. */
static int oracle_is(const char *name, const char *given) {
  return strcmp(name, given) == 0 || (strncmp(given, "_s", 2) == 0 && strcmp(name, given + 2) == 0);
}
static int oracle_among(const char *const *names, const char *given) {
  for (const char *const *n = names; *n; ++n)
    if (oracle_is(*n, given)) return 1;
  return 0;
}
static int oracle_given(const char *name, const char *const *given) {
  for (const char *const *g = given; *g; ++g)
    if (oracle_is(name, *g)) return 1;
  return 0;
}
static int oracle_same_names(const char *const *a, const char *const *b) {
  for (; *a && *b; ++a, ++b)
    if (strcmp(*a, *b) != 0) return 0;
  return *a == *b;
}
/* How well the buffers of a call name an operation: each of its own
 * outputs given counts for more than all its inputs, since those bear its
 * name (once, however often it is given: an operation's output given as
 * several inputs of its reader names the reader's producer, not the
 * reader); then the inputs given in the order of its arguments (the same
 * inputs in another order name another operation). */
static long oracle_score(const oracle_entry *e, const oracle_site *s) {
  long score = 0;
  for (const char *const *o = e->outputs; *o; ++o)
    if (oracle_given(*o, s->names)) score += 2000;
  for (const char *const *n = s->names; *n; ++n)
    if (!oracle_among(e->outputs, *n) && oracle_among(e->inputs, *n)) score += 2;
  const char *const *in = e->inputs;
  for (const char *const *n = s->names; *n; ++n) {
    if (!oracle_among(e->inputs, *n)) continue;
    while (*in && !oracle_given(*in, s->names)) ++in;
    if (!*in || !oracle_is(*in, *n)) return score;
    ++in;
  }
  return score + 1;
}

/* Each call runs the operation of its processor and macro that its buffers
 * name best: a call given a wrong buffer still runs its operation, which
 * finds the wrong value there. Operations that its buffers cannot tell
 * apart (an in-out chain changing one buffer in turn, operations without
 * buffers) are taken in the order of the schedule by the calls given the
 * same buffers, in the order of the sequence. */
static void oracle_resolve(void) {
  int *ties = malloc(sizeof(int) * (size_t)(oracle_nentries + 1));
  for (int i = 0; i < oracle_nsites; ++i) {
    oracle_site *s = oracle_sites[i];
    long best = -1;
    int nties = 0;
    for (int k = 0; k < oracle_nentries; ++k) {
      const oracle_entry *e = &oracle_entries[k];
      if (strcmp(e->processor, s->processor) != 0 || strcmp(e->macro, s->macro) != 0) continue;
      /* A call of the transient sequence runs an operation that is there. */
      if (s->trans && !e->trans) continue;
      const long score = oracle_score(e, s);
      if (score > best) {
        best = score;
        nties = 0;
      }
      if (score == best) ties[nties++] = k;
    }
    if (nties == 0) {
      char text[512];
      size_t at = 0;
      for (const char *const *n = s->names; *n && at < sizeof text; ++n)
        at += (size_t)snprintf(text + at, sizeof text - at, "%s%s", n == s->names ? "" : ",", *n);
      text[at < sizeof text ? at : sizeof text - 1] = 0;
      oracle_where = s->processor;
      oracle_error("%s(%s) in its %s sequence, a call that the schedule does not have", s->macro, text,
                   s->trans ? "transient" : "permanent");
      oracle_where = "?";
      continue;
    }
    int before = 0;
    for (int j = 0; j < i; ++j) {
      const oracle_site *o = oracle_sites[j];
      before += o->trans == s->trans && strcmp(o->processor, s->processor) == 0 && strcmp(o->macro, s->macro) == 0 &&
                oracle_same_names(o->names, s->names);
    }
    s->entry = ties[before < nties ? before : nties - 1];
    if (s->trans) oracle_in_trans[s->entry] = 1;
  }
  free(ties);
}

static long oracle_iteration(const oracle_entry *e, long it) {
  return it < 0 ? 0 : it + oracle_in_trans[e - oracle_entries];
}

/* The runs of each operation in each of the first iterations. */
static int *oracle_runs;
static long oracle_counted;
static void oracle_ran(const oracle_entry *e, long iter) {
  if (iter >= 0 && iter < oracle_counted) ++oracle_runs[(e - oracle_entries) * oracle_counted + iter];
}
/* The conditions of an operation hold in the iteration: each variable has
 * there the value its producer writes (a Constant's, for every iteration). */
static int oracle_holds(const oracle_entry *e, long iter) {
  for (int c = 0; c < e->nconds; ++c) {
    const oracle_cnd *k = &e->conds[c];
    int want_copy;
    long want_iter;
    oracle_wanted(k->producer, k->copy, k->constant, iter, &want_copy, &want_iter);
    const long v = k->constant ? oracle_value(k->producer, -1, -1) : oracle_value(k->producer, want_iter, want_copy);
    if (v != k->value) return 0;
  }
  return 1;
}
/* After the run: every operation of the schedule ran once in each
 * iteration where its conditions hold, in the transient sequence or in the
 * permanent one, and in no other. */
static void oracle_check_runs(void) {
  for (int i = 0; i < oracle_nentries; ++i) {
    const oracle_entry *e = &oracle_entries[i];
    for (long it = 0; it < oracle_counted; ++it) {
      const int runs = oracle_runs[(long)i * oracle_counted + it], want = oracle_holds(e, it);
      if (runs == want) continue;
      oracle_where = e->processor;
      oracle_doing = e->name;
      if (runs == 0)
        oracle_error("does not run at iteration %ld%s", it, e->nconds ? ", where its conditions hold" : "");
      else if (want == 0)
        oracle_error("runs at iteration %ld, where its conditions do not hold", it);
      else
        oracle_error("runs %d times at iteration %ld", runs, it);
    }
  }
  oracle_where = "?";
  oracle_doing = 0;
}

/* A call of the transient (it -1) or permanent sequence. */
static void oracle_call(const oracle_site *site, long it, int n, tag **given, const int *given_sizes) {
  if (site->entry < 0) return;
  const oracle_entry *e = &oracle_entries[site->entry];
  const char *const *given_names = site->names;
  const long iter = oracle_iteration(e, it);
  oracle_ran(e, iter);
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
    oracle_error("is called with %d buffer(s), the schedule gives it %d", n, e->nargs);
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
      oracle_write(bufs[i], sizes[i], names[i], a->writes, iter + e->last, e->copy);
    else
      oracle_write(bufs[i], sizes[i], names[i], a->writes, e->kind == 'k' ? -1 : iter, -1);
  }
  oracle_doing = 0;
}

/* The output of a conditioned part: the branch that the condition selects. */
static void oracle_condo(const oracle_site *site, long it, const tag *cond, const char *cond_name, int n,
                         const long *values, tag **bufs, const int *sizes, const char *const *names, tag *out,
                         int out_size) {
  if (site->entry < 0) return;
  const oracle_entry *e = &oracle_entries[site->entry];
  const long iter = oracle_iteration(e, it);
  oracle_ran(e, iter);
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
      oracle_write(out, out_size, site->names[0], writes, iter, -1);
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
      oracle_write(b, size, name, i->producer, i->constant ? -1 : 0, i->copy);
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
  unsigned long long receivers; /* those it is sent to */
  const char *name;
  tag *data;
  int size;
  long iter;
  unsigned *vc; /* the sender's clock */
} oracle_transfer;

typedef struct {
  int sender, receiver;
  long iter;
  int taken;
  unsigned *vc; /* the sender's clock */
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

/* The start of a thread; `spawned`, the clock of its start (NULL for a
 * main thread). */
static void oracle_thread(const char *processor, const char *thread, int comm, void *spawned) {
  snprintf(oracle_where_text, sizeof oracle_where_text, "%s/%s", processor, thread);
  oracle_where = oracle_where_text;
  pthread_mutex_lock(&oracle_lock);
  if (oracle_nthreads < ORACLE_MAX_THREADS) {
    oracle_self = oracle_nthreads++;
    oracle_thread_names[oracle_self] = oracle_where_text;
    oracle_thread_comm[oracle_self] = comm;
    pthread_mutex_lock(&oracle_hb_lock);
    oracle_vc = oracle_vc_new();
    oracle_vc_acquire_locked(spawned);
    oracle_vc[oracle_self] = 1;
    pthread_mutex_unlock(&oracle_hb_lock);
  }
  free(spawned);
  oracle_my_processor = oracle_processor_locked(processor);
  if (comm)
    for (const oracle_gate *g = oracle_gates; g->processor; ++g)
      if (strcmp(g->processor, processor) == 0 && strcmp(g->gate, thread) == 0)
        oracle_my_medium = oracle_medium_locked(g->medium, g->kind);
  pthread_mutex_unlock(&oracle_lock);
  if (comm && oracle_my_medium == NULL) oracle_error("no medium is connected to its gate");
}

/* The start of an iteration of a communication thread. It changes no
 * state: a thread with nothing to send or receive, which goes round its
 * loop forever, is no progress beside threads that wait on one another. Such
 * a thread pauses after an iteration in which it did nothing, so that it
 * does not take a processor from the others. */
static __thread long oracle_moves_before;
static void oracle_comm_iteration(long it) {
  oracle_my_iteration = it;
  if (oracle_self >= 0) oracle_comm_done[oracle_self] = it;
  if (it > 0 && oracle_my_moves == oracle_moves_before) usleep(500);
  oracle_moves_before = oracle_my_moves;
}

static const char *oracle_transfer_text(const oracle_medium *m, const oracle_transfer *t, char *out, size_t size) {
  snprintf(out, size, "%s%s%s from %s on %s", t->synchro ? "the synchronisation" : "the transfer",
           t->synchro ? "" : " of ", t->synchro ? "" : t->name, oracle_processors[t->sender], m->name);
  return out;
}

/* The processors of a list of names separated by commas. */
static unsigned long long oracle_mask_locked(const char *list) {
  unsigned long long mask = 0;
  for (const char *s = list; *s;) {
    const char *e = strchr(s, ',');
    const size_t len = e ? (size_t)(e - s) : strlen(s);
    char one[128];
    snprintf(one, sizeof one, "%.*s", (int)len, s);
    int known = -1;
    for (int i = 0; i < oracle_nprocessors; ++i)
      if (strcmp(oracle_processors[i], one) == 0) known = i;
    if (len > 0) mask |= 1ULL << (known >= 0 ? known : oracle_processor_locked(strdup(one)));
    if (!e) break;
    s = e + 1;
  }
  return mask;
}
static const char *oracle_mask_text(unsigned long long mask, char *out, size_t size) {
  size_t at = 0;
  out[0] = 0;
  for (int p = 0; p < oracle_nprocessors && at < size; ++p)
    if (mask & (1ULL << p)) at += (size_t)snprintf(out + at, size - at, "%s%s", at ? "," : "", oracle_processors[p]);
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
    for (int i = 0; i < m->first_open; ++i) {
      free(m->log[i].data);
      free(m->log[i].vc);
    }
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
  t->receivers = oracle_mask_locked(receivers);
  t->concerns = bit | (m->kind == 3 ? m->members : t->receivers);
  t->met = bit;
  t->data = NULL;
  if (size > 0) {
    t->data = malloc(sizeof(tag) * (size_t)size);
    memcpy(t->data, data, sizeof(tag) * (size_t)size);
  }
  pthread_mutex_lock(&oracle_hb_lock);
  t->vc = oracle_vc_release_locked(NULL);
  pthread_mutex_unlock(&oracle_hb_lock);
  oracle_moves();
  pthread_cond_broadcast(&oracle_moved);
  pthread_mutex_unlock(&oracle_lock);
}

/* Takes the next transfer of the medium that concerns the processor: it
 * must be a transfer of data (synchro 0), a synchronisation (1) or either
 * (-1) from the sender; given receivers (a list of names), to those among
 * others. */
static oracle_transfer oracle_take(int synchro, const char *sender, const char *name, tag *into, int into_size,
                                   const char *receivers) {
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
  const unsigned long long named = receivers ? oracle_mask_locked(receivers) : 0;
  for (;;) {
    for (int i = m->first_open; i < m->n; ++i) {
      oracle_transfer *t = &m->log[i];
      if (!(t->concerns & bit) || (t->met & bit)) continue;
      t->met |= bit;
      oracle_transfer copy = *t;
      /* Copied under the lock: a sender drops the transfers met by all. */
      pthread_mutex_lock(&oracle_hb_lock);
      oracle_vc_acquire_locked(t->vc);
      int unordered = -1, at = 0;
      if (into != NULL && t->data != NULL && !t->synchro && t->size == into_size) {
        unordered = oracle_hb_write_locked(into, into_size, &at);
        oracle_copy(into, t->data, into_size);
      }
      pthread_mutex_unlock(&oracle_hb_lock);
      copy.data = NULL;
      copy.vc = NULL;
      oracle_transfer_text(m, t, text, sizeof text);
      char to[256], names[256];
      oracle_mask_text(t->receivers, to, sizeof to);
      oracle_mask_text(named, names, sizeof names);
      oracle_waiting(NULL);
      oracle_moves();
      pthread_cond_broadcast(&oracle_moved);
      pthread_mutex_unlock(&oracle_lock);
      oracle_hb_report_write(unordered, name, at);
      /* The copy: once the lock is let go, a sender may move the log. */
      if (copy.sender != s || (synchro >= 0 && copy.synchro != synchro) ||
          (synchro == 0 && strcmp(copy.name, name) != 0))
        oracle_error("waits for %s and meets %s", what, text);
      else if (receivers && (named == 0 || (named & ~copy.receivers) != 0))
        oracle_error("sees %s go by to %s, and names %s", text, to, names);
      return copy;
    }
    oracle_waiting(what);
    pthread_cond_wait(&oracle_moved, &oracle_lock);
  }
}

static void oracle_send(const tag *b, int size, const char *name, const char *sender, const char *receivers) {
  oracle_hb_read(b, size, name);
  oracle_append(0, sender, receivers, b, size, name);
}
static void oracle_recv(tag *b, int size, const char *name, const char *sender, const char *receiver) {
  (void)receiver;
  const oracle_transfer t = oracle_take(0, sender, name, b, size, NULL);
  if (!t.synchro && t.name != NULL && t.size != size)
    oracle_error("receives %d element(s) into %s, of %d sent", t.size, name, size);
}
/* A processor that takes no part in a transfer of a broadcasting bus sees
 * it go by: sync_(types..., definition, sender, receivers), the sender that
 * of the transfer and the receivers among its receivers (a generated sync_
 * names the first of them only). */
static void oracle_sync(const char *args) {
  const char *sender = NULL, *receivers = "";
  char one[128];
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
    if (sender) receivers = s;
  }
  pthread_mutex_unlock(&oracle_lock);
  if (sender == NULL) {
    oracle_error("sync_(%s) names no processor of its medium", args);
    return;
  }
  (void)oracle_take(-1, sender, "", NULL, 0, receivers);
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
  const unsigned long long to = oracle_mask_locked(receivers);
  for (int r = 0; r < oracle_nprocessors; ++r) {
    if (!(to & (1ULL << r))) continue;
    if (m->ntokens > 1024) {
      int kept = 0;
      for (int i = 0; i < m->ntokens; ++i)
        if (!m->tokens[i].taken)
          m->tokens[kept++] = m->tokens[i];
        else
          free(m->tokens[i].vc);
      m->ntokens = kept;
    }
    if (m->ntokens == m->captokens) {
      m->captokens = m->captokens ? 2 * m->captokens : 64;
      m->tokens = realloc(m->tokens, sizeof(oracle_token) * (size_t)m->captokens);
    }
    oracle_token *t = &m->tokens[m->ntokens++];
    t->sender = oracle_processor_locked(sender);
    t->receiver = r;
    t->iter = oracle_my_iteration;
    t->taken = 0;
    pthread_mutex_lock(&oracle_hb_lock);
    t->vc = oracle_vc_release_locked(NULL);
    pthread_mutex_unlock(&oracle_hb_lock);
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
    (void)oracle_take(1, sender, "", NULL, 0, NULL);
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
      pthread_mutex_lock(&oracle_hb_lock);
      oracle_vc_acquire_locked(t->vc);
      pthread_mutex_unlock(&oracle_hb_lock);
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
  pthread_mutex_lock(&oracle_hb_lock);
  unsigned *start = oracle_vc_release_locked(NULL);
  pthread_mutex_unlock(&oracle_hb_lock);
  if (pthread_create(&t, NULL, body, start) != 0) {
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
  oracle_counted = oracle_iterations < 0 ? 0 : oracle_iterations < 100 ? oracle_iterations : 100;
  oracle_runs = calloc((size_t)oracle_nentries * (size_t)oracle_counted + 1, sizeof(int));
  oracle_setup();
  oracle_resolve();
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
  oracle_check_runs();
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
