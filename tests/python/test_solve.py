# chainwell.solve: the arrays of a solved chain against closed forms and the generated
# files, the #define values, the progress reports, and each kind of failure as the
# exception that carries its diagnostics.
import numpy as np
import pytest

import chainwell
from conftest import QUEUE, generated, queue_probabilities, write_model


def test_queue_solved_at_full_precision(queue_model):
    result = chainwell.solve(str(queue_model))
    assert result.probabilities.dtype == np.float64
    np.testing.assert_allclose(result.probabilities, queue_probabilities(1.0), rtol=1e-12)
    np.testing.assert_array_equal(result.values, [0, 1, 2, 3])
    assert result.coordinates.shape == (4, 1)
    assert (result.states, result.rows, result.transitions) == (4, 4, 6)
    assert result.dimensions == (4,)
    assert result.method
    assert 0 <= result.backward_error < 1e-10
    assert result.warnings == []
    # The generated files are written beside the model, as the command-line tool does.
    assert generated(queue_model.parent) == ["queue.err", "queue.map", "queue.mtx", "queue.pbt", "queue.val"]


def test_rows_are_the_states_with_transitions_in_index_order(workdir):
    # [0,1] and [2,1] have no transitions: they are no rows; the first coordinate runs fastest.
    model = write_model(workdir, "grid.mdl", """module grid[3, 2];
[0,0]->1 [1,0];
[1,0]->1 [2,0];
[2,0]->1 [1,1];
[1,1]->3 [0,0];
[1,1] = 7;
[2,0] = -2;
""")
    result = chainwell.solve(str(model))
    assert result.coordinates.tolist() == [[0, 0], [1, 0], [2, 0], [1, 1]]
    assert result.values.tolist() == [0, 0, -2, 7]
    # A cycle: each probability is proportional to the time spent, 1/rate.
    times = np.array([1, 1, 1, 1 / 3])
    np.testing.assert_allclose(result.probabilities, times / times.sum(), rtol=1e-12)


def test_defines_take_the_place_of_the_model_constants(queue_model):
    result = chainwell.solve(str(queue_model), defines={"lambda": 3, "mu": "1.5"})
    np.testing.assert_allclose(result.probabilities, queue_probabilities(3.0, mu=1.5), rtol=1e-12)
    assert queue_model.read_text() == QUEUE


@pytest.mark.parametrize("defines, error", [
    ({"nosuch": 1}, ValueError),
    ({"lambda": "fast"}, ValueError),
    ({"lambda": [1]}, TypeError),
])
def test_defines_the_model_does_not_take(queue_model, defines, error):
    with pytest.raises(error):
        chainwell.solve(str(queue_model), defines=defines)
    assert generated(queue_model.parent) == []


def test_progress_reaches_the_callback_on_the_calling_thread(queue_model):
    import threading
    heard = []
    chainwell.solve(str(queue_model),
                    progress=lambda *report: heard.append((threading.current_thread(), report)))
    assert heard
    assert all(thread is threading.main_thread() for thread, _ in heard)
    assert all(len(report) == 3 and isinstance(report[0], str) for _, report in heard)
    assert all(report[1] is None or 0 <= report[1] <= 1 for _, report in heard)


def test_syntax_errors_come_with_their_places(workdir):
    model = write_model(workdir, "bad.mdl", "module bad[3];\n[0]->1 [1]\n[1]->1/0 [0];\n")
    with pytest.raises(chainwell.ModelError) as caught:
        chainwell.solve(str(model))
    error = caught.value
    assert error.code == 1
    assert error.errors, error
    first = error.errors[0]
    assert (first.line, first.column) >= (2, 1)
    assert first.english and first.message and first.count >= 1
    assert f"{model}:{first.line}:{first.column}: {first.message} ({first.english})" in str(error)
    assert isinstance(error, chainwell.Error)
    assert "bad.pbt" not in generated(workdir)


def test_a_model_that_cannot_be_read(workdir):
    with pytest.raises(chainwell.ModelError) as caught:
        chainwell.solve(str(workdir / "missing.mdl"))
    assert caught.value.code == 2
    assert "missing.mdl" in str(caught.value)


@pytest.mark.parametrize("text, code, absorbing, closed", [
    # A transition into a state without transitions of its own.
    ("module a[3];\n[0]->1 [1];\n[1]->1 [2];\n", 12, (2,), []),
    # Two closed classes: {0, 1} and {2, 3}.
    ("module c[4];\n[0]->1 [1];\n[1]->1 [0];\n[2]->1 [3];\n[3]->1 [2];\n", 18, None, [(0,), (2,)]),
])
def test_chains_that_cannot_be_solved(workdir, text, code, absorbing, closed):
    model = write_model(workdir, "chain.mdl", text)
    with pytest.raises(chainwell.SolveError) as caught:
        chainwell.solve(str(model))
    error = caught.value
    assert (error.code, error.absorbing_state, error.closed_class_states) == (code, absorbing, closed)
    assert error.texts
    assert "chain.pbt" not in generated(workdir)


def test_grouping_warnings_are_reported_with_the_result(workdir):
    model = write_model(workdir, "w.mdl", "module w[3];\n#define n 3\n[0]->n-1-1 [1];\n[1]->1 [0];\n")
    result = chainwell.solve(str(model))
    assert [(w.line, w.column) for w in result.warnings] == [(3, 6)]
    assert "n-(1-1)" in result.warnings[0].message


def test_help_says_what_the_docs_say():
    doc = chainwell.solve.__doc__
    for words in ("defines", "double", "progress", "probabilities", "coordinates", "ModelError", "SolveError",
                  "KeyboardInterrupt", "GIL"):
        assert words in doc
    for call in (chainwell.query, chainwell.sweep):
        assert "QueryError" in call.__doc__
