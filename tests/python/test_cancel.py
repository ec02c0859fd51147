# Long calls stop on Ctrl-C: a SIGINT sent to the process while a solve or a sweep of a
# model with an endless loop runs (the GIL released, the calling thread waiting) ends the
# call with KeyboardInterrupt, and no pbt file is left; an exception raised by the
# progress callback stops the call the same way.
import os
import signal
import threading

import pytest

import chainwell
from conftest import generated, write_model

# Two thousand million passes of an empty loop: far longer than any test runs.
ENDLESS = "module endless[2];\n#define x 1\nfor (i; 0; 2000000000) { }\n[0]->1 [1];\n[1]->1 [0];\n"


def interrupt_soon():
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("call", ["solve", "sweep"])
def test_ctrl_c_stops_the_call_and_leaves_no_pbt(workdir, call):
    model = write_model(workdir, "endless.mdl", ENDLESS)
    timer = interrupt_soon()
    try:
        with pytest.raises(KeyboardInterrupt):
            if call == "solve":
                chainwell.solve(str(model))
            else:
                chainwell.sweep(str(model), 'load "endless" as m\nselect p[0] from m', vary={"x": (1, 2, 1)})
    finally:
        timer.cancel()
    assert "endless.pbt" not in generated(workdir)
    # The module is usable again afterwards.
    write_model(workdir, "small.mdl", "module small[2];\n[0]->1 [1];\n[1]->1 [0];\n")
    assert chainwell.solve(str(workdir / "small.mdl")).rows == 2


class Stop(Exception):
    pass


def test_an_exception_of_the_progress_callback_stops_the_solve(workdir):
    # A chain of 160,000 rows: its phases report, and it takes long enough to be stopped
    # between the first report and the pbt file.
    model = write_model(workdir, "big.mdl", """module big[400, 400];
for (i; 0; 398) {
    for (j; 0; 399) {
        [i, j]->1 [i+1, j];
        [i+1, j]->2 [i, j];
    }
}
for (i; 0; 399) {
    for (j; 0; 398) {
        [i, j]->1 [i, j+1];
        [i, j+1]->2 [i, j];
    }
}
""")
    reports = []

    def progress(phase, fraction, message):
        reports.append(phase)
        raise Stop()

    with pytest.raises(Stop):
        chainwell.solve(str(model), progress=progress)
    assert len(reports) == 1
    assert "big.pbt" not in generated(workdir)
