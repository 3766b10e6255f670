"""The type stubs describe the module as it is."""

from pathlib import Path


def test_the_stubs_match_the_module(mypy_run):
    # Every name and its kind, both ways: in the stubs and not in the module,
    # in the module and not in the stubs.
    allowlist = Path(__file__).parents[1] / "stubtest-allowlist.txt"
    mypy_run("mypy.stubtest", "--concise", "--allowlist", str(allowlist), "qelt")
