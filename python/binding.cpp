// The native part of the Python package: conversions between numpy arrays
// and models, and a solve that releases the GIL, stops on Ctrl-C and passes
// better solutions to a Python callback. tolvane/__init__.py is the API.
#include <pybind11/iostream.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>

#include "base/random.h"
#include "base/version.h"
#include "driver/keys.h"
#include "session.h"

namespace py = pybind11;

namespace {

// ------------------------------------------------------------ errors

[[noreturn]] void raise(const Status& s) {
    switch (s.kind) {
        case Status::kNotFound:
            PyErr_SetString(PyExc_FileNotFoundError, s.message.c_str());
            break;
        case Status::kCannotWrite:
            PyErr_SetString(PyExc_OSError, s.message.c_str());
            break;
        default:
            PyErr_SetString(PyExc_ValueError, s.message.c_str());
            break;
    }
    throw py::error_already_set();
}

// ------------------------------------------------------------ models

py::dict evidenceDict(const ModelData& model) {
    py::dict evidence;
    for (size_t v = 0; v < model.evidence.size(); ++v)
        if (model.evidence[v] >= 0) evidence[py::int_(v)] = model.evidence[v];
    return evidence;
}

py::list factorList(const ModelData& model) {
    py::list factors;
    for (const ModelData::Table& t : model.tables) {
        std::vector<py::ssize_t> shape;
        for (int v : t.scope) shape.push_back(model.domains[v]);
        py::array_t<double> table(shape);
        std::copy(t.values.begin(), t.values.end(), table.mutable_data());
        factors.append(py::make_tuple(py::tuple(py::cast(t.scope)), table));
    }
    return factors;
}

// A Python integer within int, or none; its sign tells which way it is out.
std::optional<int> intOf(py::handle number, int& sign) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
    sign = overflow != 0 ? overflow : (x < 0 ? -1 : 1);
    if (overflow != 0 || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(x);
}

std::string numberText(py::handle number) { return py::str(number).cast<std::string>(); }

// Evidence of a dict {variable: value} (Python integers); -1 for the others.
// Numbers past int are refused in the words checkModel uses for the others.
std::vector<int> evidenceOf(const py::dict& pairs, const std::vector<int>& domains) {
    const size_t n = domains.size();
    std::vector<int> evidence(n, -1);
    for (auto item : pairs) {
        int sign = 0;
        const std::optional<int> v = intOf(item.first, sign);
        if (!v || *v < 0 || static_cast<size_t>(*v) >= n)
            raise(Status::bad("evidence: variable " + numberText(item.first) + " is outside 0.." +
                              std::to_string(n - 1)));
        const std::string what = "evidence of variable " + std::to_string(*v) + ": value ";
        const std::optional<int> x = intOf(item.second, sign);
        if (sign < 0) raise(Status::bad(what + numberText(item.second) + " is below 0"));
        if (!x)
            raise(Status::bad(what + numberText(item.second) + " is outside 0.." +
                              std::to_string(domains[*v] - 1)));
        evidence[*v] = *x;
    }
    return evidence;
}

// The domain sizes (Python integers). One past int is taken as the largest
// int: every limit of a model refuses it as the readers refuse the same
// network (a table over it has too many entries, a variable in no table
// too many values).
std::vector<int> domainsOf(const py::list& sizes) {
    std::vector<int> domains;
    for (size_t v = 0; v < sizes.size(); ++v) {
        int sign = 0;
        const std::optional<int> d = intOf(sizes[v], sign);
        if (d) {
            domains.push_back(*d);
        } else if (sign > 0) {
            domains.push_back(std::numeric_limits<int>::max());
        } else {
            raise(Status::bad("domain size " + numberText(sizes[v]) + " of variable " +
                              std::to_string(v) + " is below 1"));
        }
    }
    return domains;
}

ModelData buildModel(const py::list& domains, const py::list& factors, const py::dict& evidence) {
    ModelData model;
    model.domains = domainsOf(domains);
    std::vector<std::vector<long long>> shapes;
    for (size_t i = 0; i < factors.size(); ++i) {
        const auto pair = py::cast<py::tuple>(factors[i]);
        ModelData::Table t;
        for (py::handle v : py::cast<py::tuple>(pair[0])) {
            int sign = 0;
            const std::optional<int> x = intOf(v, sign);
            if (!x)
                raise(Status::bad("factor " + std::to_string(i) + ": scope variable " +
                                  numberText(v) + " is outside 0.." +
                                  std::to_string(model.domains.size() - 1)));
            t.scope.push_back(*x);
        }
        // A cast to double would drop the imaginary parts with no more than
        // numpy's warning.
        const py::array given = py::array::ensure(pair[1]);
        if (given && given.dtype().kind() == 'c')
            raise(Status::bad("factor " + std::to_string(i) +
                              ": table of complex numbers; its entries must be real"));
        const auto table =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(pair[1]);
        if (!table)
            raise(
                Status::bad("factor " + std::to_string(i) + ": table is not an array of numbers"));
        shapes.emplace_back(table.shape(), table.shape() + table.ndim());
        t.values.assign(table.data(), table.data() + table.size());
        model.tables.push_back(std::move(t));
    }
    model.evidence = evidenceOf(evidence, model.domains);
    const Status s = checkModel(model, &shapes);
    if (!s.ok()) raise(s);
    return model;
}

ModelData withEvidence(const ModelData& model, const py::dict& evidence) {
    ModelData copy = model;
    copy.evidence = evidenceOf(evidence, model.domains);
    const Status s = checkModel(copy, nullptr);
    if (!s.ok()) raise(s);
    return copy;
}

ModelData withNames(const ModelData& model, std::vector<std::string> variables,
                    std::vector<std::vector<std::string>> states) {
    ModelData copy = model;
    const Status s = setNames(copy, std::move(variables), std::move(states));
    if (!s.ok()) raise(s);
    return copy;
}

// One value of each variable's list: empty lists stand for "no names".
std::vector<std::vector<std::string>> statesOf(const ModelData& model) {
    std::vector<std::vector<std::string>> states(model.domains.size());
    for (size_t v = 0; v < states.size() && v < model.names.states.size(); ++v)
        states[v] = model.names.states[v];
    return states;
}

ModelData readFile(const std::string& path, const std::optional<std::string>& evidencePath,
                   int format) {
    ModelData model;
    const Status s = readModel(path, evidencePath ? &*evidencePath : nullptr,
                               static_cast<ModelFormat>(format), model);
    if (!s.ok()) raise(s);
    return model;
}

// ------------------------------------------------------------ solves

// Raised by Ctrl-C during a solve of the main thread, whose clock reads it.
std::atomic<bool> gInterrupt{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onInterrupt(int) { gInterrupt.store(true); }

// A flag another thread raises to stop a solve as a time-out stops it.
struct CancelFlag {
    std::atomic<bool> raised{false};
};

// Ctrl-C raises the stop flag while it lives, in the main thread only (where
// Python takes its signals), unless SIGINT is ignored.
class InterruptGuard {
  public:
    explicit InterruptGuard(bool mainThread) {
        if (!mainThread || sigaction(SIGINT, nullptr, &previous_) != 0) return;
        if (previous_.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        installed_ = sigaction(SIGINT, &action, nullptr) == 0;
    }
    ~InterruptGuard() {
        if (installed_) sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// Every solve starts from the generators' start state, as a program run
// does, and leaves them as it found them.
class RandomGuard {
  public:
    RandomGuard() : saved_(saveRandomState()) { restoreRandomState(RandomState{}); }
    ~RandomGuard() { restoreRandomState(saved_); }
    RandomGuard(const RandomGuard&) = delete;
    RandomGuard& operator=(const RandomGuard&) = delete;

  private:
    RandomState saved_;
};

// Passes better solutions to the Python callback (GIL taken); the first
// exception it raises is kept and stops the solve (raises stop).
class CallbackListener : public SearchListener {
  public:
    CallbackListener(py::object callback, std::atomic<bool>& stop)
        : callback_(std::move(callback)), stop_(stop) {}
    void incumbent(double seconds, long, double log10Value, double) override {
        if (callback_.is_none() || error_) return;
        py::gil_scoped_acquire gil;
        try {
            callback_(log10Value, seconds);
        } catch (py::error_already_set& e) {
            error_.emplace(std::move(e));
            stop_.store(true);
        }
    }
    std::optional<py::error_already_set>& error() { return error_; }

  private:
    py::object callback_;
    std::atomic<bool>& stop_;
    std::optional<py::error_already_set> error_;
};

bool inMainThread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

py::dict answerDict(const SolveAnswer& a) {
    const SolveRecord& s = a.solve;
    py::dict d;
    d["outcome"] = a.outcomeText;
    d["found"] = s.found;
    d["optimal"] = s.optimal;
    d["log10"] = s.log10;
    d["inside_double"] = a.insideDouble;
    if (s.assignment.empty()) {
        d["assignment"] = py::none();
    } else {
        py::array_t<long> values(static_cast<py::ssize_t>(s.assignment.size()));
        std::copy(s.assignment.begin(), s.assignment.end(), values.mutable_data());
        d["assignment"] = values;
    }
    d["nodes"] = s.nodes;
    d["seconds"] = s.seconds;
    d["ibound"] = s.iBound;
    d["bound"] = s.bound != kNoBound ? py::object(py::float_(s.bound)) : py::object(py::none());
    d["warnings"] = a.warnings;
    return d;
}

// The settings of one solve as the module sets them: the parameters the
// program would read, which start as examples/best.params (the key table's
// best column), and the seconds of the limit as given.
struct SolveArguments {
    Params params = bestParams();
    double timeLimit = 0;
    bool verbose = false;
};

// The keyword argument of a key, as the key table names it.
const char* keyword(const char* key) { return keyRowNamed(key)->python; }

using Arguments = py::class_<SolveArguments>;

// A keyword argument that is a field of the parameters as it is.
template <class T>
void plain(Arguments& c, const char* key, T Params::*field) {
    c.def_property(
        keyword(key), [field](const SolveArguments& a) { return a.params.*field; },
        [field](SolveArguments& a, T value) { a.params.*field = value; });
}

// A keyword argument whose words the module turns into the codes of the
// setting's type.
template <class T>
void coded(Arguments& c, const char* key, T Params::*field) {
    c.def_property(
        keyword(key),
        [field](const SolveArguments& a) { return static_cast<int>(a.params.*field); },
        [field](SolveArguments& a, int value) { a.params.*field = static_cast<T>(value); });
}

// A keyword argument that sets a list key to one item.
template <class T, class Item>
void single(Arguments& c, const char* key, std::vector<Item> Params::*field, T fallback) {
    c.def_property(
        keyword(key),
        [field, fallback](const SolveArguments& a) {
            const std::vector<Item>& list = a.params.*field;
            return list.empty() ? fallback : static_cast<T>(list.front());
        },
        [field](SolveArguments& a, T value) { a.params.*field = {static_cast<Item>(value)}; });
}

py::dict solve(const ModelData& model, const SolveArguments& arguments, py::object onIncumbent,
               const CancelFlag* cancel) {
    Params params = arguments.params;
    params.verbose = arguments.verbose;
    // Shown in the header only; the solve takes the seconds as they are.
    params.timeLimit = static_cast<int>(std::min(arguments.timeLimit, 1e9));
    std::atomic<bool> failed{false};
    CallbackListener listener(std::move(onIncumbent), failed);
    // What the program would print goes to Python's standard output with
    // verbose, through a stream of this solve's own (its number format
    // included); the buffer takes the GIL when it writes.
    std::optional<py::detail::pythonbuf> buffer;
    if (arguments.verbose) buffer.emplace(py::module_::import("sys").attr("stdout"));
    std::ostream out(buffer ? &*buffer : nullptr);
    const bool mainThread = inMainThread();
    SolveAnswer answer;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        // Only the main thread hears Ctrl-C; one that came before this
        // solve began is Python's to handle (below).
        if (mainThread) gInterrupt.store(false);
        InterruptGuard interrupt(mainThread);
        if (mainThread) {
            // A Ctrl-C that came after the call began but before the guard
            // went up is only marked pending for Python: taken now, or the
            // solve would never hear it.
            py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
        RandomGuard random;
        StoppableClock clock(&failed, cancel != nullptr ? &cancel->raised : nullptr,
                             mainThread ? &gInterrupt : nullptr);
        answer = solveData(model, params, arguments.timeLimit, clock, listener, out);
        interrupted = mainThread && gInterrupt.load() && !listener.error();
        out.flush();
    }
    buffer.reset();
    if (listener.error()) {
        listener.error()->restore();
        throw py::error_already_set();
    }
    if (interrupted) {
        // As if the signal arrived now: Python's own handler decides (the
        // default raises KeyboardInterrupt).
        PyErr_SetInterrupt();
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    if (!answer.status.ok()) raise(answer.status);
    return answerDict(answer);
}

}  // namespace

PYBIND11_MODULE(_tolvane, m) {
    m.doc() = "Native part of tolvane; use the tolvane package.";

    py::class_<ModelData>(m, "ModelData")
        .def_property_readonly("domains", [](const ModelData& d) { return d.domains; })
        .def_property_readonly("factors", &factorList)
        .def_property_readonly("evidence", &evidenceDict)
        .def_property_readonly("variable_names",
                               [](const ModelData& d) {
                                   std::vector<std::string> names = d.names.variables;
                                   names.resize(d.domains.size());
                                   return names;
                               })
        .def_property_readonly("state_names", &statesOf)
        .def("with_evidence", &withEvidence)
        .def("with_names", &withNames)
        .def("write_uai",
             [](const ModelData& d, const std::string& path, const std::string& evidencePath) {
                 const Status s = writeUai(d, path, evidencePath);
                 if (!s.ok()) raise(s);
             });

    m.def("build", &buildModel);
    m.def("read", &readFile);

    // The keyword arguments' names are the key table's, their defaults its
    // best column.
    Arguments arguments(m, "SolveArguments");
    arguments.def(py::init<>())
        .def_readwrite(keyword("l"), &SolveArguments::timeLimit)
        .def_readwrite("verbose", &SolveArguments::verbose);
    plain(arguments, "a", &Params::algorithm);
    single(arguments, "ib", &Params::iBounds, 0);
    single(arguments, "cb", &Params::cacheBounds, 0);
    single(arguments, "cs", &Params::cachingSchemes, static_cast<int>(CachingScheme::Classic));
    coded(arguments, "h", &Params::orderingHeuristic);
    plain(arguments, "ft", &Params::orderingFile);
    plain(arguments, "orderings", &Params::orderingTries);
    plain(arguments, "determinism", &Params::determinism);
    plain(arguments, "prune", &Params::prune);
    plain(arguments, "dee", &Params::deadEnds);
    plain(arguments, "ibtime", &Params::iBoundForTime);
    plain(arguments, "gls", &Params::localSearch);
    coded(arguments, "tighten", &Params::tightening);
    coded(arguments, "consistency", &Params::consistency);
    plain(arguments, "rounds", &Params::tighteningRounds);
    plain(arguments, "mbmemory", &Params::heuristicBudget);
    plain(arguments, "memory", &Params::memoryBudget);
    coded(arguments, "ubl", &Params::localBound);
    coded(arguments, "ubg", &Params::globalBound);
    // The keyword arguments that set keys, {keyword: key}.
    py::dict keywords;
    for (const KeyRow& row : keyRows())
        if (row.python != nullptr) keywords[row.python] = row.name;
    m.attr("KEYWORDS") = keywords;
    py::class_<CancelFlag>(m, "CancelFlag")
        .def(py::init<>())
        .def("raise_", [](CancelFlag& f) { f.raised.store(true); })
        .def("clear", [](CancelFlag& f) { f.raised.store(false); })
        .def_property_readonly("raised", [](const CancelFlag& f) { return f.raised.load(); });
    m.def("solve", &solve, py::arg("model"), py::arg("arguments"), py::arg("on_incumbent"),
          py::arg("cancel") = nullptr);
    m.attr("version") = programVersion();
}
