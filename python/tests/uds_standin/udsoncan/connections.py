"""The stand-in's connection: an ISO-TP socket that is never opened."""

import isotp


class IsoTPSocketConnection:
    def __init__(self, interface: str, address: isotp.Address) -> None:
        self.interface = interface
        self.address = address
