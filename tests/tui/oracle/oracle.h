/* The run-time of the executing oracle of the tests: the generated
 * macro-executives, expanded by the oracle's macro library (oracle.m4x),
 * become one C program with one thread per thread of each processor,
 * POSIX semaphores for the semaphores of the executives and one ordered log
 * of transfers per medium.
 *
 * Every buffer element holds a tag instead of a value: the buffer the
 * value was written into by its producer (origin), the iteration of the
 * producer, and a value for the conditions. Every operation checks the
 * tags of its inputs: the origin must be the buffer the operation reads
 * (buffers joined by an alias are one), the iteration its own (a Delay
 * writes its value for the next one, or for its next copy in the
 * hyper-period; a Constant's value serves every iteration). A receive takes the first transfer of the medium from its
 * sender to its processor that it has not taken yet, and that transfer must
 * carry the buffer it receives into. A wait that lasts too long is a
 * deadlock: the program says which and stops with status 3. The program
 * ends when the main threads of all processors have run their iterations;
 * the communication threads, which loop for ever as in an executive, are
 * left where they wait. */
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
  const char *origin; /* NULL: never written */
  long iter;          /* -1: a constant's value, for every iteration */
  long value;
} tag;

static int oracle_iterations = 3;
static int oracle_wait_seconds = 20;
static pthread_mutex_t oracle_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t oracle_moved = PTHREAD_COND_INITIALIZER;
static long oracle_errors;
static long oracle_operations;
static __thread const char *oracle_where = "?";
static __thread char oracle_where_text[128];

static void oracle_error(const char *format, ...) {
  va_list args;
  pthread_mutex_lock(&oracle_lock);
  if (++oracle_errors <= 20) {
    fprintf(stdout, "ORACLE %s: ", oracle_where);
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
  }
  pthread_mutex_unlock(&oracle_lock);
}

/* What each thread waits on, for the report of a deadlock. */
#define ORACLE_MAX_THREADS 512
static const char *oracle_thread_names[ORACLE_MAX_THREADS];
static const char *volatile oracle_waits_on[ORACLE_MAX_THREADS];
static int oracle_nthreads;
static __thread int oracle_self = -1;

static void oracle_waiting(const char *what) {
  if (oracle_self >= 0) oracle_waits_on[oracle_self] = what;
}

static void oracle_deadlock(const char *what) {
  pthread_mutex_lock(&oracle_lock);
  fflush(stdout);
  printf("ORACLE DEADLOCK %s: waits on %s\n", oracle_where, what);
  for (int i = 0; i < oracle_nthreads; ++i)
    if (oracle_waits_on[i] != NULL) printf("  %s waits on %s\n", oracle_thread_names[i], oracle_waits_on[i]);
  fflush(stdout);
  _exit(3);
}

static void oracle_thread(const char *processor, const char *thread) {
  snprintf(oracle_where_text, sizeof oracle_where_text, "%s/%s", processor, thread);
  oracle_where = oracle_where_text;
  pthread_mutex_lock(&oracle_lock);
  if (oracle_nthreads < ORACLE_MAX_THREADS) {
    oracle_self = oracle_nthreads++;
    oracle_thread_names[oracle_self] = oracle_where_text;
  }
  pthread_mutex_unlock(&oracle_lock);
}

static struct timespec oracle_deadline(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += oracle_wait_seconds;
  return t;
}

/* With a jitter seed, each thread pauses at random (a yield or up to
 * half a millisecond) after its semaphore calls: the interleavings that a run
 * on an idle machine never shows, a value overwritten before a slower
 * thread read it, come out. */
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
  const struct timespec t = oracle_deadline();
  oracle_waiting(name);
  while (sem_timedwait(s, &t) != 0) {
    if (errno == ETIMEDOUT) oracle_deadlock(name);
    if (errno != EINTR) {
      perror("sem_timedwait");
      exit(2);
    }
  }
  oracle_waiting(NULL);
  oracle_jitter();
}
static void oracle_post(sem_t *s) {
  sem_post(s);
  oracle_jitter();
}

/* Buffers joined by an alias: one class. */
#define ORACLE_MAX_NAMES 4096
static const char *oracle_names[ORACLE_MAX_NAMES];
static int oracle_parent[ORACLE_MAX_NAMES];
static int oracle_nnames;

static int oracle_name(const char *n) {
  for (int i = 0; i < oracle_nnames; ++i)
    if (strcmp(oracle_names[i], n) == 0) return i;
  if (oracle_nnames == ORACLE_MAX_NAMES) {
    fprintf(stderr, "too many names\n");
    exit(2);
  }
  oracle_names[oracle_nnames] = n;
  oracle_parent[oracle_nnames] = oracle_nnames;
  return oracle_nnames++;
}
static int oracle_class(int i) {
  while (oracle_parent[i] != i) i = oracle_parent[i];
  return i;
}
static void oracle_alias(const char *a, const char *b) {
  const int x = oracle_class(oracle_name(a)), y = oracle_class(oracle_name(b));
  if (x != y) oracle_parent[x] = y;
}
static int oracle_same(const char *a, const char *b) {
  if (strcmp(a, b) == 0) return 1;
  pthread_mutex_lock(&oracle_lock);
  const int same = oracle_class(oracle_name(a)) == oracle_class(oracle_name(b));
  pthread_mutex_unlock(&oracle_lock);
  return same;
}

static void oracle_write(tag *b, int size, const char *name, long iter) {
  for (int i = 0; i < size; ++i) {
    b[i].origin = name;
    b[i].iter = iter;
    b[i].value = iter < 0 ? 1 : (iter + (long)strlen(name)) % 2;
  }
}
static void oracle_copy(tag *to, const tag *from, int size) { memcpy(to, from, sizeof(tag) * (size_t)size); }

/* An input of an operation of iteration `iter`: the tag of every element. */
static void oracle_check(const char *op, const tag *b, int size, const char *name, long iter, int any_iteration) {
  for (int i = 0; i < size; ++i) {
    if (b[i].origin == NULL) {
      oracle_error("%s at iteration %ld reads %s[%d], never written", op, iter, name, i);
      return;
    }
    if (!oracle_same(b[i].origin, name)) {
      oracle_error("%s at iteration %ld reads %s[%d], which holds %s of iteration %ld", op, iter, name, i,
                   b[i].origin, b[i].iter);
      return;
    }
    if (!any_iteration && b[i].iter != -1 && b[i].iter != iter) {
      oracle_error("%s at iteration %ld reads %s[%d] of iteration %ld", op, iter, name, i, b[i].iter);
      return;
    }
  }
}

enum { ORACLE_INIT, ORACLE_TRANS, ORACLE_LOOP, ORACLE_END };

/* An operation: its kind ('s' sensor, 'a' actuator, 'f' function, 'k'
 * constant, 'm' Delay, 'x' an operation the adequation adds), its phase and
 * iteration, and its buffers: the first `nin` are read, the others
 * written. */
/* The copies of a Delay repeated over the hyper-period share its memory:
 * each copy in the loop is a site of it, registered before the threads
 * start; a copy writes the value of the next copy, which is of the next
 * iteration only for the last one. */
#define ORACLE_MAX_DELAYS 4096
static struct {
  const char *key;
  int sites;
} oracle_delays[ORACLE_MAX_DELAYS];
static int oracle_ndelays;
static void oracle_delay_site(const char *key) {
  for (int i = 0; i < oracle_ndelays; ++i)
    if (strcmp(oracle_delays[i].key, key) == 0) {
      ++oracle_delays[i].sites;
      return;
    }
  if (oracle_ndelays == ORACLE_MAX_DELAYS) {
    fprintf(stderr, "oracle: too many Delays\n");
    exit(2);
  }
  oracle_delays[oracle_ndelays].key = key;
  oracle_delays[oracle_ndelays++].sites = 1;
}
static int oracle_delay_last(const char *key, int site) {
  for (int i = 0; i < oracle_ndelays; ++i)
    if (strcmp(oracle_delays[i].key, key) == 0) return site + 1 == oracle_delays[i].sites;
  return 1;
}

static void oracle_op(const char *op, const char *kinds, int phase, long iter, int nin, int n, tag **bufs, const int *sizes,
                      const char *const *names, int last_copy) {
  const char kind = kinds[0];
  if (phase == ORACLE_END) return;
  if (phase == ORACLE_INIT) {
    /* Only a Constant and a Delay give values before the loop: a Delay
     * its first value, the input it is called with left as it is. On a
     * processor that holds only a copy of its value, the input is no
     * buffer there and the one buffer is the value. */
    if (kind == 'k' || kind == 'm')
      for (int i = kind == 'm' ? (nin < n ? nin : n - 1) : 0; i < n; ++i)
        oracle_write(bufs[i], sizes[i], names[i], kind == 'k' ? -1 : 0);
    return;
  }
  __atomic_add_fetch(&oracle_operations, 1, __ATOMIC_RELAXED);
  /* A Delay's input may come after it in the iteration: only its origin
   * is checked. */
  for (int i = 0; i < nin && i < n; ++i) oracle_check(op, bufs[i], sizes[i], names[i], iter, kind == 'm');
  for (int i = nin; i < n; ++i)
    oracle_write(bufs[i], sizes[i], names[i], kind == 'k' ? -1 : kind == 'm' ? iter + last_copy : iter);
}

/* The output of a conditioned part: the branch that the condition selects. */
static void oracle_condo(long iter, int phase, const tag *cond, const char *cond_name, int n, const long *values,
                         tag **bufs, const int *sizes, const char *const *names, tag *out, int out_size,
                         const char *out_name) {
  if (phase == ORACLE_INIT || phase == ORACLE_END) return;
  __atomic_add_fetch(&oracle_operations, 1, __ATOMIC_RELAXED);
  oracle_check("CondO", cond, 1, cond_name, iter, 0);
  for (int i = 0; i < n; ++i)
    if (values[i] == cond->value) {
      oracle_check("CondO", bufs[i], sizes[i], names[i], iter, 0);
      oracle_write(out, out_size, out_name, iter);
      return;
    }
  oracle_error("CondO at iteration %ld: no branch for the value %ld of %s", iter, cond->value, cond_name);
}

/* Media: one log of transfers each, in the order they were sent. */
typedef struct {
  int synchro;
  const char *sender, *receivers, *name;
  tag *data;
  int size;
  unsigned long long taken; /* by processor index */
} oracle_transfer;

typedef struct {
  const char *key;
  oracle_transfer *log;
  int n, cap;
} oracle_medium;

#define ORACLE_MAX_MEDIA 64
static oracle_medium oracle_media[ORACLE_MAX_MEDIA];
static int oracle_nmedia;
static const char *oracle_processors[64];
static int oracle_nprocessors;

static int oracle_processor(const char *p) {
  for (int i = 0; i < oracle_nprocessors; ++i)
    if (strcmp(oracle_processors[i], p) == 0) return i;
  oracle_processors[oracle_nprocessors] = p;
  return oracle_nprocessors++;
}

static oracle_medium *oracle_medium_of(const char *key) {
  for (int i = 0; i < oracle_nmedia; ++i)
    if (strcmp(oracle_media[i].key, key) == 0) return &oracle_media[i];
  oracle_media[oracle_nmedia].key = key;
  return &oracle_media[oracle_nmedia++];
}

static int oracle_in_list(const char *list, const char *p) {
  const size_t n = strlen(p);
  for (const char *s = list; *s;) {
    const char *e = strchr(s, ',');
    const size_t len = e ? (size_t)(e - s) : strlen(s);
    if (len == n && strncmp(s, p, n) == 0) return 1;
    if (!e) break;
    s = e + 1;
  }
  return 0;
}

static void oracle_append(const char *key, int synchro, const char *sender, const char *receivers, const tag *data,
                          int size, const char *name) {
  pthread_mutex_lock(&oracle_lock);
  oracle_medium *m = oracle_medium_of(key);
  if (m->n == m->cap) {
    m->cap = m->cap ? 2 * m->cap : 64;
    m->log = realloc(m->log, sizeof(oracle_transfer) * (size_t)m->cap);
  }
  oracle_transfer *t = &m->log[m->n++];
  t->synchro = synchro;
  t->sender = sender;
  t->receivers = receivers;
  t->name = name;
  t->size = size;
  t->data = NULL;
  if (size > 0) {
    t->data = malloc(sizeof(tag) * (size_t)size);
    memcpy(t->data, data, sizeof(tag) * (size_t)size);
  }
  t->taken = 0;
  pthread_cond_broadcast(&oracle_moved);
  pthread_mutex_unlock(&oracle_lock);
}

/* The first transfer of the medium from the sender to the receiver (or,
 * for an observer, any of its transfers to the receiver) that `who` has
 * not taken: waits for it, marks it taken, and returns a copy. A
 * `synchro` of -1 takes a transfer of data or a synchronisation alike. */
static oracle_transfer oracle_take(const char *key, int synchro, const char *sender, const char *receiver,
                                   const char *who) {
  const struct timespec deadline = oracle_deadline();
  static __thread char what[256];
  snprintf(what, sizeof what, "a %s from %s to %s on %s", synchro > 0 ? "synchronisation" : "transfer", sender,
           receiver, key);
  pthread_mutex_lock(&oracle_lock);
  const unsigned long long bit = 1ULL << oracle_processor(who);
  oracle_medium *m = oracle_medium_of(key);
  for (;;) {
    for (int i = 0; i < m->n; ++i) {
      oracle_transfer *t = &m->log[i];
      if ((t->taken & bit) || (synchro >= 0 && t->synchro != synchro) || strcmp(t->sender, sender) != 0 ||
          !oracle_in_list(t->receivers, receiver))
        continue;
      t->taken |= bit;
      oracle_transfer copy = *t;
      oracle_waiting(NULL);
      pthread_mutex_unlock(&oracle_lock);
      return copy;
    }
    oracle_waiting(what);
    if (pthread_cond_timedwait(&oracle_moved, &oracle_lock, &deadline) == ETIMEDOUT) {
      pthread_mutex_unlock(&oracle_lock);
      oracle_deadlock(what);
    }
  }
}

static void oracle_send(const char *key, const char *sender, const char *receivers, const tag *b, int size,
                        const char *name) {
  oracle_append(key, 0, sender, receivers, b, size, name);
}
static void oracle_recv(const char *key, const char *sender, const char *receiver, tag *b, int size,
                        const char *name) {
  const oracle_transfer t = oracle_take(key, 0, sender, receiver, receiver);
  if (strcmp(t.name, name) != 0)
    oracle_error("receives into %s the transfer of %s from %s on %s", name, t.name, sender, key);
  else if (t.size != size)
    oracle_error("receives %d element(s) into %s, of %d sent", t.size, name, size);
  else
    oracle_copy(b, t.data, size);
}
/* A processor that takes no part in a transfer of a broadcasting medium
 * sees it go by, a synchronisation as well as data. */
static void oracle_sync(const char *key, const char *sender, const char *receiver, const char *observer) {
  (void)oracle_take(key, -1, sender, receiver, observer);
}
static void oracle_send_sync(const char *key, const char *sender, const char *receivers) {
  oracle_append(key, 1, sender, receivers, NULL, 0, "");
}
static void oracle_recv_sync(const char *key, const char *sender, const char *receiver) {
  (void)oracle_take(key, 1, sender, receiver, receiver);
}

/* The value of a condition, which some operation must have written: the
 * first value of a Delay too. */
static long oracle_cond(const tag *b, const char *name) {
  if (b->origin == NULL) oracle_error("a condition tests %s, never written", name);
  return b->value;
}

/* Threads. */
static pthread_t oracle_mains[256];
static int oracle_nmains;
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

static void oracle_alarm(int sig) {
  (void)sig;
  static const char text[] = "ORACLE DEADLOCK: the program did not end in time\n";
  (void)!write(1, text, sizeof text - 1);
  _exit(3);
}

static void oracle_setup(void);
static void oracle_run(void);

int main(int argc, char **argv) {
  if (argc > 1) oracle_iterations = atoi(argv[1]);
  if (argc > 2) oracle_wait_seconds = atoi(argv[2]);
  if (argc > 3) oracle_jitter_seed = (unsigned)strtoul(argv[3], NULL, 10);
  signal(SIGALRM, oracle_alarm);
  alarm(120);
  oracle_setup();
  oracle_run();
  for (int i = 0; i < oracle_nmains; ++i) pthread_join(oracle_mains[i], NULL);
  pthread_mutex_lock(&oracle_lock);
  printf("ORACLE %ld operation(s), %ld error(s)\n", oracle_operations, oracle_errors);
  fflush(stdout);
  /* The communication threads still wait: end without them. */
  _exit(oracle_errors == 0 ? 0 : 1);
}
