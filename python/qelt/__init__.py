"""Fault-code wording for diagnostic applications, through the qelt library.

The names are the extension's (qelt._qelt); the types are in __init__.pyi.
"""

from . import _qelt
from ._qelt import *  # noqa: F401,F403  pylint: disable=wildcard-import,unused-wildcard-import
from ._qelt import __version__  # noqa: F401

# Shown, pickled and documented as qelt's own, not as the extension's.
for _value in vars(_qelt).values():
    if getattr(_value, "__module__", None) == _qelt.__name__:
        _value.__module__ = __name__
del _value
