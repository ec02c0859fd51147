# chainwell.query and chainwell.sweep: their tables against closed forms, the conversions
# to NumPy and pandas, where loads look, and the failures as exceptions.
import numpy as np
import pytest

import chainwell
from conftest import MEAN_QUEUE, QUEUE, generated, queue_probabilities


def mean_queue(lam):
    return sum(n * p for n, p in enumerate(queue_probabilities(lam)))


def test_query_of_a_solved_model(queue_model):
    chainwell.solve(str(queue_model))
    result = chainwell.query('load "queue" as q\nselect i, p[i] as P, val[i] as V from q for i := 0 to 3')
    assert result.columns == ["col1", "P", "V"]
    assert [row[0] for row in result.rows] == [0, 1, 2, 3]
    assert all(isinstance(row[0], int) and isinstance(row[1], float) for row in result.rows)
    array = result.to_numpy()
    assert array.shape == (4, 3) and array.dtype == np.float64
    np.testing.assert_allclose(array[:, 1], queue_probabilities(1.0), rtol=1e-12)
    np.testing.assert_array_equal(array[:, 2], [0, 1, 2, 3])
    assert len(result) == 4


def test_to_pandas_keeps_the_columns(queue_model):
    pandas = pytest.importorskip("pandas")
    chainwell.solve(str(queue_model))
    frame = chainwell.query(MEAN_QUEUE).to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["L"]
    assert frame["L"][0] == pytest.approx(mean_queue(1.0), rel=1e-12)


def test_loads_look_in_the_directory_given(queue_model, tmp_path_factory, monkeypatch):
    chainwell.solve(str(queue_model))
    monkeypatch.chdir(tmp_path_factory.mktemp("elsewhere"))
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query(MEAN_QUEUE)
    assert caught.value.searched == []  # no folder given: the working directory alone
    result = chainwell.query(MEAN_QUEUE, directory=str(queue_model.parent))
    assert result.rows[0][0] == pytest.approx(mean_queue(1.0), rel=1e-12)


def test_query_errors_carry_the_place(queue_model):
    chainwell.solve(str(queue_model))
    text = 'load "queue" as q\nselect sum(i*p[i] as L from q for i := 0 to 3 group 1'
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query(text)
    error = caught.value
    assert error.kind and error.message
    assert 0 <= error.first <= error.last < len(text)
    assert error.message in str(error)


@pytest.mark.parametrize("text, kind, line, column, token", [
    ("select 1 from dual\n where 1 & 2", "ParserException", 2, 10, "&"),
    ("select i from dual\nfor i = 0 to 2", "ECTAParserException", 2, 7, "="),
    ("select 1 as from dual", "ECTAParserException", 1, 13, "from"),
    ("select x from dual", "SymbolTableException", None, None, None),
])
def test_query_errors_carry_their_class_and_token(text, kind, line, column, token):
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query(text)
    error = caught.value
    assert (error.kind, error.line, error.column) == (kind, line, column)
    assert (text[error.first:error.last + 1] if token else (error.first, error.last)) == (token or (-1, -1))


def test_a_load_of_a_model_that_is_nowhere(workdir):
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query('load "nosuch" as m\nselect 1 from m', directory=str(workdir))
    assert caught.value.searched[0] == str(workdir / "nosuch.map")
    assert "nosuch.map" in str(caught.value)


def test_sweep_table_against_the_closed_form(queue_model):
    seen = []
    result = chainwell.sweep(str(queue_model), MEAN_QUEUE, vary={"lambda": (0.5, 2.5, 0.5)},
                             progress=lambda *report: seen.append(report))
    assert result.columns == ["lambda", "L"]
    table = result.to_numpy()
    np.testing.assert_allclose(table[:, 0], [0.5, 1.0, 1.5, 2.0, 2.5])
    np.testing.assert_allclose(table[:, 1], [mean_queue(lam) for lam in table[:, 0]], rtol=1e-12)
    assert seen and seen[-1][0] == "sweep" and seen[-1][1] == 1.0
    # The points are solved elsewhere: nothing is written beside the model.
    assert generated(queue_model.parent) == []


def test_sweep_of_two_names_the_first_slowest(queue_model):
    result = chainwell.sweep(str(queue_model), MEAN_QUEUE, vary={"lambda": (1, 2, 1), "mu": (2, 4, 2)})
    assert result.columns == ["lambda", "mu", "L"]
    assert [row[:2] for row in result.rows] == [(1, 2), (1, 4), (2, 2), (2, 4)]
    # lambda/mu alone tells the mean: (1, 2) and (2, 4) agree.
    assert result.rows[0][2] == pytest.approx(result.rows[3][2], rel=1e-12)


def test_sweep_with_a_fixed_define(queue_model):
    result = chainwell.sweep(str(queue_model), MEAN_QUEUE, vary={"lambda": (2, 2, 1)}, defines={"mu": 4})
    assert result.rows[0][1] == pytest.approx(mean_queue(1.0), rel=1e-12)


@pytest.mark.parametrize("vary, defines", [
    ({"lambda": (1, 0, 1)}, None),  # the step leads away from TO
    ({"lambda": (0, 1, 0)}, None),
    ({"nosuch": (1, 2, 1)}, None),
    ({"lambda": (1, 2)}, None),
    ({"lambda": (1, 2, 1)}, {"nosuch": 3}),
])
def test_sweep_requests_that_cannot_run(queue_model, vary, defines):
    with pytest.raises(ValueError):
        chainwell.sweep(str(queue_model), MEAN_QUEUE, vary=vary, defines=defines)


def test_a_failed_point_is_named(workdir):
    # At n = 3 the transition leads out of the state space (error 3).
    model = workdir / "edge.mdl"
    model.write_text("module edge[3];\n#define n 1\n[0]->1 [n];\n[n]->1 [0];\n")
    with pytest.raises(chainwell.ModelError) as caught:
        chainwell.sweep(str(model), 'load "edge" as m\nselect p[0] from m', vary={"n": (1, 3, 1)})
    assert caught.value.point == "n=3"
    assert str(caught.value).startswith("At n=3: ")
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.sweep(str(model), 'load "edge" as m\nselect p[0,0] from m', vary={"n": (1, 2, 1)})
    assert caught.value.point == "n=1"


def test_sweep_of_a_model_that_cannot_be_read(workdir):
    with pytest.raises(chainwell.ModelError) as caught:
        chainwell.sweep(str(workdir / "missing.mdl"), MEAN_QUEUE, vary={"lambda": (1, 2, 1)})
    assert caught.value.code == 2


def test_query_constants_and_the_place_of_a_failure_in_lines(workdir):
    result = chainwell.query("select n * 2 as twice, x / 2 as half from dual", defines={"n": 3, "x": 1.5})
    assert list(result.rows[0]) == [6, 0.75]
    with pytest.raises(ValueError):
        chainwell.query("define n := 2;\nselect n from dual", defines={"n": 3})
    text = "select 1 as a,\n  from dual"
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query(text)
    assert (caught.value.line, caught.value.column) == (2, 3)
    assert text[caught.value.first:caught.value.last + 1] == "from"
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.query("select x from dual")
    assert (caught.value.line, caught.value.column) == (None, None)


def test_a_sweep_whose_query_cannot_be_read_solves_nothing(queue_model):
    started = []
    with pytest.raises(chainwell.QueryError) as caught:
        chainwell.sweep(str(queue_model), 'load "queue" as q\nselct p[0] from q', vary={"lambda": (1, 5, 1)},
                        progress=lambda *args: started.append(args))
    assert "selct" in str(caught.value)
    assert caught.value.point is None
    assert all(not args[2] for args in started)


# A solved copy of the model, with other rates, in the working directory: the runs that
# compute the model answer from their own computation.
def test_runs_that_compute_the_model_do_not_read_a_stale_copy(workdir):
    stale = QUEUE.replace("#define mu 2", "#define mu 7")
    (workdir / "queue.mdl").write_text(stale)
    chainwell.solve(str(workdir / "queue.mdl"))
    (workdir / "models").mkdir()
    model = workdir / "models" / "queue.mdl"
    model.write_text(QUEUE)
    swept = chainwell.sweep(str(model), MEAN_QUEUE, vary={"lambda": (1, 1, 1)})
    assert swept.rows[0][1] == pytest.approx(mean_queue(1.0), rel=1e-5)
    late = chainwell.transient(str(model), MEAN_QUEUE, start=0, times=[1000])
    assert late.rows[0][1] == pytest.approx(mean_queue(1.0), rel=1e-9)
