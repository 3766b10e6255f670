"""The stand-in's client: an ECU whose stored DTCs are those of STORED."""

from types import TracebackType

from udsoncan import Dtc
from udsoncan.connections import IsoTPSocketConnection

# The ECU's DTCs and their status bytes: two the sample catalogue words, one it does not.
STORED = {0x0A7D01: 0x09, 0xC10087: 0x0C, 0x123456: 0x2F}


class ServiceData:
    def __init__(self, dtcs: list[Dtc]) -> None:
        self.dtcs = dtcs


class Response:
    def __init__(self, service_data: ServiceData) -> None:
        self.service_data = service_data


class Client:
    def __init__(self, conn: IsoTPSocketConnection, request_timeout: float = 1) -> None:
        self.conn = conn
        self.request_timeout = request_timeout

    def __enter__(self) -> "Client":
        return self

    def __exit__(
        self, exc_type: type[BaseException] | None, exc: BaseException | None, traceback: TracebackType | None
    ) -> None:
        pass

    def get_dtc_by_status_mask(self, status_mask: int) -> Response:
        dtcs = []
        for dtc_id, byte in STORED.items():
            if byte & status_mask:
                dtc = Dtc(dtc_id)
                dtc.status = Dtc.Status(byte)
                dtcs.append(dtc)
        return Response(ServiceData(dtcs))
