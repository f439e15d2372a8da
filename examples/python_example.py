"""The MPE of a network from Python, cell by cell (# %% marks a cell).

Run from the top of the checkout after building:

    PYTHONPATH=build/python /usr/bin/python3 examples/python_example.py
"""

# %% The chest-clinic network with a positive X-ray and dyspnoea observed.
import pathlib

import numpy as np

import tolvane

here = pathlib.Path(__file__).resolve().parent
asia = tolvane.read(here / "asia.net", evidence=here / "asia.evid")
names = ["asia", "smoke", "tub", "lung", "bronc", "either", "xray", "dysp"]
r = tolvane.solve(asia)
print("asia: log10 %.5f (value %.6f), optimal %s" % (r.log10, r.value, r.optimal))
print("  " + ", ".join("%s=%s" % (n, "no" if x else "yes") for n, x in zip(names, r.assignment)))

# %% Its value is the product of the table entries the assignment selects.
product = 1.0
for scope, table in asia.factors:
    product *= table[tuple(r.assignment[list(scope)])]
print("re-scored: %.6f" % product)

# %% A model built from arrays: a chain of ten three-valued variables with
# random pairwise tables (entries above 1 are fine: any non-negative product).
rng = np.random.default_rng(0)
n = 10
factors = [((i, i + 1), rng.random((3, 3)) * 4) for i in range(n - 1)]
chain = tolvane.Model(domains=[3] * n, factors=factors, evidence={0: 2})
r = tolvane.solve(chain)
print("chain: log10 %.5f, assignment %s" % (r.log10, r.assignment))

# %% Other algorithms, by name; a bound on either side of the optimum.
for algorithm in ("aobb-dynamic", "or", "aobf"):
    r = tolvane.solve(chain, algorithm)
    print("%-13s log10 %.5f, %d nodes" % (algorithm, r.log10, r.nodes))
print("mini-bucket upper bound (i-bound 1): %.5f" % tolvane.upper_bound(chain, ibound=1))

# %% A time limit (CPU seconds) and a callback at every better solution.
seen = []
r = tolvane.solve(chain, "aobb", ibound=1, time_limit=5,
                  on_incumbent=lambda log10, seconds: seen.append(log10))
print("%d better solutions found on the way to %.5f" % (len(seen), r.log10))
