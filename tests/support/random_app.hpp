// Seeded random applications for end-to-end tests: the text of an
// application file (.cvn) and of its user code (.cvc), and what the
// generated macro-executives must call for each definition.
//
// An application has 5 to 60 operations in its main algorithm, on 2 to 4
// operators of one to three operator definitions joined by a RAM, by SAM
// point-to-point links in a chain, or by a SAM multipoint bus with or
// without broadcast. Its dependences are precedences only, data only, or
// both; it may hold conditioned alternatives, Delays (memories),
// Constants, input-output ports and number and string parameters. Every
// input is fed, so that the application has no error; some outputs feed
// nothing. A condition takes its value from any output, a Delay's or a
// Constant's included, and a Delay from any output but that of a Delay it
// feeds, directly or through other Delays (the check refuses such loops).
// An output that feeds an input-output port feeds nothing else (the
// application model refuses it). Placement groups spread the operations over
// the operators, so that transfers are many. The same seed gives the same
// application.
//
// The full variety adds, from numbers of its own: names with an underscore
// at every join (r_7, o_0, app_5); multi-period applications, each group of
// references joined by data at one of two or three periods that are
// multiples of one another, with their operations placed by the groups or,
// for half of them, by the pre-assignment of the multi-period adequation.
// The wide variety, the default, adds to it conditioned alternatives of
// three or four values, again from numbers of their own; the spread
// variety, on a bus without broadcast, the branches of the alternatives
// placed on different operators (see `variety`). The users' variety adds to
// the spread one, each from numbers of its own, what users' files hold:
// media that time only the data types the application's dependences carry
// (and precedences only when it has some), half of the time; operator
// definitions that cannot run some definitions (no duration for them), every
// definition still runnable on some operator and no placement group putting
// a reference on an operator that cannot run it; Delays inside conditioned
// alternatives, a branch's own, read back by the branch or passed on as the
// alternative's output; and, in a multi-period application, precedences
// between references of different periods and Constants at a period of
// their own, whatever their readers'.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Random_app {

// splitmix64: the same numbers on every platform.
class rng {
 public:
  explicit rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // In [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(between(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  std::uint64_t state_;
};

enum class medium_kind { ram, sampp, sammp_broadcast, sammp_no_broadcast };
enum class dependence_mode { precedence_only, data_only, mixed };

inline const char* string_of_medium(medium_kind k) {
  switch (k) {
    case medium_kind::ram: return "ram";
    case medium_kind::sampp: return "sampp";
    case medium_kind::sammp_broadcast: return "sammp broadcast";
    case medium_kind::sammp_no_broadcast: return "sammp no_broadcast";
  }
  return "";
}

// What a call of a definition's macro holds: its parameter values, then
// its buffers (one per data input, output and input-output port). A Delay
// is called with one more buffer (its state) in the transient and loop
// phases.
struct signature {
  int params = 0;
  int buffers = 0;
  bool delay = false;
};

struct application {
  std::string name;  // base name of the files
  std::string cvn;
  std::string cvc;
  medium_kind medium = medium_kind::ram;
  dependence_mode mode = dependence_mode::mixed;
  int operations = 0;                         // references of the main algorithm
  std::map<std::string, signature> calls;     // by definition name
  std::string summary;                        // one line, for failure messages
};

namespace detail {

struct port {
  char dir;  // '?', '!', '&'
  std::string name, type;
  int size;
};

struct definition {
  std::string kind;  // "algorithm", "sensor", "actuator", "constant", "memory"
  std::string name;
  std::vector<std::string> params;
  std::vector<char> param_kinds;  // 'n' number, 's' string
  std::vector<port> ports;
  std::string body;  // a conditioned alternative's body, else empty
};

struct output_ref {
  std::string ref, port, type;
  int size;
};

inline std::string port_type(const port& p) { return p.size == 1 ? p.type : p.type + "[" + std::to_string(p.size) + "]"; }

inline std::string definition_text(const definition& d) {
  std::string t = "def " + d.kind + " " + d.name;
  if (d.kind == "memory") t += " [1..1]";
  if (!d.params.empty()) {
    t += " <";
    for (std::size_t i = 0; i < d.params.size(); ++i) t += (i ? ";" : "") + d.params[i];
    t += ">";
  }
  t += " :\n";
  int in = 0, out = 0;
  for (const port& p : d.ports)
    t += std::string(" ") + p.dir + " " + port_type(p) + " " + p.name + " " + std::to_string(p.dir == '!' ? out++ : in++) +
         " ;\n";
  t += d.body;
  return t + "\n";
}

// A text for a string parameter: printable characters that m4 would take
// for syntax (parentheses, commas, a dollar, a hash) and macro names, but
// no quote of either kind (neither the file nor m4 quoting could carry it).
// The operation groups that put each operator's members on it, one group
// and one absolute constraint per operator with members, then the
// constraints after a blank line.
inline std::string groups_text(const std::string& app, const std::vector<std::string>& oprs,
                               const std::vector<std::vector<std::string>>& members) {
  std::string groups, constraints;
  for (std::size_t o = 0; o < oprs.size(); ++o) {
    if (members[o].empty()) continue;
    groups += "operation_group on" + oprs[o] + " :\n";
    for (const std::string& m : members[o]) groups += "[\\\\" + app + "\\" + m + ",attach_all]\n";
    groups += ";\n";
    constraints += "absolute constraint : on" + oprs[o] + " on board." + oprs[o] + " ;\n";
  }
  return groups + "\n" + constraints;
}

inline std::string random_text(rng& r) {
  static const std::vector<std::string> pieces{
      "a", "Z", "9", " ", "(", ")", ",", "$1", "#", "dnl", "syscmd(touch PWNED)", "esyscmd(id)", "define(x,y)",
      "m4exit(0)", "changequote([,])", ";", "<", ">", "{", "}", "[", "]", "@IN(x)", "\\", "ifelse(", "_", "-"};
  std::string t;
  const int n = r.between(0, 6);
  for (int i = 0; i < n; ++i) t += r.pick(pieces);
  return t;
}

inline std::string random_number(rng& r) {
  switch (r.between(0, 3)) {
    case 0: return std::to_string(r.between(0, 99));
    case 1: return "-" + std::to_string(r.between(1, 50));
    case 2: return std::to_string(r.between(0, 9)) + "." + std::to_string(r.between(1, 9));
    default: return std::to_string(r.between(100, 100000));
  }
}

// The lines " name = duration;" of a duration table whose name `keep`
// takes, the other lines (blank ones) as they are.
template <class Keep>
std::string durations_where(const std::string& table, Keep keep) {
  std::string out;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = std::min(table.find('\n', at), table.size() - 1) + 1;
    const std::string line = table.substr(at, end - at);
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos || keep(line.substr(1, eq - 1))) out += line;
    at = end;
  }
  return out;
}

// Those of the names given.
inline std::string durations_of(const std::string& table, const std::set<std::string>& names) {
  return durations_where(table, [&](const std::string& n) { return names.count(n) != 0; });
}

// Those of the other names.
inline std::string durations_without(const std::string& table, const std::set<std::string>& names) {
  return durations_where(table, [&](const std::string& n) { return names.count(n) == 0; });
}

// What each of n operator definitions has no duration for, half of the
// time when there are two or more: half of those times the definitions of
// `io` (the sensors and actuators) on one operator definition drawn, as a
// signal processor that does no input or output; else each definition on
// each operator definition with a chance of one in four. Every definition
// keeps a duration on some operator definition.
inline std::vector<std::set<std::string>> unable_to_run(rng& q, int n, const std::vector<std::string>& defs,
                                                        const std::set<std::string>& io) {
  std::vector<std::set<std::string>> lacks(static_cast<std::size_t>(n));
  if (n < 2 || !q.chance(50)) return lacks;
  if (!io.empty() && q.chance(50)) {
    lacks[static_cast<std::size_t>(q.between(0, n - 1))] = io;
  } else {
    for (std::set<std::string>& l : lacks)
      for (const std::string& d : defs)
        if (q.chance(25)) l.insert(d);
  }
  for (const std::string& d : defs)
    if (std::all_of(lacks.begin(), lacks.end(), [&](const std::set<std::string>& l) { return l.count(d) != 0; }))
      lacks[static_cast<std::size_t>(q.between(0, n - 1))].erase(d);
  return lacks;
}

// How many definitions some operator definition has no duration for.
inline std::size_t unable_count(const std::vector<std::set<std::string>>& lacks) {
  std::set<std::string> all;
  for (const std::set<std::string>& l : lacks) all.insert(l.begin(), l.end());
  return all.size();
}

}  // namespace detail

// What a seed may add to the application it gives. `plain` gives the
// applications of the first version of this generator, seed for seed;
// `full` those of the second, seed for seed; `wide` adds conditions of
// three or four values to `full`; `spread` adds to `wide`, where a bus
// without broadcast joins three or four operators, placement groups that
// put the branches of each conditioned alternative whose reference no group
// holds on operators of their own, one after the other, so that transfers
// under exclusive conditions from several senders meet on the bus; every
// other application is that of `wide`, seed for seed. `users` adds to
// `spread` media that time only the types carried and operators unable to
// run some definitions (see above); where neither applies, the application
// is that of `spread`, seed for seed. `delays` is another family, and
// `loops` adds to it what `users` adds and modes, Constants and slow
// readers of Delays (see generate_delays).
enum class variety { plain, full, wide, delays, spread, users, loops };

application generate_delays(std::uint64_t seed, variety v = variety::delays);

inline application generate(std::uint64_t seed, variety v = variety::wide) {
  if (v == variety::delays || v == variety::loops) return generate_delays(seed, v);
  using namespace detail;
  rng r(seed * 0x2545F4914F6CDD1DULL + 7);
  // The additions draw from a generator of their own, so that a seed gives
  // the same structure with them as without.
  rng extra(seed * 0x9E3779B97F4A7C15ULL + 11);
  const bool more = v != variety::plain;
  // Names with an underscore at every join: "r_7" for "r7", "o_0" for
  // "o0", "app_5" for "app5".
  const bool underscores = more && extra.chance(50);
  const auto nm = [underscores](const std::string& prefix, std::int64_t n) {
    return prefix + (underscores ? "_" : "") + std::to_string(n);
  };
  // A multi-period application: each group of references joined by data
  // runs at one period of two or three, multiples of one another.
  const bool multi_period = more && extra.chance(35);
  const int n_periods = extra.between(2, 3);
  const int period_step = extra.between(5, 7);
  // Placement groups, or (multi-period only) none, so that the
  // pre-assignment places the operations.
  const bool pre_assigned = extra.chance(50);
  application app;
  app.name = nm("app", static_cast<std::int64_t>(seed));
  app.medium = static_cast<medium_kind>(r.between(0, 3));
  app.mode = static_cast<dependence_mode>(r.between(0, 2));
  const int n_oprs = r.between(2, 4);
  const bool data = app.mode != dependence_mode::precedence_only;
  const bool precedences = app.mode != dependence_mode::data_only;
  // Sensors and actuators added for the data bring the count up to 60.
  const int n_ops = r.between(5, 36);
  app.operations = n_ops;

  const std::vector<std::string> types{"int", "float"};
  const auto random_port_type = [&](port& p) {
    p.type = r.pick(types);
    p.size = r.chance(70) ? 1 : r.between(2, 4);
  };

  // Definitions.
  std::vector<definition> defs;
  std::map<std::string, std::size_t> by_name;
  const auto add_def = [&](definition d) {
    by_name[d.name] = defs.size();
    signature s;
    for (const port& p : d.ports) (void)p, ++s.buffers;
    s.params = static_cast<int>(d.params.size());
    s.delay = d.kind == "memory";
    if (d.body.empty()) app.calls[d.name] = s;
    defs.push_back(std::move(d));
    return defs.size() - 1;
  };
  const int n_algos = r.between(2, 6);
  for (int k = 0; k < n_algos; ++k) {
    definition d{"algorithm", nm("alg", k), {}, {}, {}, ""};
    const int np = r.between(0, 2);
    for (int i = 0; i < np; ++i) {
      d.params.push_back(nm("p", i));
      d.param_kinds.push_back(r.chance(50) ? 's' : 'n');
    }
    if (data) {
      const int ni = r.between(0, 3), no = r.between(0, 2), nio = r.chance(30) ? r.between(1, 2) : 0;
      for (int i = 0; i < ni; ++i) {
        port p{'?', nm("i", i), "", 1};
        random_port_type(p);
        d.ports.push_back(p);
      }
      for (int i = 0; i < nio; ++i) {
        port p{'&', nm("m", i), "", 1};
        random_port_type(p);
        d.ports.push_back(p);
      }
      for (int i = 0; i < no; ++i) {
        port p{'!', nm("o", i), "", 1};
        random_port_type(p);
        d.ports.push_back(p);
      }
    }
    add_def(std::move(d));
  }
  const int n_memories = data && r.chance(40) ? r.between(1, 2) : 0;
  for (int k = 0; k < n_memories; ++k) {
    port i{'?', "i", "", 1};
    random_port_type(i);
    port o{'!', "o", i.type, i.size};
    add_def({"memory", nm("mem", k), {}, {}, {i, o}, ""});
  }
  const int n_constants = data && r.chance(40) ? r.between(1, 2) : 0;
  for (int k = 0; k < n_constants; ++k) {
    port o{'!', "k", "", 1};
    random_port_type(o);
    add_def({"constant", nm("cst", k), {}, {}, {o}, ""});
  }
  // Conditioned alternatives: a selector c and two branches (in the full
  // variety, sometimes three or four), each one reference of its own
  // definition from x to y. The branches past the second draw from numbers
  // of their own, so that a seed gives the same application otherwise.
  rng more_values(seed * 0xD1B54A32D192ED03ULL + 13);
  std::set<std::string> more_defs;  // the branches past the second
  // The users' variety: a branch may keep a Delay of its own, from numbers
  // of their own (see below).
  const bool users = v == variety::users;
  rng inner(seed * 0x7FB5D329728EA185ULL + 47);
  std::set<std::string> inner_memories;  // their definitions
  std::map<std::string, std::vector<std::string>> inner_defs;  // of each selector definition
  int inner_delays = 0;
  const int n_conds = data && r.chance(40) ? r.between(1, 2) : 0;
  std::map<std::string, int> branches;  // of each selector definition
  std::map<std::string, std::vector<std::string>> branch_defs;  // of each selector definition
  const std::string period_mark = "@period@";
  for (int k = 0; k < n_conds; ++k) {
    port x{'?', "x", "", 1};
    random_port_type(x);
    port y{'!', "y", x.type, x.size};
    std::string body;
    const int n_branches =
        (v == variety::wide || v == variety::spread || v == variety::users) && more_values.chance(35)
            ? more_values.between(3, 4)
            : 2;
    branches[nm("sel", k)] = n_branches;
    for (int b = 0; b < n_branches; ++b) {
      rng& q = b < 2 ? r : more_values;
      definition branch{"algorithm", "br" + std::to_string(k) + "_" + std::to_string(b), {}, {}, {}, ""};
      if (b >= 2) more_defs.insert(branch.name);
      branch_defs[nm("sel", k)].push_back(branch.name);
      branch.ports = {port{'?', "x", x.type, x.size}, port{'!', "y", x.type, x.size}};
      // A Delay inside the alternative (users' variety, three times in ten):
      // read back by the branch's reference through an input of its own
      // (1), or passed on as the alternative's output (2).
      const int held = users && inner.chance(30) ? inner.between(1, 2) : 0;
      if (held == 1) branch.ports.insert(branch.ports.begin() + 1, port{'?', "prev", x.type, x.size});
      const std::string memory = nm("hold", k);
      if (held != 0 && inner_memories.insert(memory).second) {
        add_def({"memory", memory, {}, {}, {port{'?', "i", x.type, x.size}, port{'!', "o", x.type, x.size}}, ""});
        inner_defs[nm("sel", k)].push_back(memory);
      }
      inner_delays += held != 0;
      if (q.chance(40)) {
        branch.params.push_back("q");
        branch.param_kinds.push_back(q.chance(50) ? 's' : 'n');
      }
      std::string args;
      if (!branch.params.empty())
        args = "<" + (branch.param_kinds[0] == 's' ? "\"" + random_text(q) + "\"" : random_number(q)) + ">";
      // Reference names are unique across the alternatives of a definition.
      const std::string ref = nm("b", b);
      // The period of the branch, that of the selector's references in a
      // multi-period application, is put in at the end.
      body += "conditions: c = " + std::to_string(b) + ";\nreferences:\n " + branch.name + args + " " + ref + " " +
              period_mark + ";\n";
      const std::string held_ref = nm("d", b);
      if (held != 0) body += " " + memory + " " + held_ref + " " + period_mark + ";\n";
      body += "dependences:\n strong_precedence_data x -> " + ref + ".x;\n";
      if (held == 1)
        body += " strong_precedence_data " + held_ref + ".o -> " + ref + ".prev;\n strong_precedence_data " + ref +
                ".y -> " + held_ref + ".i;\n";
      if (held == 2)
        body += " strong_precedence_data " + ref + ".y -> " + held_ref + ".i;\n strong_precedence_data " + held_ref +
                ".o -> y;\n";
      else
        body += " strong_precedence_data " + ref + ".y -> y;\n";
      add_def(std::move(branch));
    }
    add_def({"algorithm", nm("sel", k), {}, {}, {port{'?', "c", "int", 1}, x, y}, body});
  }

  // References of the main algorithm and their dependences.
  struct reference {
    std::string name;
    std::size_t def;
    std::string args;
  };
  std::vector<reference> refs;
  std::vector<std::string> deps;
  std::vector<output_ref> outputs;  // data outputs made so far
  std::map<std::string, bool> used;  // ref.port -> feeds something
  std::vector<std::pair<std::string, port>> late_inputs;  // memory inputs, fed at the end
  int sources = 0;

  std::vector<std::size_t> candidates;  // definitions a reference may be of
  for (std::size_t i = 0; i < defs.size(); ++i)
    if (defs[i].name.rfind("br", 0) != 0 && !inner_memories.count(defs[i].name)) candidates.push_back(i);

  // An output feeds any number of inputs, or one input-output port alone
  // (which changes the value in place): the application model refuses a
  // source that feeds an input-output port and anything else.
  std::map<std::string, bool> exclusive;  // ref.port -> feeds an input-output port
  // Delays that feed one another with no operation between them (a Delay
  // fed by its own value included) are refused by the check: the Delay
  // feeding each Delay, to keep clear of such loops.
  std::map<std::string, bool> memory_refs;
  std::map<std::string, std::string> memory_source;
  std::set<std::string> carried;  // the data types the dependences carry
  const auto loops = [&](const std::string& from, const std::string& self) {
    if (!memory_refs[from]) return false;
    for (std::string m = from; !m.empty(); m = memory_source.count(m) ? memory_source[m] : "")
      if (m == self) return true;
    return false;
  };
  const auto source_of = [&](const std::string& type, int size, bool inout, const std::string& self) -> output_ref {
    std::vector<output_ref> ok;
    for (const output_ref& o : outputs)
      if (o.type == type && o.size == size && !exclusive[o.ref + "." + o.port] &&
          !(inout && used[o.ref + "." + o.port]) && !loops(o.ref, self))
        ok.push_back(o);
    if (!ok.empty() && r.chance(85)) return r.pick(ok);
    // A sensor of its own.
    const std::string dname = "src_" + type + std::to_string(size);
    if (!by_name.count(dname)) add_def({"sensor", dname, {}, {}, {port{'!', "o", type, size}}, ""});
    const std::string ref = nm("s", sources++);
    refs.push_back({ref, by_name[dname], ""});
    output_ref o{ref, "o", type, size};
    outputs.push_back(o);
    return o;
  };
  const auto feed = [&](const std::string& ref, const port& p) {
    const output_ref o = source_of(p.type, p.size, p.dir == '&', ref);
    if (memory_refs[ref] && memory_refs[o.ref]) memory_source[ref] = o.ref;
    deps.push_back("strong_precedence_data " + o.ref + "." + o.port + " -> " + ref + "." + p.name);
    carried.insert(p.type);
    used[o.ref + "." + o.port] = true;
    if (p.dir == '&') exclusive[o.ref + "." + o.port] = true;
  };

  while (static_cast<int>(refs.size()) < n_ops) {
    const std::size_t di = r.pick(candidates);
    const definition d = defs[di];  // a copy: feeding may add definitions
    const std::string ref = nm("r", static_cast<std::int64_t>(refs.size()));
    std::string args;
    if (!d.params.empty()) {
      args = "<";
      for (std::size_t i = 0; i < d.params.size(); ++i)
        args += (i ? ";" : "") + (d.param_kinds[i] == 's' ? "\"" + random_text(r) + "\"" : random_number(r));
      args += ">";
    }
    for (const port& p : d.ports) {
      if (p.dir == '!') continue;
      if (d.kind == "memory") {
        memory_refs[ref] = true;
        late_inputs.emplace_back(ref, p);
        continue;
      }
      feed(ref, p);
    }
    refs.push_back({ref, di, args});
    for (const port& p : d.ports)
      if (p.dir != '?') outputs.push_back({ref, p.name, p.type, p.size});
  }
  // Memories take their value from any output, later ones included.
  for (const auto& [ref, p] : late_inputs) feed(ref, p);
  // Every data output used: an actuator of its own for those left.
  int sinks = 0;
  for (const output_ref& o : std::vector<output_ref>(outputs)) {
    bool inout = false;
    for (const reference& x : refs)
      if (x.name == o.ref)
        for (const port& p : defs[x.def].ports)
          if (p.name == o.port && p.dir == '&') inout = true;
    if (used[o.ref + "." + o.port] || r.chance(inout ? 50 : 15)) continue;
    const std::string dname = "snk_" + o.type + std::to_string(o.size);
    if (!by_name.count(dname)) add_def({"actuator", dname, {}, {}, {port{'?', "i", o.type, o.size}}, ""});
    const std::string ref = nm("k", sinks++);
    refs.push_back({ref, by_name[dname], ""});
    deps.push_back("strong_precedence_data " + o.ref + "." + o.port + " -> " + ref + ".i");
    carried.insert(o.type);
  }
  // Precedences between references, from earlier to later ones.
  if (precedences) {
    const int n = r.between(1, std::max(1, static_cast<int>(refs.size()) / 2));
    for (int i = 0; i < n; ++i) {
      const int a = r.between(0, static_cast<int>(refs.size()) - 2);
      const int b = r.between(a + 1, static_cast<int>(refs.size()) - 1);
      const auto plain = [&](int x) {
        const definition& d = defs[refs[static_cast<std::size_t>(x)].def];
        return d.body.empty() && d.kind != "memory" && d.kind != "constant";
      };
      if (!plain(a) || !plain(b)) continue;
      const std::string dep = "precedence " + refs[static_cast<std::size_t>(a)].name + " -> " +
                              refs[static_cast<std::size_t>(b)].name;
      bool seen = false;
      for (const std::string& x : deps) seen = seen || x == dep;
      if (!seen) deps.push_back(dep);
    }
  }

  // Architecture.
  const int n_types = r.between(1, std::min(3, n_oprs));
  const std::vector<std::string> type_names{"cpu", "dsp", "mcu"};
  // The users' variety: operator definitions without a duration for some
  // definitions (see unable_to_run), from numbers of their own.
  rng unable(seed * 0x8CB92BA72F3D8DD7ULL + 19);
  std::vector<std::string> plain_defs;  // the definitions an operator runs
  std::set<std::string> inputs_outputs;  // the sensors and actuators among them
  for (const definition& d : defs)
    if (d.body.empty()) {
      plain_defs.push_back(d.name);
      if (d.kind == "sensor" || d.kind == "actuator") inputs_outputs.insert(d.name);
    }
  const std::vector<std::set<std::string>> lacks =
      users ? unable_to_run(unable, n_types, plain_defs, inputs_outputs) : std::vector<std::set<std::string>>(n_types);
  // Whether the operator o runs the definition d, or all the branches of a
  // conditioned alternative.
  const auto runs = [&](int o, const definition& d) {
    const std::set<std::string>& no = lacks[static_cast<std::size_t>(o % n_types)];
    if (d.body.empty()) return no.count(d.name) == 0;
    for (const std::string& b : branch_defs[d.name])
      if (no.count(b)) return false;
    for (const std::string& m : inner_defs[d.name])
      if (no.count(m)) return false;
    return true;
  };
  const std::string medium_def = app.medium == medium_kind::ram     ? "shm"
                                 : app.medium == medium_kind::sampp ? "link"
                                                                    : "bus";
  std::string arch;
  for (int t = 0; t < n_types; ++t) {
    arch += "def operator " + type_names[static_cast<std::size_t>(t)] + " :\ngate " + medium_def + " g0;\n";
    if (app.medium == medium_kind::sampp) arch += "gate " + medium_def + " g1;\n";
    for (const definition& d : defs)
      if (d.body.empty()) {
        rng& q = more_defs.count(d.name) ? more_values : inner_memories.count(d.name) ? inner : r;
        const std::string line =
            " " + d.name + " = " + std::to_string(q.between(1, 5)) + (q.chance(30) ? ".5" : "") + ";\n";
        if (!lacks[static_cast<std::size_t>(t)].count(d.name)) arch += line;
      }
    arch += " CondI = 0.5;\n CondO = 0.5;\n Explode = 0;\n Implode = 0;\n";
    // The implodes that gather values or precedences of faster operations
    // (users' variety: Constants and precedences across periods).
    if (users) arch += " Implode_int = 0;\n Implode_float = 0;\n Implode_prec_synchro = 0;\n";
    arch += "\n";
  }
  arch += "def media " + medium_def + " :\n";
  arch += app.medium == medium_kind::ram ? "ram;\n" : app.medium == medium_kind::sampp ? "sampp;\n" : "sammp;\n";
  const std::string transfers = " int = 0." + std::to_string(r.between(1, 5)) + ";\n float = 0." +
                               std::to_string(r.between(1, 5)) + ";\n prec_synchro = " + (r.chance(50) ? "0" : "0.1") +
                               ";\n\n";
  // Put in once the periods have left out the precedences they do not keep.
  const std::string transfers_mark = "@transfers@";
  arch += transfers_mark;
  arch += "def architecture board :\noperators:\n";
  std::vector<std::string> oprs;
  for (int o = 0; o < n_oprs; ++o) {
    oprs.push_back(nm("P", o));
    arch += " " + type_names[static_cast<std::size_t>(o % n_types)] + " " + oprs.back() + ";\n";
  }
  arch += " main operator " + oprs.front() + ";\nmedias:\n";
  std::string connections = "connections:\n";
  if (app.medium == medium_kind::sampp) {
    for (int o = 0; o + 1 < n_oprs; ++o) {
      const std::string l = nm("L", o);
      arch += " link " + l + " no_broadcast;\n";
      connections += " " + oprs[static_cast<std::size_t>(o)] + ".g" + (o == 0 ? "0" : "1") + " " + l + ";\n";
      connections += " " + oprs[static_cast<std::size_t>(o + 1)] + ".g0 " + l + ";\n";
    }
  } else {
    arch += " " + medium_def + " M" +
            (app.medium == medium_kind::sammp_broadcast ? " broadcast" : app.medium == medium_kind::ram ? "" : " no_broadcast") +
            ";\n";
    for (const std::string& o : oprs) connections += " " + o + ".g0 M;\n";
  }
  arch += connections + "\n";

  // Periods: one for each group of references that data joins (a data
  // dependence joins two references of one period, so that the port sizes
  // stay those of one period); precedences between references of different
  // periods are left out. The users' variety keeps those precedences, and
  // gives a Constant, half of the time, a period of its own among those of
  // the application, whatever its readers' (from numbers of their own).
  std::map<std::string, int> period;
  rng own_period(seed * 0xE7037ED1A0B428DBULL + 53);
  int constants_apart = 0, precedences_across = 0;
  if (multi_period) {
    // The shortest period leaves room for every operation on one operator.
    const int base_period = period_step * static_cast<int>(refs.size()) + 10;
    std::map<std::string, std::string> parent;
    const std::function<std::string(const std::string&)> root = [&](const std::string& x) {
      const auto it = parent.find(x);
      return it == parent.end() || it->second == x ? x : root(it->second);
    };
    const auto ref_of = [](const std::string& end) { return end.substr(0, end.find('.')); };
    const auto join = [&](const std::string& x, const std::string& y) {
      const std::string a = root(x), b = root(y);
      if (a != b) parent[a] = b;
    };
    for (const std::string& d : deps) {
      if (d.rfind("strong_precedence_data ", 0) != 0) continue;
      const std::size_t arrow = d.find(" -> ");
      join(ref_of(d.substr(23, arrow - 23)), ref_of(d.substr(arrow + 4)));
    }
    // The references of one selector share its branches, whose period is
    // theirs: one period for all of them.
    std::map<std::size_t, std::string> selector_ref;
    for (const reference& x : refs)
      if (!defs[x.def].body.empty()) {
        if (selector_ref.count(x.def)) join(x.name, selector_ref[x.def]);
        selector_ref[x.def] = x.name;
      }
    std::map<std::string, int> of_root;
    for (const reference& x : refs) {
      const std::string g = root(x.name);
      if (!of_root.count(g)) of_root[g] = base_period << extra.between(0, n_periods - 1);
      period[x.name] = of_root[g];
    }
    if (users)
      for (const reference& x : refs)
        if (defs[x.def].kind == "constant" && own_period.chance(50)) {
          period[x.name] = base_period << own_period.between(0, n_periods - 1);
          constants_apart += period[x.name] != of_root[root(x.name)];
        }
    std::vector<std::string> kept;
    for (const std::string& d : deps) {
      if (d.rfind("precedence ", 0) == 0) {
        const std::size_t arrow = d.find(" -> ");
        const bool across = period[d.substr(11, arrow - 11)] != period[d.substr(arrow + 4)];
        if (across && !users) continue;
        precedences_across += across;
      }
      kept.push_back(d);
    }
    deps = kept;
  }

  // The medium's durations: in the users' variety, half of the time, only
  // those of the types that dependences carry, and of precedences where the
  // application has some (from numbers of their own).
  rng typed(seed * 0x94D049BB133111EBULL + 23);
  const bool only_carried = users && typed.chance(50);
  if (only_carried)
    for (const std::string& d : deps)
      if (d.rfind("precedence ", 0) == 0) carried.insert("prec_synchro");
  arch.replace(arch.find(transfers_mark), transfers_mark.size(),
               only_carried ? durations_of(transfers, carried) : transfers);

  // The branches of each selector take the period of its references (0,
  // no period, in a mono-period application).
  for (std::size_t i = 0; i < defs.size(); ++i) {
    int p = 0;
    for (const reference& x : refs)
      if (x.def == i) p = period[x.name];
    for (std::size_t at; (at = defs[i].body.find(period_mark)) != std::string::npos;)
      defs[i].body.replace(at, period_mark.size(), std::to_string(p));
  }

  // The text.
  std::string t = "corvane_version : \"7.0.8\"\napplication description : \"Random application " +
                  std::to_string(seed) + "\"\n\n# Algorithms\n";
  for (const definition& d : defs) t += definition_text(d);
  t += "def algorithm " + app.name + " :\nconditions: true;\nreferences:\n";
  for (const reference& x : refs)
    t += " " + defs[x.def].name + x.args + " " + x.name + " " + std::to_string(period[x.name]) + ";\n";
  t += "dependences:\n";
  for (const std::string& d : deps) t += " " + d + ";\n";
  t += "\n# Architectures\n" + arch;
  t += "main algorithm " + app.name + ";\nmain architecture board;\n\n";
  // Placement: groups of references bound to operators.
  std::vector<std::vector<std::string>> members(oprs.size());
  // Never on an operator that cannot run the reference: that would be the
  // user's error.
  for (const reference& x : refs)
    if (r.chance(40)) {
      const int o = r.between(0, n_oprs - 1);
      if (runs(o, defs[x.def])) members[static_cast<std::size_t>(o)].push_back(x.name);
    }
  // A pre-assigned multi-period application has no groups of its own.
  if (multi_period && pre_assigned) members.assign(oprs.size(), {});
  // The branches spread, from numbers of their own: each alternative from
  // an operator drawn, its branch b on the b-th operator from there (or
  // the next one that runs it).
  const bool spread = (v == variety::spread || users) && app.medium == medium_kind::sammp_no_broadcast && n_oprs >= 3 &&
                      !(multi_period && pre_assigned) && n_conds > 0;
  if (spread) {
    rng spreading(seed * 0xC2B2AE3D27D4EB4FULL + 17);
    std::set<std::string> grouped;
    for (const std::vector<std::string>& m : members) grouped.insert(m.begin(), m.end());
    for (const reference& x : refs) {
      if (defs[x.def].body.empty() || grouped.count(x.name)) continue;
      const int o = spreading.between(0, n_oprs - 1);
      for (int b = 0; b < branches[defs[x.def].name]; ++b) {
        const definition& branch = defs[by_name[branch_defs[defs[x.def].name][static_cast<std::size_t>(b)]]];
        int at = o + b;
        while (!runs(at % n_oprs, branch)) ++at;
        members[static_cast<std::size_t>(at % n_oprs)].push_back(x.name + "\\" + nm("b", b));
      }
    }
  }
  t += groups_text(app.name, oprs, members);
  app.cvn = t;
  app.operations = static_cast<int>(refs.size());

  // User code: every definition's code names each of its ports and
  // parameters once, in a random order.
  std::string c = "corvane_version : \"7.0.8\"\n\n";
  for (const definition& d : defs) {
    if (!d.body.empty()) continue;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < d.params.size(); ++i) names.push_back(d.params[i] + "=@PARAM(" + d.params[i] + ")");
    for (const port& p : d.ports)
      names.push_back(p.name + "=@" + (p.dir == '?' ? "IN" : p.dir == '!' ? "OUT" : "INOUT") + "(" + p.name + ")");
    rng& q = more_defs.count(d.name) ? more_values : inner_memories.count(d.name) ? inner : r;
    for (std::size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[static_cast<std::size_t>(q.between(0, static_cast<int>(i) - 1))]);
    std::string code;
    for (const std::string& n : names) code += (code.empty() ? "" : " ") + n;
    c += "macro " + d.name + "\n    processor Default\n        phase init :\n\"\"\n        phase loop :\n\"" + code +
         "\"\n        phase end :\n\"\"\n\n";
  }
  app.cvc = c;
  app.summary = "seed " + std::to_string(seed) + ": " + std::to_string(app.operations) + " references, " +
                std::to_string(n_oprs) + " operators of " + std::to_string(n_types) + " definition(s), " +
                string_of_medium(app.medium) + ", " +
                (app.mode == dependence_mode::precedence_only ? "precedences only"
                 : app.mode == dependence_mode::data_only     ? "data only"
                                                              : "data and precedences") +
                (multi_period ? std::string(", multi-period") + (pre_assigned ? ", pre-assigned" : "") : "") +
                (underscores ? ", underscores" : "") + (spread ? ", branches spread" : "") +
                (only_carried ? ", media time the types carried only" : "") +
                (inner_delays != 0 ? ", " + std::to_string(inner_delays) + " Delay(s) inside alternatives" : "") +
                (precedences_across != 0 ? ", " + std::to_string(precedences_across) + " precedence(s) across periods"
                                         : "") +
                (constants_apart != 0 ? ", " + std::to_string(constants_apart) + " Constant(s) at another period"
                                      : "") +
                (unable_count(lacks) != 0
                     ? ", " + std::to_string(unable_count(lacks)) + " definition(s) some operator cannot run"
                     : "");
  return app;
}

// The family of control loops: a sensor, a step, a Delay (memory) and
// actuators at one period of 3 to 8, some at a slow period 2 to 4 times
// longer, with durations from half the period to the period, so that as
// soon as a processor is busy the schedule runs past its period. Each seed
// draws which of these it has:
// - the Delay fed back to the step (a control loop), or only read onwards;
// - a filter between the Delay and its actuator;
// - a slow part: a gathering of the step's values at the slow period, a
//   second Delay at that period, read by a fast filter, which may feed the
//   step back in turn;
// on 2 to 4 operators joined by a link chain, a bus with or without
// broadcast or a shared memory, with the operations placed by groups that
// put the Delays apart from their readers, or by the pre-assignment.
//
// The loops variety adds, each from numbers of its own, so that a seed to
// which none applies gives the control loop of `delays`:
// - one processor alone on its medium (of any kind), a sixth of the time,
//   at twice the period drawn, running the loop's sensor, Delay, filter
//   and actuator in 0.5 and its step in a sixth to a quarter of the period;
// - the medium's durations of the types carried only, half of the time:
//   int alone, with no duration of precedences even where the loop has
//   one, as users' files have;
// - operator definitions that cannot run some definitions, as in the
//   users' variety, where there are two of them and two operators or more;
//   the groups put no reference on an operator that cannot run it;
// - one mode (two, a third as often), nearly half of the time: each a mode
//   sensor choosing which of two alternatives runs (an algorithm with
//   `conditions: mode = 0;` and `mode = 1;` bodies), the alternative
//   (a) at the slow period over fast values (the sensor's or the step's),
//       gathering them itself or after a slow average;
//   (b) at the slow period too, the step of a slow control loop: fed back
//       through a slow Delay of its own, which a fast filter reads;
//   (c) at the fast period, over the step's output (then reading the
//       Delay's value too, half of the time) or over the Delay's value;
//   the mode at the period of its alternative, or at the other one (slower
//   or faster than the alternative it chooses); a first alternative that
//   reads no Delay of the loop keeping one of its own, read back by its
//   step, four times in ten;
// - a Constant read by a slow step, 30% of the time, the step reading the
//   slow part's gathering or an average of the sensor's values; the
//   Constant at the fast period, faster than its reader, a third of those
//   times;
// - the Delay read by a slower reader (an average of delayed samples), 30%
//   of the time;
// - a user precedence between the loop's actuator and an actuator of the
//   slow period or a mode sensor of the slow period, 30% of the time where
//   there is one.
// The new operations are placed by groups as the others are (their Delays
// apart from their readers), or by the pre-assignment.
inline application generate_delays(std::uint64_t seed, variety v) {
  using namespace detail;
  rng r(seed * 0xA24BAED4963EE407ULL + 29);
  const bool widened = v == variety::loops;
  // The additions of the loops variety, each from numbers of its own.
  rng shapes(seed * 0xBF58476D1CE4E5B9ULL + 31), typed(seed * 0x94D049BB133111EBULL + 37),
      unable(seed * 0x8CB92BA72F3D8DD7ULL + 41);
  application app;
  app.name = "loop" + std::to_string(seed);
  app.mode = dependence_mode::data_only;
  app.medium = static_cast<medium_kind>(r.between(0, 3));
  const int drawn_oprs = r.between(2, 4);
  const int drawn_p = r.between(3, 8), ratio = r.between(2, 4);
  const bool fed_back = r.chance(50);
  const bool filter = r.chance(40);
  const bool slow_part = r.chance(50);
  const bool slow_fed_back = slow_part && r.chance(40);
  const bool pre_assigned = r.chance(50);
  const bool alone = widened && shapes.chance(17);
  const int n_oprs = alone ? 1 : drawn_oprs;
  // One processor alone runs everything at twice the period.
  const int p = alone ? 2 * drawn_p : drawn_p, slow = p * ratio;
  // The modes: which alternative each chooses, at which periods, over what.
  struct mode_shape {
    char kind;            // 'a', 'b' or 'c', as above
    int period, mode_period;
    std::string source;   // the fast values it reads
    bool averaged;        // gathered by a slow average first
    int width;            // of its input
    bool prev;            // its first branch reads a Delay too
    bool inner = false;   // its first branch keeps a Delay of its own
  };
  std::vector<mode_shape> modes;
  const int n_modes = widened && shapes.chance(45) ? (shapes.chance(30) ? 2 : 1) : 0;
  for (int i = 0; i < n_modes; ++i) {
    mode_shape m{"abc"[shapes.between(0, 2)], 0, 0, "f.y", false, 1, false};
    m.period = m.kind == 'c' ? p : slow;
    m.mode_period = shapes.chance(50) ? m.period : m.period == p ? slow : p;
    if (m.kind == 'c') {
      m.source = shapes.chance(50) ? "f.y" : "m.o";
      m.prev = m.source == "f.y" && shapes.chance(50);
    } else {
      if (m.kind == 'a' && shapes.chance(50)) m.source = "s.v";
      m.averaged = shapes.chance(50);
      m.width = m.averaged ? 1 : ratio;
      m.prev = m.kind == 'b';
    }
    modes.push_back(m);
  }
  // A mode's first branch that reads no Delay of the loop keeps one of its
  // own inside its alternative, four times in ten (from numbers of their
  // own).
  rng inside(seed * 0x4CF5AD432745937FULL + 59);
  for (mode_shape& m : modes) m.inner = !m.prev && inside.chance(40);
  const bool constant = widened && shapes.chance(30);
  const bool constant_reads_gathering = constant && slow_part && shapes.chance(50);
  const bool slow_reader = widened && shapes.chance(30);
  // Durations in halves, between lo and hi.
  const auto halves_of = [](rng& q, double lo, double hi) {
    const int a = static_cast<int>(lo * 2), b = std::max(a, static_cast<int>(hi * 2));
    const int h = q.between(a, b);
    return std::to_string(h / 2) + (h % 2 ? ".5" : "");
  };
  const auto halves = [&](double lo, double hi) { return halves_of(r, lo, hi); };
  std::map<std::string, double> duration;  // of the first operator definition
  const auto duration_from = [&](rng& q, const std::string& def, double lo, double hi) {
    const std::string d = halves_of(q, lo, hi);
    if (!duration.count(def)) duration[def] = std::stod(d);
    return " " + def + " = " + d + ";\n";
  };
  const auto duration_of = [&](const std::string& def, double lo, double hi) { return duration_from(r, def, lo, hi); };

  std::vector<definition> defs;
  const auto add_def = [&](definition d) {
    signature s;
    s.buffers = static_cast<int>(d.ports.size());
    s.delay = d.kind == "memory";
    if (d.body.empty()) app.calls[d.name] = s;
    defs.push_back(std::move(d));
  };
  const port in_x{'?', "x", "int", 1}, out_y{'!', "y", "int", 1};
  add_def({"sensor", "sense", {}, {}, {port{'!', "v", "int", 1}}, ""});
  {
    definition step{"algorithm", "step", {}, {}, {in_x}, ""};
    if (fed_back) step.ports.push_back(port{'?', "prev", "int", 1});
    if (slow_fed_back) step.ports.push_back(port{'?', "slow", "int", 1});
    step.ports.push_back(out_y);
    add_def(step);
  }
  add_def({"memory", "mem", {}, {}, {port{'?', "i", "int", 1}, port{'!', "o", "int", 1}}, ""});
  add_def({"actuator", "out", {}, {}, {port{'?', "v", "int", 1}}, ""});
  if (filter || slow_part) add_def({"algorithm", "filt", {}, {}, {in_x, out_y}, ""});
  if (slow_part) {
    add_def({"algorithm", "gather", {}, {}, {port{'?', "x", "int", ratio}, out_y}, ""});
    add_def({"memory", "slowmem", {}, {}, {port{'?', "i", "int", 1}, port{'!', "o", "int", 1}}, ""});
  }
  // The definitions of the additions, with the range of their durations.
  struct added_duration {
    std::string def;
    double lo, hi;
  };
  std::vector<added_duration> added;
  const auto add_new = [&](definition d, double lo, double hi) {
    added.push_back({d.name, lo, hi});
    add_def(std::move(d));
  };
  const bool averages =
      slow_reader || (constant && !constant_reads_gathering) ||
      std::any_of(modes.begin(), modes.end(), [](const mode_shape& m) { return m.averaged; });
  if (!modes.empty()) add_new({"sensor", "modesw", {}, {}, {port{'!', "mode", "int", 1}}, ""}, 0.5, 1);
  if (averages)
    add_new({"algorithm", "avg", {}, {}, {port{'?', "w", "int", ratio}, out_y}, ""}, 0.5, std::max(1.0, p / 2.0));
  if (!modes.empty() || constant || slow_reader)
    add_new({"actuator", "show", {}, {}, {port{'?', "v", "int", 1}}, ""}, 0.5, 1);
  if (std::any_of(modes.begin(), modes.end(), [](const mode_shape& m) { return m.kind == 'b'; })) {
    add_new({"memory", "hold", {}, {}, {port{'?', "i", "int", 1}, port{'!', "o", "int", 1}}, ""}, 0.5, 1);
    add_new({"algorithm", "smooth", {}, {}, {in_x, out_y}, ""}, 0.5, std::max(0.5, p / 4.0));
  }
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const mode_shape& m = modes[i];
    const std::string n = std::to_string(i), per = std::to_string(m.period);
    const port x{'?', "x", "int", m.width};
    // The first branch reads the Delay, or its input twice where it can.
    definition lo{"algorithm", "lo" + n, {}, {}, {x}, ""}, hi{"algorithm", "hi" + n, {}, {}, {x, out_y}, ""};
    if (m.prev || m.width == 1 || m.inner) lo.ports.push_back(port{'?', "prev", "int", 1});
    lo.ports.push_back(out_y);
    const double top = m.period == p ? std::max(0.5, p / 3.0) : std::max(1.0, slow / 3.0);
    add_new(lo, m.period == p ? 0.5 : 1, top);
    add_new(hi, m.period == p ? 0.5 : 1, top);
    definition choose{"algorithm", "choose" + n, {}, {}, {port{'?', "mode", "int", 1}, x}, ""};
    if (m.prev) choose.ports.push_back(port{'?', "prev", "int", 1});
    choose.ports.push_back(out_y);
    choose.body = "conditions: mode = 0;\nreferences:\n lo" + n + " ga " + per + ";\n" +
                  (m.inner ? " mem gd " + per + ";\n" : "") + "dependences:\n strong_precedence_data x -> ga.x;\n" +
                  " strong_precedence_data " + (m.prev ? "prev" : m.inner ? "gd.o" : "x") + " -> ga.prev;\n" +
                  (m.inner ? " strong_precedence_data ga.y -> gd.i;\n" : "") + " strong_precedence_data ga.y -> y;\n";
    if (!m.prev && m.width != 1 && !m.inner) {
      const std::string twice = " strong_precedence_data x -> ga.prev;\n";
      choose.body.erase(choose.body.find(twice), twice.size());
    }
    choose.body += "conditions: mode = 1;\nreferences:\n hi" + n + " gb " + per +
                   ";\ndependences:\n strong_precedence_data x -> gb.x;\n strong_precedence_data gb.y -> y;\n";
    add_def(choose);
  }
  if (constant) {
    add_new({"constant", "gain", {}, {}, {port{'!', "k", "int", 1}}, ""}, 0.5, 1);
    add_new({"algorithm", "scale", {}, {}, {in_x, port{'?', "k", "int", 1}, out_y}, ""}, 1, std::max(1.0, p / 2.0));
  }

  // References, with their periods, and dependences.
  std::vector<std::pair<std::string, std::string>> refs;  // definition, name
  std::map<std::string, int> period;
  std::vector<std::string> deps;
  const auto ref = [&](const std::string& def, const std::string& name, int per) {
    refs.emplace_back(def, name);
    period[name] = per;
  };
  const auto dep = [&](const std::string& from, const std::string& to) {
    deps.push_back("strong_precedence_data " + from + " -> " + to);
  };
  ref("sense", "s", p);
  ref("step", "f", p);
  ref("mem", "m", p);
  ref("out", "b", p);
  dep("s.v", "f.x");
  dep("f.y", "m.i");
  if (fed_back) dep("m.o", "f.prev");
  if (filter) {
    ref("filt", "g", p);
    dep("m.o", "g.x");
    dep("g.y", "b.v");
  } else {
    dep("m.o", "b.v");
  }
  if (slow_part) {
    ref("gather", "a", slow);
    ref("slowmem", "n", slow);
    ref("filt", "h", p);
    dep("f.y", "a.x");
    dep("a.y", "n.i");
    dep("n.o", "h.x");
    if (slow_fed_back) {
      dep("h.y", "f.slow");
    } else {
      ref("out", "c", p);
      dep("h.y", "c.v");
    }
  }
  const std::size_t first_added = refs.size();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const mode_shape& m = modes[i];
    const std::string n = std::to_string(i), pick = "p" + n;
    ref("modesw", "k" + n, m.mode_period);
    ref("choose" + n, pick, m.period);
    dep("k" + n + ".mode", pick + ".mode");
    if (m.averaged) {
      ref("avg", "v" + n, slow);
      dep(m.source, "v" + n + ".w");
      dep("v" + n + ".y", pick + ".x");
    } else {
      dep(m.source, pick + ".x");
    }
    if (m.kind == 'b') {
      ref("hold", "d" + n, slow);
      ref("smooth", "h" + n, p);
      ref("show", "o" + n, p);
      dep(pick + ".y", "d" + n + ".i");
      dep("d" + n + ".o", pick + ".prev");
      dep("d" + n + ".o", "h" + n + ".x");
      dep("h" + n + ".y", "o" + n + ".v");
    } else {
      ref("show", "o" + n, m.period);
      dep(pick + ".y", "o" + n + ".v");
      if (m.prev) dep("m.o", pick + ".prev");
    }
  }
  // The Constant at the fast period, faster than its reader, a third of the
  // time (from numbers of their own).
  rng apart(seed * 0x2127599BF4325C37ULL + 61);
  const bool constant_fast = constant && apart.chance(33);
  if (constant) {
    ref("gain", "kc", constant_fast ? p : slow);
    ref("scale", "z", slow);
    ref("show", "oz", slow);
    if (constant_reads_gathering) {
      dep("a.y", "z.x");
    } else {
      ref("avg", "u", slow);
      dep("s.v", "u.w");
      dep("u.y", "z.x");
    }
    dep("kc.k", "z.k");
    dep("z.y", "oz.v");
  }
  if (slow_reader) {
    ref("avg", "w", slow);
    ref("show", "ow", slow);
    dep("m.o", "w.w");
    dep("w.y", "ow.v");
  }
  // A user precedence between the loop's actuator b and an operation of the
  // slow period, three times in ten where there is one (from numbers of
  // their own): from b to an actuator of the slow period, which waits for
  // every copy of b in its period (an implode gathers their precedences), or
  // from a mode sensor of the slow period to b, whose copies all wait for
  // it. Neither end reaches the other through the loop. (An operation
  // gathering values of the loop could not precede b's first copy: it waits
  // for values of the last period.)
  std::string across;
  {
    rng q(seed * 0x9FB21C651E98DF25ULL + 67);
    std::vector<std::string> slow_sensors, slow_ends;
    for (const auto& [def, name] : refs) {
      if (period[name] == p) continue;
      if (def == "modesw") slow_sensors.push_back(name);
      if (def == "show" || def == "out") slow_ends.push_back(name);
    }
    const bool after = !slow_ends.empty() && (slow_sensors.empty() || q.chance(50));
    if (q.chance(30) && (after || !slow_sensors.empty())) {
      across = after ? "b -> " + q.pick(slow_ends) : q.pick(slow_sensors) + " -> b";
      deps.push_back("precedence " + across);
    }
  }

  // Architecture: one or two operator definitions, their durations.
  const int n_types = r.between(1, 2);
  const std::vector<std::string> type_names{"cpu", "dsp"};
  const std::string medium_def = app.medium == medium_kind::ram     ? "shm"
                                 : app.medium == medium_kind::sampp ? "link"
                                                                    : "bus";
  std::vector<std::string> plain_defs;
  std::set<std::string> inputs_outputs;
  for (const definition& d : defs)
    if (d.body.empty()) {
      plain_defs.push_back(d.name);
      if (d.kind == "sensor" || d.kind == "actuator") inputs_outputs.insert(d.name);
    }
  // One processor runs everything: no operator definition lacks anything.
  const std::vector<std::set<std::string>> lacks = widened && !alone
                                                       ? unable_to_run(unable, n_types, plain_defs, inputs_outputs)
                                                       : std::vector<std::set<std::string>>(n_types);
  const auto runs = [&](std::size_t o, const std::string& def) {
    const definition* d = nullptr;
    for (const definition& x : defs)
      if (x.name == def) d = &x;
    const std::set<std::string>& no = lacks[o % static_cast<std::size_t>(n_types)];
    if (d->body.empty()) return no.count(def) == 0;
    const std::string n = def.substr(std::string("choose").size());
    return no.count("lo" + n) == 0 && no.count("hi" + n) == 0 &&
           (!modes[static_cast<std::size_t>(std::stoi(n))].inner || no.count("mem") == 0);
  };
  const std::string conds = modes.empty()              ? ""
                            : shapes.chance(50) ? " CondI = 0;\n CondO = 0;\n"
                                                : " CondI = 0.5;\n CondO = 0.5;\n";
  std::string arch;
  for (int t = 0; t < n_types; ++t) {
    arch += "def operator " + type_names[static_cast<std::size_t>(t)] + " :\ngate " + medium_def + " g0;\n";
    if (app.medium == medium_kind::sampp) arch += "gate " + medium_def + " g1;\n";
    // One processor alone, which runs everything, runs them faster.
    const double most = alone ? 0.5 : 1;
    std::string table = duration_of("sense", 0.5, most) +
                        duration_of("step", alone ? p / 6.0 : p / 2.0, alone ? p / 4.0 : p - 1) +
                        duration_of("mem", 0.5, most) + duration_of("out", 0.5, most);
    if (filter || slow_part) table += duration_of("filt", 0.5, alone ? 0.5 : std::max(0.5, p / 4.0));
    if (slow_part) table += duration_of("gather", 1, p / 2.0) + duration_of("slowmem", 0.5, 1);
    // The additions take a share of the time that leaves fewer operators
    // room for the loop: a half on two, a third on one.
    const double share = n_oprs == 1 ? 1 / 3.0 : n_oprs == 2 ? 0.5 : 1;
    for (const added_duration& a : added) {
      const double lo = std::max(0.5, a.lo * share);
      table += duration_from(shapes, a.def, lo, std::max(lo, a.hi * share));
    }
    arch += durations_without(table, lacks[static_cast<std::size_t>(t)]);
    arch += " Explode = 0;\n Implode = 0;\n Implode_int = 0;\n" +
            std::string(across.empty() ? "" : " Implode_prec_synchro = 0;\n") + conds + "\n";
  }
  arch += "def media " + medium_def + " :\n";
  arch += app.medium == medium_kind::ram ? "ram;\n" : app.medium == medium_kind::sampp ? "sampp;\n" : "sammp;\n";
  const std::string transfers =
      " int = " + halves(0.5, 1) + ";\n prec_synchro = " + (r.chance(50) ? "0" : "0.5") + ";\n\n";
  const bool only_carried = widened && typed.chance(50);
  arch += only_carried ? durations_of(transfers, {"int"}) : transfers;
  arch += "def architecture board :\noperators:\n";
  std::vector<std::string> oprs;
  for (int o = 0; o < n_oprs; ++o) {
    oprs.push_back("P" + std::to_string(o));
    arch += " " + type_names[static_cast<std::size_t>(o % n_types)] + " " + oprs.back() + ";\n";
  }
  arch += " main operator P0;\nmedias:\n";
  std::string connections = "connections:\n";
  if (app.medium == medium_kind::sampp) {
    for (int o = 0; o + 1 < n_oprs; ++o) {
      const std::string l = "L" + std::to_string(o);
      arch += " link " + l + " no_broadcast;\n";
      connections += " " + oprs[static_cast<std::size_t>(o)] + ".g" + (o == 0 ? "0" : "1") + " " + l + ";\n";
      connections += " " + oprs[static_cast<std::size_t>(o + 1)] + ".g0 " + l + ";\n";
    }
    // One processor alone keeps a link of its own.
    if (n_oprs == 1) {
      arch += " link L0 no_broadcast;\n";
      connections += " P0.g0 L0;\n";
    }
  } else {
    arch += " " + medium_def + " M" +
            (app.medium == medium_kind::sammp_broadcast ? " broadcast"
             : app.medium == medium_kind::ram           ? ""
                                                        : " no_broadcast") +
            ";\n";
    for (const std::string& o : oprs) connections += " " + o + ".g0 M;\n";
  }
  arch += connections + "\n";

  std::string t = "corvane_version : \"7.0.8\"\napplication description : \"Control loop " + std::to_string(seed) +
                  "\"\n\n";
  for (const definition& d : defs) t += definition_text(d);
  t += "def algorithm " + app.name + " :\nconditions: true;\nreferences:\n";
  for (const auto& [def, name] : refs) t += " " + def + " " + name + " " + std::to_string(period[name]) + ";\n";
  t += "dependences:\n";
  for (const std::string& d : deps) t += " " + d + ";\n";
  t += "\n" + arch + "main algorithm " + app.name + ";\nmain architecture board;\n\n";
  if (!pre_assigned) {
    // The step on the first operator, the Delays on the last one, apart
    // from the operations that read them (their values cross a medium);
    // the others, some of them, on an operator chosen at random that they
    // keep busy for less than the whole period (the durations of the first
    // operator definition serve). Each on an operator that runs it: the
    // first or the last of those.
    std::vector<std::vector<std::string>> members(oprs.size());
    std::vector<double> load(oprs.size(), 0.0);
    const auto first_that_runs = [&](const std::string& def) {
      std::size_t o = 0;
      while (!runs(o, def)) ++o;
      return o;
    };
    const auto last_that_runs = [&](const std::string& def) {
      std::size_t o = oprs.size() - 1;
      while (!runs(o, def)) --o;
      return o;
    };
    // The operations of the additions draw from their own numbers.
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const auto& [def, name] = refs[i];
      rng& q = i < first_added ? r : shapes;
      const double share = duration[def] / period[name];
      std::size_t o = n_oprs > 1 ? static_cast<std::size_t>(q.between(0, n_oprs - 2)) : 0;
      if (name == "m" || name == "n" || def == "hold") o = last_that_runs(def);
      else if (name == "f") o = first_that_runs(def);
      else if (q.chance(25) || load[o] + share > 0.9 || !runs(o, def)) continue;
      load[o] += share;
      members[o].push_back(name);
    }
    t += groups_text(app.name, oprs, members);
  }
  app.cvn = t;
  app.operations = static_cast<int>(refs.size());

  std::string c = "corvane_version : \"7.0.8\"\n\n";
  for (const definition& d : defs) {
    if (!d.body.empty()) continue;
    std::string code;
    for (const port& q : d.ports)
      code += (code.empty() ? "" : " ") + q.name + "=@" + (q.dir == '?' ? "IN" : q.dir == '!' ? "OUT" : "INOUT") +
              "(" + q.name + ")";
    c += "macro " + d.name + "\n    processor Default\n        phase init :\n\"\"\n        phase loop :\n\"" + code +
         "\"\n        phase end :\n\"\"\n\n";
  }
  app.cvc = c;
  std::string additions;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const mode_shape& m = modes[i];
    additions += std::string(", mode ") + std::to_string(i) + " (period " + std::to_string(m.mode_period) +
                 ") choosing " +
                 (m.kind == 'a'   ? "a slow alternative over " + m.source
                  : m.kind == 'b' ? "the step of a slow loop over " + m.source
                                  : "a fast alternative over " + m.source) +
                 (m.averaged ? " averaged" : "") + (m.kind == 'c' && m.prev ? " and m.o" : "");
  }
  if (constant)
    additions += constant_fast ? ", a Constant of the fast period read by a slow step" : ", a Constant read by a slow step";
  for (const mode_shape& m : modes)
    if (m.inner) additions += ", a Delay inside the first alternative of mode " + std::to_string(&m - modes.data());
  if (!across.empty()) additions += ", a precedence " + across + " across periods";
  if (slow_reader) additions += ", the Delay read by a slow average";
  if (only_carried) additions += ", the medium times int only";
  if (unable_count(lacks) != 0)
    additions += ", " + std::to_string(unable_count(lacks)) + " definition(s) some operator cannot run";
  app.summary = "seed " + std::to_string(seed) + " (control loop): period " + std::to_string(p) +
                (slow_part ? ", slow period " + std::to_string(slow) : std::string()) + ", " +
                std::to_string(n_oprs) + (n_oprs == 1 ? " operator, " : " operators, ") +
                string_of_medium(app.medium) + (fed_back ? ", Delay fed back" : ", Delay read onwards") +
                (filter ? ", filter" : "") +
                (slow_part ? (slow_fed_back ? ", slow Delay fed back" : ", slow Delay") : "") +
                (pre_assigned ? ", pre-assigned" : ", placed by groups") + additions;
  return app;
}

}  // namespace Random_app
