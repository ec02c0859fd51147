# chainwell.transient and chainwell.absorb: distributions over time and absorption against
# closed forms, their figures, and bad requests as ValueError; nothing is written beside
# the model.
import math

import pytest

import chainwell
from conftest import generated, write_model

TWO = "module two[2];\n#define lambda 1\n#define mu 2\n[0]->lambda [1];\n[1]->mu [0];\n"

# Gambler's ruin on 0..5: up at 0.75, down at 1.25, both ends absorbing.
RUIN = """module ruin[6];
#define lambda 0.75
#define mu 1.25
for (i; 1; 4) {
    [i]->lambda [i+1];
    [i]->mu [i-1];
}
"""
UP, DOWN, TOP = 0.75, 1.25, 5


def ruin_probability(i):
    r = DOWN / UP
    return (r ** i - r ** TOP) / (1 - r ** TOP)


def mean_time_to_absorption(i):
    p, q = UP / (UP + DOWN), DOWN / (UP + DOWN)
    r = q / p
    steps = i / (q - p) - TOP / (q - p) * (1 - r ** i) / (1 - r ** TOP)
    return steps / (UP + DOWN)


def test_transient_follows_the_closed_form_in_the_order_of_the_times(workdir):
    model = write_model(workdir, "two.mdl", TWO)
    times = [2.0, 0.0, 0.5, 0.1]
    result = chainwell.transient(str(model), 'load "two" as m\nselect p[1] as P from m', start=[0], times=times)
    assert result.columns == ["t", "P"]
    assert [row[0] for row in result.rows] == times
    for t, p in result.rows:
        assert p == pytest.approx(1 / 3 * (1 - math.exp(-3 * t)), abs=1e-9)
    assert result.figures["bound"] == 1e-10
    assert result.figures["rate"] >= 2  # at least the largest exit rate
    assert result.figures["products"] + result.figures["dense_products"] > 0
    assert generated(workdir) == []


def test_transient_reads_absorption_and_absorb_the_times_before_it(workdir):
    model = write_model(workdir, "ruin.mdl", RUIN)
    late = chainwell.transient(str(model), 'load "ruin" as r\nselect p[0] as ruined, p[5] as won from r',
                               start=3, times=[1000])
    _, ruined, won = late.rows[0]
    assert ruined == pytest.approx(ruin_probability(3), abs=1e-8)
    assert won == pytest.approx(1 - ruin_probability(3), abs=1e-8)

    times = chainwell.absorb(str(model), 'load "ruin" as r\nselect sum(p[i]) as T from r for i := 1 to 4 group 1',
                             start=[3])
    assert times.columns == ["T"]
    assert times.rows[0][0] == pytest.approx(mean_time_to_absorption(3), rel=1e-9)
    assert times.figures["mean_time"] == pytest.approx(mean_time_to_absorption(3), rel=1e-9)
    assert times.figures["closed_classes"] == 2
    assert times.figures["transient_rows"] == 4
    assert generated(workdir) == []


@pytest.mark.parametrize("start, times", [([7], [1.0]), ([0, 0], [1.0]), ([0], [-1.0]), ([0], [])])
def test_bad_requests_are_value_errors(workdir, start, times):
    model = write_model(workdir, "two.mdl", TWO)
    with pytest.raises(ValueError):
        chainwell.transient(str(model), 'load "two" as m\nselect p[1] from m', start=start, times=times)


def test_a_failing_query_is_a_query_error(workdir):
    model = write_model(workdir, "two.mdl", TWO)
    with pytest.raises(chainwell.QueryError):
        chainwell.transient(str(model), 'load "two" as m\nselect p[k] from m', start=0, times=[1])


def test_solve_from_a_start_state_gives_the_long_run_of_an_absorbing_chain(workdir):
    model = write_model(workdir, "ruin.mdl", RUIN)
    with pytest.raises(chainwell.SolveError) as refused:
        chainwell.solve(str(model))
    assert refused.value.code == 12
    solved = chainwell.solve(str(model), start=[3])
    assert solved.rows == 6
    by_state = {int(c[0]): p for c, p in zip(solved.coordinates, solved.probabilities)}
    assert by_state[0] == pytest.approx(ruin_probability(3), abs=1e-12)
    assert by_state[5] == pytest.approx(1 - ruin_probability(3), abs=1e-12)
    assert all(by_state[i] == 0 for i in range(1, 5))
    # A query reads the same from the files beside the model.
    ruined = chainwell.query('load "ruin" as r\nselect p[0] from r')
    assert ruined.rows[0][0] == pytest.approx(ruin_probability(3), abs=1e-12)
    with pytest.raises(ValueError):
        chainwell.solve(str(model), start=[9])
