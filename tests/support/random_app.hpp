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
// placed on different operators (see `variety`).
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

}  // namespace detail

// What a seed may add to the application it gives. `plain` gives the
// applications of the first version of this generator, seed for seed;
// `full` those of the second, seed for seed; `wide` adds conditions of
// three or four values to `full`; `spread` adds to `wide`, where a bus
// without broadcast joins three or four operators, placement groups that
// put the branches of each conditioned alternative whose reference no group
// holds on operators of their own, one after the other, so that transfers
// under exclusive conditions from several senders meet on the bus; every
// other application is that of `wide`, seed for seed. `delays` is another
// family (see generate_delays).
enum class variety { plain, full, wide, delays, spread };

application generate_delays(std::uint64_t seed);

inline application generate(std::uint64_t seed, variety v = variety::wide) {
  if (v == variety::delays) return generate_delays(seed);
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
  const int n_conds = data && r.chance(40) ? r.between(1, 2) : 0;
  std::map<std::string, int> branches;  // of each selector definition
  const std::string period_mark = "@period@";
  for (int k = 0; k < n_conds; ++k) {
    port x{'?', "x", "", 1};
    random_port_type(x);
    port y{'!', "y", x.type, x.size};
    std::string body;
    const int n_branches =
        (v == variety::wide || v == variety::spread) && more_values.chance(35) ? more_values.between(3, 4) : 2;
    branches[nm("sel", k)] = n_branches;
    for (int b = 0; b < n_branches; ++b) {
      rng& q = b < 2 ? r : more_values;
      definition branch{"algorithm", "br" + std::to_string(k) + "_" + std::to_string(b), {}, {}, {}, ""};
      if (b >= 2) more_defs.insert(branch.name);
      branch.ports = {port{'?', "x", x.type, x.size}, port{'!', "y", x.type, x.size}};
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
              period_mark + ";\ndependences:\n strong_precedence_data x -> " + ref + ".x;\n strong_precedence_data " +
              ref + ".y -> y;\n";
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
    if (defs[i].name.rfind("br", 0) != 0) candidates.push_back(i);

  // An output feeds any number of inputs, or one input-output port alone
  // (which changes the value in place): the application model refuses a
  // source that feeds an input-output port and anything else.
  std::map<std::string, bool> exclusive;  // ref.port -> feeds an input-output port
  // Delays that feed one another with no operation between them (a Delay
  // fed by its own value included) are refused by the check: the Delay
  // feeding each Delay, to keep clear of such loops.
  std::map<std::string, bool> memory_refs;
  std::map<std::string, std::string> memory_source;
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
  const std::string medium_def = app.medium == medium_kind::ram     ? "shm"
                                 : app.medium == medium_kind::sampp ? "link"
                                                                    : "bus";
  std::string arch;
  for (int t = 0; t < n_types; ++t) {
    arch += "def operator " + type_names[static_cast<std::size_t>(t)] + " :\ngate " + medium_def + " g0;\n";
    if (app.medium == medium_kind::sampp) arch += "gate " + medium_def + " g1;\n";
    for (const definition& d : defs)
      if (d.body.empty()) {
        rng& q = more_defs.count(d.name) ? more_values : r;
        arch += " " + d.name + " = " + std::to_string(q.between(1, 5)) + (q.chance(30) ? ".5" : "") + ";\n";
      }
    arch += " CondI = 0.5;\n CondO = 0.5;\n Explode = 0;\n Implode = 0;\n\n";
  }
  arch += "def media " + medium_def + " :\n";
  arch += app.medium == medium_kind::ram ? "ram;\n" : app.medium == medium_kind::sampp ? "sampp;\n" : "sammp;\n";
  arch += " int = 0." + std::to_string(r.between(1, 5)) + ";\n float = 0." + std::to_string(r.between(1, 5)) +
          ";\n prec_synchro = " + (r.chance(50) ? "0" : "0.1") + ";\n\n";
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
  // periods are left out.
  std::map<std::string, int> period;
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
    std::vector<std::string> kept;
    for (const std::string& d : deps) {
      if (d.rfind("precedence ", 0) == 0) {
        const std::size_t arrow = d.find(" -> ");
        if (period[d.substr(11, arrow - 11)] != period[d.substr(arrow + 4)]) continue;
      }
      kept.push_back(d);
    }
    deps = kept;
  }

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
  for (const reference& x : refs)
    if (r.chance(40)) members[static_cast<std::size_t>(r.between(0, n_oprs - 1))].push_back(x.name);
  // A pre-assigned multi-period application has no groups of its own.
  if (multi_period && pre_assigned) members.assign(oprs.size(), {});
  // The branches spread, from numbers of their own: each alternative from
  // an operator drawn, its branch b on the b-th operator from there.
  const bool spread = v == variety::spread && app.medium == medium_kind::sammp_no_broadcast && n_oprs >= 3 &&
                      !(multi_period && pre_assigned) && n_conds > 0;
  if (spread) {
    rng spreading(seed * 0xC2B2AE3D27D4EB4FULL + 17);
    std::set<std::string> grouped;
    for (const std::vector<std::string>& m : members) grouped.insert(m.begin(), m.end());
    for (const reference& x : refs) {
      if (defs[x.def].body.empty() || grouped.count(x.name)) continue;
      const int o = spreading.between(0, n_oprs - 1);
      for (int b = 0; b < branches[defs[x.def].name]; ++b)
        members[static_cast<std::size_t>((o + b) % n_oprs)].push_back(x.name + "\\" + nm("b", b));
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
    rng& q = more_defs.count(d.name) ? more_values : r;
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
                (underscores ? ", underscores" : "") + (spread ? ", branches spread" : "");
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
inline application generate_delays(std::uint64_t seed) {
  using namespace detail;
  rng r(seed * 0xA24BAED4963EE407ULL + 29);
  application app;
  app.name = "loop" + std::to_string(seed);
  app.mode = dependence_mode::data_only;
  app.medium = static_cast<medium_kind>(r.between(0, 3));
  const int n_oprs = r.between(2, 4);
  const int p = r.between(3, 8), ratio = r.between(2, 4), slow = p * ratio;
  const bool fed_back = r.chance(50);
  const bool filter = r.chance(40);
  const bool slow_part = r.chance(50);
  const bool slow_fed_back = slow_part && r.chance(40);
  const bool pre_assigned = r.chance(50);
  // Durations in halves, between lo and hi.
  const auto halves = [&](double lo, double hi) {
    const int a = static_cast<int>(lo * 2), b = std::max(a, static_cast<int>(hi * 2));
    const int h = r.between(a, b);
    return std::to_string(h / 2) + (h % 2 ? ".5" : "");
  };
  std::map<std::string, double> duration;  // of the first operator definition
  const auto duration_of = [&](const std::string& def, double lo, double hi) {
    const std::string d = halves(lo, hi);
    if (!duration.count(def)) duration[def] = std::stod(d);
    return " " + def + " = " + d + ";\n";
  };

  std::vector<definition> defs;
  const auto add_def = [&](definition d) {
    signature s;
    s.buffers = static_cast<int>(d.ports.size());
    s.delay = d.kind == "memory";
    app.calls[d.name] = s;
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

  // Architecture: one or two operator definitions, their durations.
  const int n_types = r.between(1, 2);
  const std::vector<std::string> type_names{"cpu", "dsp"};
  const std::string medium_def = app.medium == medium_kind::ram     ? "shm"
                                 : app.medium == medium_kind::sampp ? "link"
                                                                    : "bus";
  std::string arch;
  for (int t = 0; t < n_types; ++t) {
    arch += "def operator " + type_names[static_cast<std::size_t>(t)] + " :\ngate " + medium_def + " g0;\n";
    if (app.medium == medium_kind::sampp) arch += "gate " + medium_def + " g1;\n";
    arch += duration_of("sense", 0.5, 1) + duration_of("step", p / 2.0, p - 1) + duration_of("mem", 0.5, 1) +
            duration_of("out", 0.5, 1);
    if (filter || slow_part) arch += duration_of("filt", 0.5, std::max(0.5, p / 4.0));
    if (slow_part) arch += duration_of("gather", 1, p / 2.0) + duration_of("slowmem", 0.5, 1);
    arch += " Explode = 0;\n Implode = 0;\n Implode_int = 0;\n\n";
  }
  arch += "def media " + medium_def + " :\n";
  arch += app.medium == medium_kind::ram ? "ram;\n" : app.medium == medium_kind::sampp ? "sampp;\n" : "sammp;\n";
  arch += " int = " + halves(0.5, 1) + ";\n prec_synchro = " + (r.chance(50) ? "0" : "0.5") + ";\n\n";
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
    // operator definition serve).
    std::vector<std::vector<std::string>> members(oprs.size());
    std::vector<double> load(oprs.size(), 0.0);
    for (const auto& [def, name] : refs) {
      const double share = duration[def] / period[name];
      std::size_t o = static_cast<std::size_t>(r.between(0, n_oprs - 2));
      if (name == "m" || name == "n") o = static_cast<std::size_t>(n_oprs - 1);
      else if (name == "f") o = 0;
      else if (r.chance(25) || load[o] + share > 0.9) continue;
      load[o] += share;
      members[o].push_back(name);
    }
    t += groups_text(app.name, oprs, members);
  }
  app.cvn = t;
  app.operations = static_cast<int>(refs.size());

  std::string c = "corvane_version : \"7.0.8\"\n\n";
  for (const definition& d : defs) {
    std::string code;
    for (const port& q : d.ports)
      code += (code.empty() ? "" : " ") + q.name + "=@" + (q.dir == '?' ? "IN" : q.dir == '!' ? "OUT" : "INOUT") +
              "(" + q.name + ")";
    c += "macro " + d.name + "\n    processor Default\n        phase init :\n\"\"\n        phase loop :\n\"" + code +
         "\"\n        phase end :\n\"\"\n\n";
  }
  app.cvc = c;
  app.summary = "seed " + std::to_string(seed) + " (control loop): period " + std::to_string(p) +
                (slow_part ? ", slow period " + std::to_string(slow) : std::string()) + ", " +
                std::to_string(n_oprs) + " operators, " + string_of_medium(app.medium) +
                (fed_back ? ", Delay fed back" : ", Delay read onwards") + (filter ? ", filter" : "") +
                (slow_part ? (slow_fed_back ? ", slow Delay fed back" : ", slow Delay") : "") +
                (pre_assigned ? ", pre-assigned" : ", placed by groups");
  return app;
}

}  // namespace Random_app
