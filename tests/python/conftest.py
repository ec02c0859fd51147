# Fixtures of the Python module's tests: the module imported from the build (PYTHONPATH,
# set by CTest), the built chainwell-cli (CHAINWELL_CLI), and the small models every
# test file uses, written into a scratch directory of each test.
import os
import pathlib
import subprocess

import pytest

import chainwell

# The queue of the model language's reference: room for three customers, arrivals at
# LAMBDA, services at rate 2, the valuation the number of customers.
QUEUE = """module queue[4];
#define lambda 1
#define mu 2

for (i; 0; 2) {
    [i]->lambda [i+1];
    [i+1]->mu [i];
}
for (i; 0; 3) {
    [i] = i;
}
"""

MEAN_QUEUE = 'load "queue" as q\nselect sum(i*p[i]) as L from q for i := 0 to 3 group 1\n'


def queue_probabilities(lam, mu=2.0, places=4):
    weights = [(lam / mu) ** n for n in range(places)]
    return [w / sum(weights) for w in weights]


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A scratch directory that is also the working directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def queue_model(workdir):
    path = workdir / "queue.mdl"
    path.write_text(QUEUE)
    return path


def write_model(directory, name, text):
    path = pathlib.Path(directory) / name
    path.write_text(text)
    return path


def run_cli(*arguments, cwd=None):
    """chainwell-cli with the arguments: (status, stdout, stderr)."""
    done = subprocess.run([os.environ["CHAINWELL_CLI"], *map(str, arguments)], cwd=cwd,
                          capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout, done.stderr


def generated(directory):
    """The generated files in a directory, by name."""
    return sorted(p.name for p in pathlib.Path(directory).iterdir()
                  if p.suffix in (".map", ".mtx", ".val", ".err", ".pbt"))
