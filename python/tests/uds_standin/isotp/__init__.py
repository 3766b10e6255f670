"""A stand-in of isotp, which udsoncan's socket connection takes its address from."""

import enum


class AddressingMode(enum.Enum):
    Normal_11bits = 0


class Address:
    def __init__(self, addressing_mode: AddressingMode, txid: int, rxid: int) -> None:
        self.addressing_mode = addressing_mode
        self.txid = txid
        self.rxid = rxid
