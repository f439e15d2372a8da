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
#include <mutex>
#include <optional>

#include "base/random.h"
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

// Evidence of a dict {variable: value}; -1 for the others.
std::vector<int> evidenceOf(const py::dict& pairs, size_t n) {
    std::vector<int> evidence(n, -1);
    for (auto item : pairs) {
        const long v = py::cast<long>(item.first);
        const long x = py::cast<long>(item.second);
        if (v < 0 || static_cast<size_t>(v) >= n)
            raise(Status::bad("evidence: variable " + std::to_string(v) + " is outside 0.." +
                              std::to_string(n - 1)));
        if (x < 0 || x > std::numeric_limits<int>::max())
            raise(Status::bad("evidence of variable " + std::to_string(v) + ": value " +
                              std::to_string(x) + " is below 0"));
        evidence[v] = static_cast<int>(x);
    }
    return evidence;
}

ModelData buildModel(const std::vector<int>& domains, const py::list& factors,
                     const py::dict& evidence) {
    ModelData model;
    model.domains = domains;
    std::vector<std::vector<long long>> shapes;
    for (size_t i = 0; i < factors.size(); ++i) {
        const auto pair = py::cast<py::tuple>(factors[i]);
        ModelData::Table t;
        t.scope = py::cast<std::vector<int>>(pair[0]);
        const auto table =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(pair[1]);
        if (!table)
            raise(
                Status::bad("factor " + std::to_string(i) + ": table is not an array of numbers"));
        shapes.emplace_back(table.shape(), table.shape() + table.ndim());
        t.values.assign(table.data(), table.data() + table.size());
        model.tables.push_back(std::move(t));
    }
    model.evidence = evidenceOf(evidence, domains.size());
    const Status s = checkModel(model, &shapes);
    if (!s.ok()) raise(s);
    return model;
}

ModelData withEvidence(const ModelData& model, const py::dict& evidence) {
    ModelData copy = model;
    copy.evidence = evidenceOf(evidence, model.domains.size());
    const Status s = checkModel(copy, nullptr);
    if (!s.ok()) raise(s);
    return copy;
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

// Raised by Ctrl-C during a solve, or by a callback that failed; the clock of
// the run reads it.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onInterrupt(int) { gStop.store(true); }

// The solver libraries keep process-wide state (random generators, the
// best-first key counter): one solve at a time.
std::mutex gSolveMutex;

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
// exception it raises is kept and stops the solve.
class CallbackListener : public SearchListener {
  public:
    explicit CallbackListener(py::object callback) : callback_(std::move(callback)) {}
    void incumbent(double seconds, long, double log10Value) override {
        if (callback_.is_none() || error_) return;
        py::gil_scoped_acquire gil;
        try {
            callback_(log10Value, seconds);
        } catch (py::error_already_set& e) {
            error_.emplace(std::move(e));
            gStop.store(true);
        }
    }
    std::optional<py::error_already_set>& error() { return error_; }

  private:
    py::object callback_;
    std::optional<py::error_already_set> error_;
};

bool inMainThread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

py::dict answerDict(const SolveAnswer& a) {
    py::dict d;
    const char* outcome = "solved";
    if (a.outcome == Outcome::Solved && !a.optimal && a.found)
        outcome = a.assignment.empty() ? "upper bound" : "lower bound";
    if (a.outcome == Outcome::OutOfTime) outcome = "time limit";
    if (a.outcome == Outcome::OutOfMemory) outcome = "memory limit";
    if (a.outcome == Outcome::NoSolution) outcome = "no solution";
    d["outcome"] = outcome;
    d["found"] = a.found;
    d["optimal"] = a.optimal;
    d["log10"] = a.log10;
    d["inside_double"] = a.insideDouble;
    if (a.assignment.empty()) {
        d["assignment"] = py::none();
    } else {
        py::array_t<long> values(static_cast<py::ssize_t>(a.assignment.size()));
        std::copy(a.assignment.begin(), a.assignment.end(), values.mutable_data());
        d["assignment"] = values;
    }
    d["nodes"] = a.nodes;
    d["seconds"] = a.seconds;
    d["ibound"] = a.iBound;
    return d;
}

struct SolveArguments {
    int algorithm = 3;
    int iBound = 17;
    int cacheBound = 20;
    int tree = 1;
    int scheme = 1;
    bool determinism = true;
    bool prune = true;
    bool dee = false;
    bool iBoundForTime = true;
    int tighten = 1;
    int consistency = 2;
    int rounds = kDefaultTighteningRounds;
    double memoryMb = 1000;
    double searchMemoryMb = 0;
    double timeLimit = 0;
    int localBound = 0;
    int globalBound = 0;
    bool verbose = false;
};

Params paramsOf(const SolveArguments& a) {
    Params p;
    p.algorithm = a.algorithm;
    p.iBounds = {a.iBound};
    p.cacheBounds = {a.cacheBound};
    p.orderingHeuristic = static_cast<TreeMethod>(a.tree);
    p.cachingSchemes = {static_cast<CachingScheme>(a.scheme)};
    p.determinism = a.determinism;
    p.prune = a.prune;
    p.deadEnds = a.dee;
    p.iBoundForTime = a.iBoundForTime;
    p.tightening = static_cast<Tightening>(a.tighten);
    p.tighteningRounds = a.rounds;
    p.consistency = static_cast<ConsistencyLevel>(a.consistency);
    p.heuristicBudget = a.memoryMb;
    p.memoryBudget = a.searchMemoryMb;
    p.timeLimit = static_cast<int>(a.timeLimit);
    p.localBound = static_cast<BoundSource>(a.localBound);
    p.globalBound = static_cast<GlobalBound>(a.globalBound);
    p.verbose = a.verbose;
    return p;
}

py::dict solve(const ModelData& model, const SolveArguments& arguments, py::object onIncumbent) {
    const Params params = paramsOf(arguments);
    CallbackListener listener(std::move(onIncumbent));
    // What the program would print goes to Python's standard output with
    // verbose; the number format the statistics switch to is put back after.
    std::optional<py::scoped_ostream_redirect> redirect;
    std::ostream silent(nullptr);
    std::ios format(nullptr);
    format.copyfmt(std::cout);
    if (arguments.verbose) redirect.emplace(std::cout, py::module_::import("sys").attr("stdout"));
    std::ostream& out = arguments.verbose ? std::cout : silent;
    const bool mainThread = inMainThread();
    SolveAnswer answer;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(gSolveMutex);
        gStop.store(false);
        InterruptGuard interrupt(mainThread);
        RandomGuard random;
        StoppableClock clock(gStop);
        answer = solveModel(model, params, arguments.timeLimit, clock, listener, out);
        interrupted = gStop.load() && !listener.error();
        out.flush();
    }
    std::cout.copyfmt(format);
    redirect.reset();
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
        .def("with_evidence", &withEvidence)
        .def("write_uai",
             [](const ModelData& d, const std::string& path, const std::string& evidencePath) {
                 const Status s = writeUai(d, path, evidencePath);
                 if (!s.ok()) raise(s);
             });

    m.def("build", &buildModel);
    m.def("read", &readFile);

    py::class_<SolveArguments>(m, "SolveArguments")
        .def(py::init<>())
        .def_readwrite("algorithm", &SolveArguments::algorithm)
        .def_readwrite("ibound", &SolveArguments::iBound)
        .def_readwrite("cache_bound", &SolveArguments::cacheBound)
        .def_readwrite("tree", &SolveArguments::tree)
        .def_readwrite("scheme", &SolveArguments::scheme)
        .def_readwrite("determinism", &SolveArguments::determinism)
        .def_readwrite("prune", &SolveArguments::prune)
        .def_readwrite("dee", &SolveArguments::dee)
        .def_readwrite("ibtime", &SolveArguments::iBoundForTime)
        .def_readwrite("tighten", &SolveArguments::tighten)
        .def_readwrite("consistency", &SolveArguments::consistency)
        .def_readwrite("rounds", &SolveArguments::rounds)
        .def_readwrite("memory_mb", &SolveArguments::memoryMb)
        .def_readwrite("search_memory_mb", &SolveArguments::searchMemoryMb)
        .def_readwrite("time_limit", &SolveArguments::timeLimit)
        .def_readwrite("local_bound", &SolveArguments::localBound)
        .def_readwrite("global_bound", &SolveArguments::globalBound)
        .def_readwrite("verbose", &SolveArguments::verbose);
    m.def("solve", &solve);
}
