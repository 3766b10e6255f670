"""The installed distribution names itself, its version and its licence."""

from importlib import metadata

import qelt


def test_metadata_names_the_module_its_version_and_licence() -> None:
    meta = metadata.metadata("qelt")
    assert meta["Name"] == "qelt"
    assert meta["Version"] == qelt.__version__
    assert meta["License"] == "MIT"
