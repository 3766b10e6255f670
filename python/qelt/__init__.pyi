"""Fault-code wording for diagnostic applications, through the qelt library."""

import os
from collections.abc import Iterable
from types import TracebackType

__version__: str

class Error(Exception):
    """A lookup or a connection failed; the message names the cause."""

class CannotConnect(Error):
    """The database cannot be opened or reached: no such file, a server that refuses."""

class NotAFaultDatabase(Error):
    """The database opened but is no fault database, or no SQLite file at all."""

class BadArgument(Error, ValueError):
    """An argument no lookup can take: an ECU id out of range, a code too long to match."""

class Result:
    """What the database says of one code.

    label, catalogue_status and catalogue_type are None when the code was not
    found; address and help also when the lookup does not return them
    (address by raw code). catalogue_status and catalogue_type are the
    catalogue's own values, 1 or 2 (0 when unset), not a DTC's UDS status.
    Texts that are not UTF-8 keep their bytes as surrogates:
    text.encode("utf-8", "surrogateescape") gives them back.
    """

    @property
    def code(self) -> str: ...
    @property
    def found(self) -> bool: ...
    @property
    def label(self) -> str | None: ...
    @property
    def catalogue_status(self) -> int | None: ...
    @property
    def catalogue_type(self) -> int | None: ...
    @property
    def status(self) -> int | None:
        """Deprecated (warns): catalogue_status."""
    @property
    def type(self) -> int | None:
        """Deprecated (warns): catalogue_type."""
    @property
    def address(self) -> str | None: ...
    @property
    def help(self) -> str | None: ...
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

class Connection:
    """The library's connection to a fault database, made by connect().

    A context manager: the with block closes it. The library has one
    connection a process: connect() raises Error while this one is open.
    In a process forked from the one that connected, it is closed: a lookup
    raises Error, and connect() opens the child's own.
    """

    def lookup(self, ecu: int, codes: Iterable[str | bytes], raw: bool = False) -> list[Result]:
        """One Result per code, in the order given: method codes (P0171), or
        with raw=True raw ECU codes (0A7D01)."""
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def database(self) -> str:
        """The database's name as messages show it, without a password."""
    def __enter__(self) -> Connection: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> None: ...

def connect(
    name: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    user: str | bytes | None = "",
    password: str | bytes | None = "",
) -> Connection:
    """Opens the library's one connection to an SQLite fault file or a postgresql:// URI."""

class Dtc:
    """One DTC of an ECU's response."""

    @property
    def raw_code(self) -> str:
        """Uppercase hex, 6 digits (UDS) or 4 (OBD), as lookup(raw=True) takes it."""
    @property
    def display(self) -> str:
        """P0A7D-01, P0171."""
    @property
    def status(self) -> int | None:
        """The UDS status byte; None for OBD."""
    @property
    def status_bits(self) -> list[str] | None:
        """The names of the status bits set, bit 0 first; None for OBD."""
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

def decode_uds_response(data: bytes | bytearray | memoryview) -> list[Dtc]:
    """The DTCs of a ReadDTCInformation positive response (59 02|0A|0F ...)."""

def decode_obd_response(data: bytes | bytearray | memoryview) -> list[Dtc]:
    """The DTCs of an OBD mode 03, 07 or 0A response (43|47|4A ...)."""

def display_code(raw: str | bytes) -> str:
    """The display form of a raw DTC code: "0A7D01" gives "P0A7D-01"."""

def raw_code(display: str) -> str:
    """The raw code of a display form: "P0171" gives "0171"."""
