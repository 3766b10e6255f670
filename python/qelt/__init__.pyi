"""Fault-code wording for diagnostic applications, through the qelt library."""

import enum
import os
from collections.abc import Iterable
from types import TracebackType
from typing import Protocol

__version__: str

class Error(Exception):
    """A lookup or a connection failed; the message names the cause."""

class CannotConnect(Error):
    """The database cannot be opened or reached: no such file, a server that refuses."""

class NotAFaultDatabase(Error):
    """The database opened but is no fault database, or no SQLite file at all."""

class BadArgument(Error, ValueError):
    """An argument no lookup can take: an ECU id out of range, a code too long to match."""

class DtcStatus(enum.IntFlag):
    """The eight bits of a UDS DTC status byte, bit 0 first, named as udsoncan's Dtc.Status."""

    test_failed = 0x01
    test_failed_this_operation_cycle = 0x02
    pending = 0x04
    confirmed = 0x08
    test_not_completed_since_last_clear = 0x10
    test_failed_since_last_clear = 0x20
    test_not_completed_this_operation_cycle = 0x40
    warning_indicator_requested = 0x80

class _HasDtcId(Protocol):
    """A DTC as udsoncan hands it out: an int id, and optionally a status
    (an int, or an object with a bool for each of DtcStatus's names)."""

    @property
    def id(self) -> int: ...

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
    @property
    def dtc_status(self) -> DtcStatus | None:
        """The DTC's UDS status as the code came with it; None for a text, an int or a DTC with none."""
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

class Connection:
    """The library's connection to a fault database, made by connect().

    A context manager: the with block closes it. The library has one
    connection a process: connect() raises Error while this one is open.
    In a process forked from the one that connected, it is closed: a lookup
    raises Error, and connect() opens the child's own.
    """

    def lookup(self, ecu: int, codes: Iterable[str | bytes | int | _HasDtcId], raw: bool = False) -> list[Result]:
        """One Result per code, in the order given: texts are method codes
        (P0171), or with raw=True raw ECU codes (0A7D01); an int (a DTC
        number) or a DTC (an int id) is looked up by its raw code, keeping
        its status as dtc_status."""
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
    def status(self) -> DtcStatus | None:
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

def display_code(raw: str | bytes | int) -> str:
    """The display form of a raw DTC code: "0A7D01" (or "0x0a7d01", its
    3 bytes, the DTC number 0x0A7D01) gives "P0A7D-01"."""

def raw_code(display: str | int) -> str:
    """The raw code of a display form: "P0171" (or "p0171") gives "0171"; a
    DTC number (0x0A7D01) gives "0A7D01"."""
