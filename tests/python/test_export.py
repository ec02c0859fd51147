# chainwell-cli export: the generator Q in Matrix Market format as SciPy reads it, checked
# entry by entry on a small chain with repeated transitions and self-transitions, and on
# a chain of a few thousand rows (solved by a sparse method) against the solver's
# probabilities: p Q = 0 to the solver's componentwise check. The states CSV, -o, and the
# failures as the command reports them.
import numpy as np
import pytest

scipy_io = pytest.importorskip("scipy.io")

import chainwell
from conftest import generated, run_cli, write_model

# Rows: [0,0] 1, [1,0] 2, [0,1] 3; [1,1] has no transitions of its own and none lead to it.
SMALL = """module small[2, 2];
[0,0]->1.5 [1,0];
[0,0]->0.5 [1,0];
[0,0]->7 [0,0];
[0,0]->1 [0,1];
[1,0]->2 [0,0];
[0,1]->3 [0,0];
[0,1]->0.25 [1,0];
[0,1] = 5;
[1,0] = -1;
"""

SMALL_Q = [[-3.0, 2.0, 1.0],
           [2.0, -2.0, 0.0],
           [3.0, 0.25, -3.25]]

# Two queues in tandem, 60 places each: 3600 rows, beyond the dense solver's 2000.
TANDEM = """module tandem[60, 60];
#define lambda 1
#define mu 1.5
#define nu 2
for (i; 0; 58) {
    for (j; 0; 59) {
        [i, j]->lambda [i+1, j];
    }
}
for (i; 1; 59) {
    for (j; 0; 58) {
        [i, j]->mu [i-1, j+1];
    }
}
for (i; 0; 59) {
    for (j; 1; 59) {
        [i, j]->nu [i, j-1];
    }
}
"""


def export(model, fmt, *more):
    return run_cli("export", model, "--format", fmt, *more, cwd=model.parent)


def read_matrix(text, directory):
    path = directory / "q.mtx.market"
    path.write_text(text)
    return scipy_io.mmread(str(path)).tocsr()


def test_small_generator_entry_by_entry(workdir):
    model = write_model(workdir, "small.mdl", SMALL)
    status, out, err = export(model, "mtx-market")
    assert (status, err) == (0, "")
    assert out.startswith("%%MatrixMarket matrix coordinate real general\n")
    q = read_matrix(out, workdir)
    np.testing.assert_array_equal(q.toarray(), SMALL_Q)
    np.testing.assert_allclose(np.asarray(q.sum(axis=1)).ravel(), 0, atol=1e-15)
    # Translated elsewhere: nothing is written beside the model.
    assert generated(workdir) == []


def test_states_csv(workdir):
    model = write_model(workdir, "small.mdl", SMALL)
    status, out, err = export(model, "states")
    assert (status, err) == (0, "")
    assert out == "row,x1,x2,valuation\n1,0,0,0\n2,1,0,-1\n3,0,1,5\n"


def test_the_solvers_probabilities_balance_the_exported_generator(workdir):
    model = write_model(workdir, "tandem.mdl", TANDEM)
    solved = chainwell.solve(str(model))
    status, out, err = export(model, "mtx-market", "-o", "tandem-q.txt")
    assert (status, out, err) == (0, "", "")
    # The export left the solve's files as they were.
    assert "tandem.pbt" in generated(workdir)
    q = scipy_io.mmread(str(workdir / "tandem-q.txt")).tocsr()
    assert q.shape == (solved.rows, solved.rows) == (3600, 3600)
    p = solved.probabilities
    # The solver's check: every state's balance against its own flows, with
    # probabilities below 1e-25 counted as 1e-25.
    flow = abs(q).T @ np.maximum(p, 1e-25)
    assert np.max(np.abs(p @ q) / flow) <= 1e-10
    assert abs(p.sum() - 1) <= 1e-12
    # The states file lists the same rows as the solve's coordinates.
    status, out, _ = export(model, "states")
    table = np.loadtxt(out.splitlines()[1:], delimiter=",", dtype=int)
    np.testing.assert_array_equal(table[:, 1:3], solved.coordinates)


def test_defines_reach_the_export(workdir):
    model = write_model(workdir, "small.mdl", "module s[2];\n#define r 1\n[0]->r [1];\n[1]->1 [0];\n")
    status, out, _ = export(model, "mtx-market", "-D", "r=4")
    assert status == 0
    assert read_matrix(out, workdir).toarray().tolist() == [[-4, 4], [1, -1]]


@pytest.mark.parametrize("text, arguments, status, stderr", [
    # Syntax errors: reported as solve reports them, with the translator's code.
    ("module e[2];\n[0]->1 [1]\n", [], 1, "Error solving model."),
    # A transition into a state without transitions: the chain has no generator.
    ("module a[3];\n[0]->1 [1];\n[1]->1 [2];\n", [], 1, "Error exporting model."),
    ("module a[2];\n[0]->1 [1];\n[1]->1 [0];\n", ["-D", "nosuch=1"], 2, "No #define nosuch"),
    ("module a[2];\n[0]->1 [1];\n[1]->1 [0];\n", ["-o", "m.mdl"], 2, "that is the model file"),
])
def test_failures(workdir, text, arguments, status, stderr):
    model = write_model(workdir, "m.mdl", text)
    got, out, err = export(model, "mtx-market", *arguments)
    assert got == status, err
    assert out == ""
    assert stderr in err
    assert model.read_text() == text


def test_an_unknown_format_is_a_usage_error(workdir):
    model = write_model(workdir, "m.mdl", "module a[2];\n[0]->1 [1];\n[1]->1 [0];\n")
    status, _, err = export(model, "csv")
    assert status == 2
    assert "--format" in err


# --double: the model's numbers read as doubles, the rates written exactly; the failures
# as without it.
def test_double_writes_the_exact_rates(workdir):
    model = write_model(workdir, "d.mdl", "module d[2];\n[0]->0.1 [1];\n[1]->0.3 [0];\n")
    status, out, err = export(model, "mtx-market", "--double")
    assert (status, err) == (0, "")
    assert read_matrix(out, workdir).toarray().tolist() == [[-0.1, 0.1], [0.3, -0.3]]
    status, out, _ = export(model, "mtx-market")
    assert read_matrix(out, workdir)[0, 1] == np.float32(0.1)
    absorbing = write_model(workdir, "a.mdl", "module a[3];\n[0]->1 [1];\n[1]->1 [2];\n")
    plain = export(absorbing, "mtx-market")
    assert plain[0] == 1 and plain[2].startswith("Error exporting model.")
    assert export(absorbing, "mtx-market", "--double") == plain
