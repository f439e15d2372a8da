"""MPE (most probable explanation) of Bayesian and Markov networks.

The solvers are those of the ``tolvane`` program, called in-process::

    import numpy as np, tolvane

    m = tolvane.read("net.uai", evidence="net.uai.evid")
    m = tolvane.Model(domains=[2, 2, 3],
                      factors=[((0,), np.array([0.4, 0.6])),
                               ((0, 1, 2), np.random.rand(2, 2, 3))],
                      evidence={2: 1})
    r = tolvane.solve(m)
    r.log10, r.value, r.assignment, r.optimal

``solve`` runs with the settings of ``examples/best.params`` unless told
otherwise. Errors raise exceptions (``ValueError`` for bad input, with the
one-line message the program prints); nothing is printed unless
``verbose=True``.
"""

import dataclasses
import operator
import os
import warnings
from typing import Callable, Optional

import numpy as np

from . import _tolvane

__all__ = ["ALGORITHMS", "Cancel", "Model", "Result", "read", "solve", "upper_bound"]

# The program's version (``tolvane --version``).
__version__ = _tolvane.version

# Algorithm names and the program's codes (the parameter key ``a``).
ALGORITHMS = {
    "aobb": 3,  # depth-first AND/OR branch and bound, static mini-bucket heuristic
    "aobb-dynamic": 4,  # the same with the dynamic heuristic
    "or": 30,  # OR branch and bound (the pseudo tree becomes a chain), static heuristic
    "or-dynamic": 40,
    "aobb-propagation": 300,  # AND/OR branch and bound with unit propagation over the zeros
    "aobb-dynamic-propagation": 400,
    "or-propagation": 3000,
    "or-dynamic-propagation": 4000,
    "aobf": 9,  # best-first AND/OR search, static heuristic
    "aobf-dynamic": 10,
    "mbe": 1,  # mini-bucket elimination: an upper bound, no assignment
    "gls": 80,  # guided local search: a lower bound with its assignment
}

_TREES = {"minfill": 1, "hypergraph": 2, "default": 3, "superlink": 5, "file": 4, "none": 0}
_SCHEMES = {"classic": 1, "adaptive": 2}
_TIGHTEN = {"none": 0, "mm": 1, "jglp": 2}
_CONSISTENCY = {"none": 0, "nc": 1, "ac": 2, "dac": 3}
_LOCAL_BOUNDS = {"none": 0, "mb": 1, "gls": 3}
_GLOBAL_BOUNDS = {"none": 0, "gls": 1}
_FORMATS = {None: 0, "net": 1, "uai": 2, "text": 3}


class Model:
    """A network: the product of non-negative tables over discrete variables,
    with evidence.

    ``domains[i]`` is the number of values of variable ``i``; each factor is a
    pair ``(scope, table)`` where ``table`` has one axis per scope variable,
    of that variable's domain size. ``evidence`` maps variables to observed
    values. ``names`` optionally names the variables (one string each, ``""``
    or ``None`` for one without), ``states`` their values (one list per
    variable, of one name per value, or ``None``/``[]`` for a variable
    without); evidence may then name variables and values. A model is never
    changed: ``with_evidence`` gives a new one. Models pickle (and so
    ``copy.deepcopy`` and ``multiprocessing`` take them).
    """

    def __init__(self, domains, factors, evidence=None, names=None, states=None):
        domains = [operator.index(d) for d in domains]
        pairs = []
        for scope, table in factors:
            pairs.append((tuple(operator.index(v) for v in np.atleast_1d(scope)), table))
        data = _tolvane.build(domains, pairs, {})
        if names is not None or states is not None:
            data = data.with_names(
                [n or "" for n in names] if names is not None else [],
                [list(s or []) for s in states] if states is not None else [])
        self._data = data.with_evidence(_evidence_dict(evidence, data)) if evidence else data

    @classmethod
    def _wrap(cls, data):
        m = cls.__new__(cls)
        m._data = data
        return m

    def __reduce__(self):
        return (Model, (self.domains, self.factors, self.evidence, self.names, self.states))

    @property
    def names(self):
        """Name of every variable (``None`` for one without)."""
        return [n or None for n in self._data.variable_names]

    @property
    def states(self):
        """Names of every variable's values (``None`` for a variable without)."""
        return [list(s) if s else None for s in self._data.state_names]

    @property
    def domains(self):
        """Domain size of every variable."""
        return list(self._data.domains)

    @property
    def factors(self):
        """The tables as (scope, numpy array) pairs; copies."""
        return self._data.factors

    @property
    def evidence(self):
        """Observed values, {variable: value}."""
        return self._data.evidence

    def with_evidence(self, evidence):
        """The same tables with this evidence (replacing the model's own)."""
        return Model._wrap(self._data.with_evidence(_evidence_dict(evidence, self._data)))

    def write_uai(self, path, evidence_path=None):
        """Writes the model as a UAI ``MARKOV`` network with exact entries; a
        model with evidence also writes its UAI evidence file, by default
        ``path + ".evid"``."""
        path = os.fspath(path)
        if evidence_path is None:
            evidence_path = path + ".evid" if self.evidence else ""
        self._data.write_uai(path, os.fspath(evidence_path))

    def __repr__(self):
        return "Model(%d variables, %d factors, %d evidence)" % (
            len(self.domains), len(self._data.factors), len(self.evidence))


@dataclasses.dataclass(frozen=True)
class Result:
    """What a solve found.

    ``log10``: base-10 logarithm of the value (``-inf`` for 0), ``None`` when
    no solution was found; ``value``: the value itself, ``None`` also when it
    lies outside the range of a double; ``assignment``: one value per
    variable of the model, evidence included (``None`` without a solution or
    for ``mbe``); ``optimal``: the value is proved optimal; ``outcome``:
    ``"solved"``, ``"time limit"``, ``"memory limit"`` or ``"no solution"``
    (proved that no assignment has a non-zero value); ``nodes``: AND nodes
    of the search; ``seconds``: CPU seconds of heuristic and search;
    ``ibound``: the i-bound of the heuristic (``None`` without one);
    ``named``: the assignment as a dict {variable name: state name} (a
    variable without a name is keyed by its number, a value without a name
    is its number; ``None`` without an assignment); ``bound``: after a time
    or memory limit, log10 of the heuristic's bound on the optimum, when
    known (the gap is ``bound - log10``).
    """

    log10: Optional[float]
    value: Optional[float]
    assignment: Optional[np.ndarray]
    optimal: bool
    outcome: str
    nodes: int
    seconds: float
    ibound: Optional[int]
    named: Optional[dict] = None
    bound: Optional[float] = None


class Cancel:
    """A handle that stops a solve from another thread: pass it as
    ``solve(..., cancel=handle)`` and call ``handle.cancel()``; the solve
    ends within a second as at a time limit (``outcome == "time limit"``,
    the best solution found so far). A raised handle stops every solve it is
    passed to until ``reset()``."""

    def __init__(self):
        self._flag = _tolvane.CancelFlag()

    def cancel(self):
        self._flag.raise_()

    def reset(self):
        self._flag.clear()

    @property
    def cancelled(self):
        return self._flag.raised


def read(path, evidence=None, format=None):
    """Reads a network file: the network-with-evidence format, UAI (``BAYES``
    or ``MARKOV``), BIF, XMLBIF, Hugin net or the Bayesian-network text
    format, told apart by content as the program tells them, gzip-compressed
    or not; ``format`` (``"net"``, ``"uai"``, ``"text"``) overrides detection.
    ``evidence`` is a file in the layout that goes with the format (UAI for
    UAI, BIF, XMLBIF and Hugin), or a dict {variable: value}, which replaces
    any evidence of the file; variables and values may be given by the
    names the file holds (``{"Smoker": "yes"}``)."""
    if format not in _FORMATS:
        raise ValueError("format %r is not one of %s" % (format, ", ".join(
            repr(k) for k in _FORMATS)))
    path = os.fspath(path)
    if evidence is None or isinstance(evidence, dict):
        data = _tolvane.read(path, None, _FORMATS[format])
        if evidence is not None:
            data = data.with_evidence(_evidence_dict(evidence, data))
    else:
        data = _tolvane.read(path, os.fspath(evidence), _FORMATS[format])
    return Model._wrap(data)


# The defaults of solve: examples/best.params as the program's key table
# holds it, with the program's own value for every key the file leaves.
_BEST = _tolvane.SolveArguments()


def _word_of(table, code):
    return next(word for word, c in table.items() if c == code)


def solve(model: Model, algorithm=_word_of(ALGORITHMS, _BEST.algorithm), *,
          ibound: int = _BEST.ibound, cache_bound: int = _BEST.cache_bound,
          tree=_word_of(_TREES, _BEST.tree), tree_file: Optional[str] = None,
          orderings: int = _BEST.orderings, caching=_word_of(_SCHEMES, _BEST.caching),
          determinism: bool = _BEST.determinism, prune: bool = _BEST.prune,
          dee: bool = _BEST.dee, ibtime: bool = _BEST.ibtime,
          local_search: bool = _BEST.local_search, tighten=_word_of(_TIGHTEN, _BEST.tighten),
          consistency=_word_of(_CONSISTENCY, _BEST.consistency), rounds: int = _BEST.rounds,
          memory_mb: float = _BEST.memory_mb, search_memory_mb: float = _BEST.search_memory_mb,
          time_limit: float = _BEST.time_limit,
          local_bound=_word_of(_LOCAL_BOUNDS, _BEST.local_bound),
          global_bound=_word_of(_GLOBAL_BOUNDS, _BEST.global_bound),
          on_incumbent: Optional[Callable[[float, float], None]] = None,
          verbose: bool = False, cancel: Optional[Cancel] = None) -> Result:
    """Solves the model; the defaults are the settings of examples/best.params.

    algorithm: a name of ``ALGORITHMS`` or its program code.
    ibound: the largest i-bound of the mini-bucket heuristic; ``memory_mb``
        (MB for its tables, 0 = no budget) may lower it.
    cache_bound: context size up to which the depth-first search caches.
    tree: pseudo tree ``"minfill"``, ``"hypergraph"``, ``"default"`` (a chain),
        ``"superlink"``, or ``"file"`` with ``tree_file``, a pseudo-tree file
        as the program reads it (key ``ft``); caching: ``"classic"`` or
        ``"adaptive"``.
    orderings: min-fill orders tried; the narrowest is kept.
    determinism: propagate the zeros of the tables from the evidence first.
    prune: remove the values that another value of their variable dominates.
    dee: the same on the costs made soft arc consistent (dead-end elimination).
    ibtime: compile at small i-bounds first and raise the i-bound (up to
        ``ibound``) only while the search does not finish (depth-first,
        static heuristic).
    local_search: a guided local search beside the depth-first search, whose
        better solutions become its bound (``gls = yes``).
    tighten: ``"none"``, ``"mm"`` (moment matching) or ``"jglp"`` (with
        ``rounds`` rounds over the join graph).
    consistency: the soft arc consistency bound kept up beside the heuristic
        by the depth-first search: ``"none"``, ``"nc"``, ``"ac"``, ``"dac"``.
    search_memory_mb: budget for the depth-first caches or the best-first
        graph (0 = none).
    time_limit: CPU seconds (0 = none; for ``gls`` the length of its one try,
        in whole seconds, 1 when not given). Past it the result has
        ``optimal=False`` and the best solution found, if any.
    local_bound, global_bound: local-search bounds of the depth-first search
        (``"none"``, ``"mb"``, ``"gls"``; ``"none"``, ``"gls"``).
    on_incumbent: called as ``on_incumbent(log10, seconds)`` at every better
        solution of a depth-first search; an exception it raises stops the
        solve and comes out of ``solve``.
    verbose: print what the program prints for the solve.
    cancel: a ``Cancel`` handle another thread may use to stop the solve.

    Ctrl-C stops the search within a second and raises KeyboardInterrupt.
    """
    a = _tolvane.SolveArguments()
    a.algorithm = _algorithm_code(algorithm)
    a.ibound = _within("ibound", ibound, 0, _MAX_IBOUND)
    a.cache_bound = _within("cache_bound", cache_bound, 0, _INT_MAX)
    a.tree = _word("tree", tree, _TREES)
    a.tree_file = "" if tree_file is None else os.fspath(tree_file)
    a.orderings = _within("orderings", orderings, 1, _INT_MAX)
    a.caching = _word("caching", caching, _SCHEMES)
    a.determinism = bool(determinism)
    a.prune = bool(prune)
    a.dee = bool(dee)
    a.ibtime = bool(ibtime)
    a.local_search = bool(local_search)
    a.tighten = _word("tighten", tighten, _TIGHTEN)
    a.consistency = _word("consistency", consistency, _CONSISTENCY)
    a.rounds = _within("rounds", rounds, 0, _INT_MAX)
    a.memory_mb = _non_negative("memory_mb", memory_mb)
    a.search_memory_mb = _non_negative("search_memory_mb", search_memory_mb)
    a.time_limit = _non_negative("time_limit", time_limit)
    if a.algorithm == ALGORITHMS["gls"]:
        if a.time_limit != int(a.time_limit):
            raise ValueError("time_limit is %r; gls makes one try of whole seconds" % a.time_limit)
        if a.time_limit == 0:
            a.time_limit = 1
    a.local_bound = _word("local_bound", local_bound, _LOCAL_BOUNDS)
    a.global_bound = _word("global_bound", global_bound, _GLOBAL_BOUNDS)
    a.verbose = bool(verbose)
    if on_incumbent is not None and not callable(on_incumbent):
        raise TypeError("on_incumbent must be callable")
    if not isinstance(model, Model):
        raise TypeError("model must be a tolvane.Model (see tolvane.read)")
    if cancel is not None and not isinstance(cancel, Cancel):
        raise TypeError("cancel must be a tolvane.Cancel")
    d = _tolvane.solve(model._data, a, on_incumbent, cancel._flag if cancel is not None else None)
    for line in d["warnings"]:
        warnings.warn(line, stacklevel=2)
    found = d["found"]
    log10 = float(d["log10"]) if found or d["outcome"] == "no solution" else None
    value = None
    if log10 is not None and d["inside_double"]:
        value = 0.0 if log10 == float("-inf") else float(10.0 ** log10)
    return Result(log10=log10, value=value, assignment=d["assignment"], optimal=d["optimal"],
                  outcome=d["outcome"], nodes=d["nodes"], seconds=d["seconds"],
                  ibound=d["ibound"] or None, named=_named(model, d["assignment"]),
                  bound=d["bound"])


def _named(model, assignment):
    if assignment is None:
        return None
    names, states = model._data.variable_names, model._data.state_names
    return {(names[v] or v): (states[v][int(x)] if states[v] and states[v][int(x)] else int(x))
            for v, x in enumerate(assignment)}


def upper_bound(model: Model, ibound: int = 17, **settings) -> float:
    """log10 of the mini-bucket bound on the MPE value (algorithm ``mbe``)."""
    return solve(model, "mbe", ibound=ibound, **settings).log10


def _algorithm_code(algorithm):
    if isinstance(algorithm, str):
        if algorithm not in ALGORITHMS:
            raise ValueError("algorithm %r is not one of %s" % (algorithm, ", ".join(ALGORITHMS)))
        return ALGORITHMS[algorithm]
    code = operator.index(algorithm)
    if code not in ALGORITHMS.values():
        raise ValueError("algorithm code %d is not one of %s" % (
            code, ", ".join(str(c) for c in sorted(ALGORITHMS.values()))))
    return code


def _word(name, word, table):
    if word not in table:
        raise ValueError("%s %r is not one of %s" % (name, word, ", ".join(table)))
    return table[word]


# The parameter file's range of the i-bound, and the largest count the
# solvers hold.
_MAX_IBOUND = 64
_INT_MAX = 2**31 - 1


def _within(name, number, least, most):
    number = operator.index(number)
    if number < least or number > most:
        raise ValueError("%s is %d, it must be from %d to %d" % (name, number, least, most))
    return number


def _non_negative(name, number):
    number = float(number)
    if not number >= 0 or number == float("inf"):
        raise ValueError("%s is %r, it must be a finite number of 0 or more" % (name, number))
    return number


def _evidence_dict(evidence, data):
    """{variable: value} in numbers; a str names a variable or a value of it
    by the names of the model's data."""
    if evidence is None:
        return {}
    names = data.variable_names
    states = data.state_names
    pairs = {}
    for v, x in dict(evidence).items():
        if isinstance(v, str):
            if v not in names or not v:
                raise ValueError("evidence: no variable is named %r" % v)
            v = names.index(v)
        v = operator.index(v)
        if isinstance(x, str):
            own = states[v] if 0 <= v < len(states) else []
            if x not in own or not x:
                label = names[v] if 0 <= v < len(names) and names[v] else v
                raise ValueError("evidence of variable %s: it has no value named %r" % (label, x))
            x = own.index(x)
        pairs[v] = operator.index(x)
    return pairs
