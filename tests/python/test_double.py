# double=True in solve, sweep, transient and absorb: the model's numbers read and its rates
# kept in double precision, against closed forms whose rates (0.9, 1.1) are no 32-bit
# floats, so that the single-precision default is off in the 7th or 8th digit and the
# double-precision answer is not; the generated files keep their texts.
import math

import numpy as np
import pytest

import chainwell
from conftest import write_model

# M/M/1/K: arrivals 0.9, services 1, room for K-1 customers.
K = 40
QUEUE = f"""module mm1k[{K}];
#define lambda 0.9
#define mu 1
for (i; 0; {K - 2}) {{
    [i]->lambda [i+1];
    [i+1]->mu [i];
}}
"""
MEAN = f'load "mm1k" as q\nselect sum(i*p[i]) as L from q for i := 0 to {K - 1} group 1\n'


def queue_mean(rho):
    weights = [rho ** n for n in range(K)]
    return sum(n * w for n, w in enumerate(weights)) / sum(weights)


EXACT = queue_mean(0.9)


def relative_error(value, exact):
    return abs(value - exact) / abs(exact)


@pytest.mark.parametrize("double, within, beyond", [(False, 1e-5, 1e-8), (True, 1e-12, 0)])
def test_solve_against_the_closed_form(workdir, double, within, beyond):
    model = write_model(workdir, "mm1k.mdl", QUEUE)
    result = chainwell.solve(str(model), double=double)
    mean = float(np.dot(np.arange(K), result.probabilities))
    assert beyond <= relative_error(mean, EXACT) < within


def test_generated_files_keep_their_texts(workdir):
    model = write_model(workdir, "mm1k.mdl", QUEUE)
    chainwell.solve(str(model))
    single = {ext: (workdir / f"mm1k.{ext}").read_text() for ext in ("map", "mtx", "val", "err")}
    chainwell.solve(str(model), double=True)
    assert {ext: (workdir / f"mm1k.{ext}").read_text() for ext in single} == single
    assert single["mtx"].startswith("module mm1k[40];\n1 2,0.900000\n2 1,1.000000 3,0.900000\n")


def test_sweep_transient_and_absorb_take_double(workdir):
    model = write_model(workdir, "mm1k.mdl", QUEUE)
    swept = chainwell.sweep(str(model), MEAN, {"mu": (1, 1, 1)}, double=True)
    assert relative_error(swept.rows[0][1], EXACT) < 1e-12

    # The two-state chain from state 0: p1(t) = a/(a+b) (1 - e^{-(a+b)t}).
    two = write_model(workdir, "two.mdl", "module two[2];\n[0]->0.9 [1];\n[1]->1.1 [0];\n")
    t = 0.7
    exact = 0.9 / 2.0 * (1 - math.exp(-2.0 * t))
    for double, within in ((False, 1e-6), (True, 1e-11)):
        result = chainwell.transient(str(two), 'load "two" as m\nselect p[1] from m', start=0, times=[t],
                                     bound=1e-13, double=double)
        assert relative_error(result.rows[0][1], exact) < within
        assert (relative_error(result.rows[0][1], exact) > 1e-9) != double

    # Gambler's ruin on 0..4 from 2, up at 0.9, down at 1.1: the mean time to either end.
    ruin = write_model(workdir, "ruin.mdl", "module ruin[5];\nfor (i; 1; 3) { [i]->0.9 [i+1]; [i]->1.1 [i-1]; }\n")
    p, q = 0.9 / 2.0, 1.1 / 2.0
    r = q / p
    steps = 2 / (q - p) - 4 / (q - p) * (1 - r ** 2) / (1 - r ** 4)
    exact = steps / 2.0
    for double in (False, True):
        result = chainwell.absorb(str(ruin), 'load "ruin" as m\nselect p[2] from m', start=2, double=double)
        assert (relative_error(result.figures["mean_time"], exact) < 1e-12) == double
