# The Python examples of the documentation, run as they are shown: docs/python.md block by
# block in one namespace (a `model FILE` block written to FILE first), and the README's
# short example, each in a scratch directory. A block that needs pandas or matplotlib is
# skipped when that package is not installed, and says so.
import importlib.util
import os
import pathlib
import re
import shutil

import pytest

SOURCE = pathlib.Path(os.environ.get("CHAINWELL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
OPTIONAL = ("pandas", "matplotlib")


def fenced_blocks(path):
    """(line, kind, argument, text) of every fenced block, in order."""
    blocks = []
    open_block = None
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        if line.startswith("```"):
            if open_block:
                blocks.append(open_block)
                open_block = None
            else:
                info = line[3:].split(maxsplit=1)
                open_block = [number, info[0] if info else "", info[1] if len(info) > 1 else "", ""]
        elif open_block:
            open_block[3] += line + "\n"
    assert open_block is None, f"{path}: a fence is not closed"
    return blocks


def run_blocks(path, directory):
    namespace = {"CHAINWELL_CLI": os.environ["CHAINWELL_CLI"], "__name__": "__docs__"}
    skipped = []
    ran = 0
    for line, kind, argument, text in fenced_blocks(path):
        if kind == "model":
            (directory / argument).write_text(text)
            continue
        if kind != "python":
            continue
        missing = [m for m in OPTIONAL if re.search(rf"\b{m}\b", text) and importlib.util.find_spec(m) is None]
        if missing:
            skipped.append(f"{path.name}:{line} needs {', '.join(missing)}")
            continue
        try:
            exec(compile(text, f"{path.name}:{line}", "exec"), namespace)
        except Exception as error:
            pytest.fail(f"{path.name}, the block of line {line}: {error!r}")
        ran += 1
    return namespace, ran, skipped


def test_python_guide(workdir):
    namespace, ran, skipped = run_blocks(SOURCE / "docs" / "python.md", workdir)
    assert ran >= 5
    # The study's outcome: its table, and the plot when matplotlib is there.
    assert len(namespace["L"]) == 12
    if not skipped:
        assert (workdir / "mmck.png").stat().st_size > 0
    else:
        pytest.skip("; ".join(skipped))


def test_readme_example(workdir):
    shutil.copytree(SOURCE / "examples", workdir / "examples")
    readme = SOURCE / "README.md"
    blocks = [b for b in fenced_blocks(readme) if b[1] == "python"]
    assert len(blocks) == 1, "the README shows one Python example"
    assert len(blocks[0][3].strip().splitlines()) <= 6
    _, ran, _ = run_blocks(readme, workdir)
    assert ran == 1
